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

// The longest LIKE pattern, in UTF-8 bytes: the engine's own limit (SQLITE_MAX_LIKE_PATTERN_LENGTH),
// past which its LIKE refuses a pattern too. Ours refuses it as well: matching costs the pattern's
// length times the text's.
inline constexpr int kMaxLikePatternBytes = 50000;
// The longest set of patterns klv_likeset takes, in UTF-8 bytes: as many as twenty of the longest
// patterns. Its automaton takes tens of bytes of memory for each of its characters; a search of
// 40,000 pasted words makes a set of about 720,000 bytes. Past it the set is refused as a long
// pattern is, rather than taking gigabytes and minutes.
inline constexpr int kMaxLikeSetBytes = 20 * kMaxLikePatternBytes;

// Long work asks whether to go on every kEvery steps (a character read, folded or compared). Our SQL
// functions run inside one step of the engine, where its progress handler cannot reach them; they
// ask the connection's stop check through this instead. Made empty, it never stops.
class Steps {
public:
    static constexpr int kEvery = 4096;
    using Ask = bool (*)(void* arg);  // true: stop

    Steps() = default;
    Steps(Ask ask, void* arg) : ask_(ask), arg_(arg) {}

    // Whether to go on; false from the first time the check said stop.
    bool goOn() {
        if (!stopped_ && ask_ && ask_(arg_)) stopped_ = true;
        return !stopped_;
    }
    bool stopped() const { return stopped_; }

private:
    Ask ask_ = nullptr;
    void* arg_ = nullptr;
    bool stopped_ = false;
};

// The one reader of UTF-8 in the layer (column values, LIKE, the collation, index bounds): strict,
// so every part agrees on what a byte sequence says. A leading U+FEFF is text like any other.
// Malformed input (overlong forms, surrogates, values above U+10FFFF, cut-off sequences) gives one
// U+FFFD for each maximal part of a sequence, as the Unicode standard recommends.
// Reads one code point at s[i] (i < n) and advances i.
char32_t nextCodePoint(const unsigned char* s, int n, int& i);
void decodeUtf8(const unsigned char* s, int n, std::vector<char32_t>& out);
// The same, asking steps as it goes; false (out cut short) once they said stop.
bool decodeUtf8(const unsigned char* s, int n, std::vector<char32_t>& out, Steps& steps);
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

// Whether text matches; false also when steps said stop (see steps.stopped()).
bool likeMatch(const char32_t* text, size_t n, const LikePattern& pattern, Steps& steps);
bool likeMatch(const char32_t* text, size_t n, const LikePattern& pattern);
// Matches UTF-8 text; ASCII text against an ASCII pattern needs no decoding.
bool likeMatchUtf8(const unsigned char* text, int n, const LikePattern& pattern,
                   std::vector<char32_t>& scratch, Steps& steps);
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
