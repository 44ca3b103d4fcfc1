// The editor's document file: RTF through the program's reader and writer, and a name
// ending in ".txt" written as plain UTF-8 text. Writing is atomic: a failure leaves the
// old file as it was. The file itself is reached off the window's thread (FileCall.h); only
// the text is made and taken apart on it.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/fso/Fso.h"
#include "platform/rtf/RtfReader.h"

class QTextDocument;

namespace vetext {

class FileCall;

bool IsPlainTextName(const QString& path);

// On the call's thread: the file's bytes, read as the call moves. Nothing when it cannot be read
// or the call was given up.
std::optional<QByteArray> ReadDocumentBytes(const QString& path, FileCall& call);

// Fills doc from what the file held (RTF, or plain text when it is not RTF) and says whether
// doc holds all of it.
rtf::RtfReadResult DocumentFromBytes(const QByteArray& bytes, QTextDocument& doc);

// What is written for doc under path: plain text for a ".txt" name, RTF for any other.
QString DocumentText(const QString& path, const QTextDocument& doc);

// On the call's thread: writes text under path. A call given up before the file took its place
// leaves the old file and no temporary.
klv::FsoStatus WriteDocumentText(const QString& path, const QString& text, const FileCall& call);

}  // namespace vetext
