#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <vector>

// Text rules of the engine shared by the collation, LIKE and the index bounds of LIKE. All of them
// compare simple case-folded code points, so a LIKE match always lies within its bounds.
namespace dao::jettext {

char32_t foldSlow(char32_t c);
inline char32_t fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return foldSlow(c);
}

// The one reader of UTF-8 in the layer (column values, LIKE, the collation, index bounds): strict,
// so every part agrees on what a byte sequence says. A leading U+FEFF is text like any other.
// Malformed input (overlong forms, surrogates, values above U+10FFFF, cut-off sequences) gives one
// U+FFFD for each maximal part of a sequence, as the Unicode standard recommends.
// Reads one code point at s[i] (i < n) and advances i.
char32_t nextCodePoint(const unsigned char* s, int n, int& i);
void decodeUtf8(const unsigned char* s, int n, std::vector<char32_t>& out);
QString textFromUtf8(const char* s, int n);
QString textFromUtf8(const char* s);  // nul-terminated; null gives a null text
void appendUtf8(QByteArray& out, char32_t c);

// Collation: folded code points in order; <0, 0, >0.
int compareUtf8(const unsigned char* a, int na, const unsigned char* b, int nb);

// A compiled LIKE pattern: literal code points, "?", "#", "*" and sets.
struct LikePattern {
    enum Kind : unsigned char { Literal, Any, Digit, Star, Set };
    struct Item {
        Kind kind;
        bool negated = false;
        char32_t ch = 0;                                    // Literal, folded
        std::vector<std::pair<char32_t, char32_t>> ranges;  // Set, folded
    };
    std::vector<Item> items;
    bool asciiOnly = true;  // every literal and set bound is ASCII
    bool valid = true;      // false for a range whose start sorts after its end ("[c-a]")
    // For a pattern that is one run of ASCII literals between stars ("*mi*"): the run, folded. A
    // text matches it exactly when its folded text holds the run.
    QByteArray asciiRun;

    static LikePattern compile(const char32_t* p, size_t n);
};

bool likeMatch(const char32_t* text, size_t n, const LikePattern& pattern);
// Matches UTF-8 text; ASCII text against an ASCII pattern needs no decoding.
bool likeMatchUtf8(const unsigned char* text, int n, const LikePattern& pattern,
                   std::vector<char32_t>& scratch);

// Bounds of the rows a pattern can match, for an index range beside LIKE: every text that matches
// compares >= lower and < upper under the collation. upper is empty (hasUpper false) when no
// finite bound exists.
struct LikeBounds {
    QByteArray lower;
    QByteArray upper;
    bool hasUpper = false;
};
LikeBounds likeBounds(const unsigned char* pattern, int n);

}  // namespace dao::jettext
