// The editor's document file: RTF through the program's reader and writer, and a name
// ending in ".txt" written as plain UTF-8 text. Writing is atomic: a failure leaves the
// old file as it was.
#pragma once

#include <QString>

#include <optional>

#include "platform/fso/Fso.h"
#include "platform/rtf/RtfReader.h"

class QTextDocument;

namespace vetext {

bool IsPlainTextName(const QString& path);

// Reads the file into doc (RTF, or plain text when the file is not RTF) and says whether
// doc holds all of it. Nothing, with doc untouched, when the file cannot be read.
std::optional<rtf::RtfReadResult> ReadDocumentFile(const QString& path, QTextDocument& doc);

// Writes doc under path: plain text for a ".txt" name, RTF for any other.
klv::FsoStatus WriteDocumentFile(const QString& path, const QTextDocument& doc);

}  // namespace vetext
