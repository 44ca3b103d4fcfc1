// The one-line preview of a memo's text that item lists show in their "Description" column.
#pragma once

#include <QString>

namespace klv {

inline constexpr int kPreviewLength = 128;

// The plain text of rich text (or plain text as it is), cut to its first 128 characters,
// every character below the blank made a blank: a line break counts as a carriage return and
// a line feed, so it becomes two blanks.
QString GetPlainTextPreview(const QString& text);

}  // namespace klv
