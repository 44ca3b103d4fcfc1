#pragma once

#include <QtGlobal>

// Single-byte code pages that RTF from other programs uses for \'hh escapes and
// raw 8-bit text. Qt 6 core has no Windows code pages without ICU, so the few
// that matter are tables here.
namespace rtf {

constexpr int kDefaultCodePage = 1252;

// The character for one byte in the code page; an unknown code page decodes as
// Windows-1252. Bytes below 0x80 are ASCII in every table here.
char16_t DecodeAnsiByte(int codePage, uchar byte);

// Whether the code page has a table here (the others fall back to 1252).
bool IsKnownCodePage(int codePage);

// The code page of an RTF \fcharset value; 0 when the charset names none
// (DEFAULT_CHARSET), in which case the document's code page applies.
int CodePageForCharset(int charset);

// The Windows-1252 byte for a character, or -1 when 1252 has none.
int EncodeCp1252(char16_t ch);

}  // namespace rtf
