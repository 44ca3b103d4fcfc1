// Cutting a typed keywords text into keywords, the one way every keyword list and the
// search read such a text.
#pragma once

#include <QString>
#include <QStringList>

namespace klv {

// The text with its leading and trailing blanks removed is cut at its first comma or, once
// it holds no comma, at its first blank; the fragment before the separator is taken as it
// stands and the rest is trimmed and cut again. The last rest is the last fragment. Always at
// least one fragment; two commas in a row give an empty fragment. Only blanks are trimmed: tabs
// and line breaks are ordinary characters.
QStringList SplitKeywords(const QString& text);

// The keywords without the empty ones, in order: an empty fragment is never a keyword.
QStringList NonEmptyKeywords(const QStringList& keywords);

}  // namespace klv
