#pragma once

#include <QtGlobal>

// Code pages that RTF from other programs uses for \'hh escapes and raw 8-bit
// text. Qt 6 core has no Windows code pages without ICU, so the single-byte ones
// that matter are tables here; the double-byte ones (932 Japanese, 936 Simplified
// Chinese, 949 Korean, 950 Traditional Chinese) come from glibc's iconv, read
// once into a table on first use.
namespace rtf {

constexpr int kDefaultCodePage = 1252;

// The character for one byte in the code page; an unknown code page decodes as
// Windows-1252. Bytes below 0x80 are ASCII in every code page here.
char16_t DecodeAnsiByte(int codePage, uchar byte);

// Whether the code page has a table here (the others fall back to 1252).
bool IsKnownCodePage(int codePage);

// Whether the byte begins a character of two bytes in a double-byte code page;
// false in every other code page.
bool IsLeadByte(int codePage, uchar byte);

// The character of a lead byte and the byte after it; U+FFFD for a pair the code
// page does not define. Only bytes from 0x40 up follow a lead byte.
char16_t DecodeDoubleByte(int codePage, uchar lead, uchar trail);
constexpr uchar kMinTrailByte = 0x40;

// The code page of an RTF \fcharset value; 0 when the charset names none
// (DEFAULT_CHARSET), in which case the document's code page applies.
int CodePageForCharset(int charset);

// The Windows-1252 byte for a character, or -1 when 1252 has none.
int EncodeCp1252(char16_t ch);

}  // namespace rtf
