// The label file "klv.lbl" that names a medium: reading it, writing it atomically.
#pragma once

// Content: the volume name, ":" and the media label, with no line end. Written as UTF-8 and
// marked read-only; read as UTF-8, each byte that is not part of a UTF-8 character taken as
// Windows-1252 (files written by older versions of the program are in that code page).

#include <QByteArray>
#include <QString>
#include <optional>

namespace klv {

inline constexpr QLatin1StringView kMediaLabelFileName{"klv.lbl"};

// The label file's path in a folder.
QString MediaLabelFilePath(const QString& folder);

// The text of label-file bytes.
QString DecodeLabelFileText(const QByteArray& bytes);

// The whole content of the label file in a folder; nothing when there is none or it cannot be read.
std::optional<QString> ReadLabelFile(const QString& folder);

// Writes "volumeName:label" into the folder's label file, replacing an earlier one (its
// read-only mark included) only once the new content is complete on disk, then marks it
// read-only. True only when the file now reads back exactly so.
bool WriteLabelFile(const QString& folder, const QString& volumeName, const QString& label);

}  // namespace klv
