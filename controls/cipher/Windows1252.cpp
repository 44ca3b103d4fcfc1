#include "controls/cipher/Windows1252.h"

#include <openssl/crypto.h>

namespace vedes {

namespace {

// The characters of bytes 0x80 to 0x9F. The five bytes the code page leaves unassigned
// stand for the C1 controls of the same value, as the system's own conversion does, so a
// key holding them can still be typed.
constexpr char16_t kBytes80To9F[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte of one code point, or -1.
int ByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kBytes80To9F[i] == c) return 0x80 + i;
    return -1;
}

}  // namespace

qsizetype ToWindows1252(QStringView text, QByteArray& out, char substitute) {
    out.clear();
    out.reserve(text.size());
    qsizetype position = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        ++position;
        char32_t c = text[i].unicode();
        // A surrogate pair is one character; a lone surrogate is one without a byte.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const int byte = ByteOf(c);
        if (byte >= 0) {
            out.append(static_cast<char>(byte));
        } else if (substitute != 0) {
            out.append(substitute);
        } else {
            OPENSSL_cleanse(out.data(), static_cast<std::size_t>(out.size()));
            out.clear();
            return position;
        }
    }
    return 0;
}

}  // namespace vedes
