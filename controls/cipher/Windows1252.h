// Text to bytes in Windows-1252, the code page key texts, block texts and strings are read in.
#pragma once

#include <QByteArray>
#include <QStringView>

namespace vedes {

// Sets `out` to one Windows-1252 byte per character of `text` and returns 0. A character
// with no byte in the code page is never guessed at: with `substitute` 0 the result is its
// 1-based position (in characters) and `out` is left wiped and empty; otherwise
// `substitute` stands in for it.
qsizetype ToWindows1252(QStringView text, QByteArray& out, char substitute = 0);

}  // namespace vedes
