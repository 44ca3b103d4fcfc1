// The label file "klv.lbl" that names a medium: reading it, writing it atomically.
#pragma once

// The label file lies on the medium it names, which may not answer: it is read and written through
// the FileDoor, so from the window's thread either may throw DiskDidNotAnswer (or DoorCancelled).
//
// Content: the volume name, ":" and the media label, with no line end. Written as UTF-8 (with a
// byte-order mark only before a text that itself begins with U+FEFF) and marked read-only; read
// as UTF-8 after one leading byte-order mark, each byte that is not part of a UTF-8 character
// taken as Windows-1252 (files written by older versions of the program are in that code page).

#include <QByteArray>
#include <QString>
#include <optional>

namespace klv {

inline constexpr QLatin1StringView kMediaLabelFileName{"klv.lbl"};
// The largest label file read; anything larger is no label file.
inline constexpr qsizetype kMaxLabelFileBytes = 4096;

// The label file's path in a folder.
QString MediaLabelFilePath(const QString& folder);

// The text of label-file bytes.
QString DecodeLabelFileText(const QByteArray& bytes);

// The whole content of the label file in a folder, less the line breaks that end it; nothing
// when there is none, it cannot be read, it is larger than kMaxLabelFileBytes, or it is not a
// regular file (links are not followed, pipes and devices are not opened).
std::optional<QString> ReadLabelFile(const QString& folder);

// Writes "volumeName:label" into the folder's label file, replacing an earlier one (its
// read-only mark included) only once the new content is complete on disk, then marks it
// read-only. Anything but a regular file in its place (a link, a pipe, a folder) is left alone
// and the write fails. True only when the file now reads back exactly so.
bool WriteLabelFile(const QString& folder, const QString& volumeName, const QString& label);

}  // namespace klv
