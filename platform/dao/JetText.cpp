#include "platform/dao/JetText.h"

#include <QChar>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dao::jettext {

char32_t foldSlow(char32_t c) { return QChar::toCaseFolded(c); }

char32_t nextCodePoint(const unsigned char* s, int n, int& i) {
    const unsigned char b = s[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    // The well-formed sequences of the Unicode standard: no overlong forms, no surrogates, nothing
    // above U+10FFFF. The second byte's range depends on the first.
    int len = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence broken off counts as one replacement for the bytes it had so far.
    int k = 1;
    for (; k < len && i + k < n; ++k) {
        const unsigned char c = s[i + k];
        if (c < lo || c > hi) break;
        cp = (cp << 6) | (c & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    i += k;
    return k == len ? cp : 0xFFFD;
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void decodeUtf8(const unsigned char* s, int n, std::vector<char32_t>& out) {
    out.clear();
    out.reserve(n);
    int i = 0;
    while (i < n) out.push_back(nextCodePoint(s, n, i));
}

bool decodeUtf8(const unsigned char* s, int n, std::vector<char32_t>& out, Steps& steps) {
    out.clear();
    out.reserve(n);
    int i = 0;
    while (i < n) {
        // A run of kEvery code points at a time, then the question.
        const int end = n - i > Steps::kEvery ? i + Steps::kEvery : n;
        while (i < end) out.push_back(nextCodePoint(s, n, i));
        if (i < n && !steps.goOn()) return false;
    }
    return true;
}

QString textFromUtf8(const char* s, int n) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    // Most texts are ASCII, which Qt widens fastest.
    int ascii = 0;
    while (ascii < n && u[ascii] < 0x80) ++ascii;
    if (ascii == n) return QString::fromLatin1(s, n);
    QString out(n, Qt::Uninitialized);
    QChar* d = out.data();
    qsizetype len = 0;
    int i = 0;
    while (i < n) {
        if (u[i] < 0x80) {
            d[len++] = QChar(u[i++]);
            continue;
        }
        const char32_t c = nextCodePoint(u, n, i);
        if (c >= 0x10000) {
            d[len++] = QChar::highSurrogate(c);
            d[len++] = QChar::lowSurrogate(c);
        } else {
            d[len++] = QChar(char16_t(c));
        }
    }
    // Never longer than the bytes: a four-byte sequence makes two units, shorter ones one.
    out.truncate(len);
    return out;
}

QString textFromUtf8(const char* s) { return s ? textFromUtf8(s, int(std::strlen(s))) : QString(); }

int compareUtf8(const unsigned char* a, int na, const unsigned char* b, int nb) {
    int i = 0;
    int j = 0;
    while (i < na && j < nb) {
        char32_t ca;
        char32_t cb;
        if (a[i] < 0x80 && b[j] < 0x80) {
            ca = a[i++];
            cb = b[j++];
            if (ca == cb) continue;
            ca = fold(ca);
            cb = fold(cb);
        } else {
            ca = fold(nextCodePoint(a, na, i));
            cb = fold(nextCodePoint(b, nb, j));
        }
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < na) return 1;
    if (j < nb) return -1;
    return 0;
}

LikePattern LikePattern::compile(const char32_t* p, size_t n) {
    LikePattern out;
    size_t i = 0;
    while (i < n) {
        const char32_t c = p[i];
        Item item;
        if (c == '*') {
            item.kind = Star;
            ++i;
            // Consecutive stars are one.
            if (!out.items.empty() && out.items.back().kind == Star) continue;
        } else if (c == '?') {
            item.kind = Any;
            ++i;
        } else if (c == '#') {
            item.kind = Digit;
            ++i;
        } else if (c == '[') {
            // Find the closing bracket; a "]" right after "[" or "[!" belongs to the set.
            size_t j = i + 1;
            bool negated = false;
            if (j < n && p[j] == '!') {
                negated = true;
                ++j;
            }
            size_t k = j;
            if (k < n && p[k] == ']') ++k;
            while (k < n && p[k] != ']') ++k;
            if (k >= n) {
                // No closing bracket: the "[" stands for itself.
                item.kind = Literal;
                item.ch = fold(c);
                ++i;
            } else {
                item.kind = Set;
                item.negated = negated;
                for (size_t m = j; m < k; ++m) {
                    char32_t lo = fold(p[m]);
                    char32_t hi = lo;
                    if (m + 2 < k && p[m + 1] == '-') {
                        hi = fold(p[m + 2]);
                        m += 2;
                    }
                    if (lo > hi) out.valid = false;
                    if (hi >= 0x80) out.asciiOnly = false;
                    item.ranges.emplace_back(lo, hi);
                }
                i = k + 1;
            }
        } else {
            item.kind = Literal;
            item.ch = fold(c);
            ++i;
        }
        if (item.kind == Literal && item.ch >= 0x80) out.asciiOnly = false;
        out.items.push_back(std::move(item));
    }
    const auto& items = out.items;
    if (items.size() >= 3 && items.front().kind == Star && items.back().kind == Star &&
        std::all_of(items.begin() + 1, items.end() - 1,
                    [](const Item& item) { return item.kind == Literal && item.ch < 0x80; })) {
        for (size_t k = 1; k + 1 < items.size(); ++k) out.asciiRun += char(items[k].ch);
    }
    return out;
}

namespace {

inline bool matchOne(const LikePattern::Item& item, char32_t folded) {
    switch (item.kind) {
        case LikePattern::Literal:
            return item.ch == folded;
        case LikePattern::Any:
            return true;
        case LikePattern::Digit:
            return folded >= '0' && folded <= '9';
        case LikePattern::Set: {
            bool in = false;
            for (const auto& r : item.ranges) {
                if (folded >= r.first && folded <= r.second) {
                    in = true;
                    break;
                }
            }
            return in != item.negated;
        }
        case LikePattern::Star:
            break;
    }
    return false;
}

// Greedy match with backtracking to the last star; enough because every other item is one character.
// It costs up to the pattern's length times the text's, so it asks steps every kEvery comparisons.
template <typename CharAt>
bool matchItems(size_t n, const LikePattern& pattern, CharAt charAt, Steps& steps) {
    const auto& items = pattern.items;
    size_t ti = 0;
    size_t pi = 0;
    size_t starP = SIZE_MAX;
    size_t starT = 0;
    int left = Steps::kEvery;
    while (ti < n) {
        if (--left == 0) {
            if (!steps.goOn()) return false;
            left = Steps::kEvery;
        }
        if (pi < items.size() && items[pi].kind != LikePattern::Star && matchOne(items[pi], charAt(ti))) {
            ++ti;
            ++pi;
        } else if (pi < items.size() && items[pi].kind == LikePattern::Star) {
            starP = pi++;
            starT = ti;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < items.size() && items[pi].kind == LikePattern::Star) ++pi;
    return pi == items.size();
}

}  // namespace

bool likeMatch(const char32_t* text, size_t n, const LikePattern& pattern, Steps& steps) {
    return matchItems(
        n, pattern, [text](size_t i) { return fold(text[i]); }, steps);
}

bool likeMatch(const char32_t* text, size_t n, const LikePattern& pattern) {
    Steps never;
    return likeMatch(text, n, pattern, never);
}

namespace {

// Where the folded ASCII run stands first in the bytes, each compared as folding compares it (a
// letter in either case, anything else as it is); nullptr when nowhere, or once steps said stop (a
// run of many letters over text that nearly holds it costs their product).
const unsigned char* findAsciiRun(const unsigned char* text, int n, const QByteArray& foldedRun,
                                  Steps& steps) {
    const auto* run = reinterpret_cast<const unsigned char*>(foldedRun.constData());
    const int m = int(foldedRun.size());
    const auto same = [](unsigned char byte, unsigned char folded) {
        return (folded >= 'a' && folded <= 'z' ? byte | 0x20 : byte) == folded;
    };
    const unsigned char first = run[0];
    const bool letter = first >= 'a' && first <= 'z';
    const unsigned char* end = text + n - m + 1;  // past the last place the run can start
    int compared = 0;
    for (const unsigned char* at = text; at < end;) {
        // The next place the first character stands, in either case, found by the library.
        const auto* lower = static_cast<const unsigned char*>(std::memchr(at, first, size_t(end - at)));
        const unsigned char* upper = letter ? static_cast<const unsigned char*>(std::memchr(
                                                  at, first - 0x20, size_t((lower ? lower : end) - at)))
                                            : nullptr;
        const unsigned char* next = upper ? upper : lower;
        if (!next) return nullptr;
        int j = 1;
        while (j < m && same(next[j], run[j])) ++j;
        if (j == m) return next;
        at = next + 1;
        compared += j;
        if (compared >= Steps::kEvery) {
            if (!steps.goOn()) return nullptr;
            compared = 0;
        }
    }
    return nullptr;
}

bool allAscii(const unsigned char* text, int n) {
    // Eight bytes at a time.
    std::uint64_t seen = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, 8);
        seen |= word;
    }
    for (; i < n; ++i) seen |= text[i];
    return !(seen & 0x8080808080808080ULL);
}

}  // namespace

bool likeMatchUtf8(const unsigned char* text, int n, const LikePattern& pattern,
                   std::vector<char32_t>& scratch, Steps& steps) {
    if (!pattern.asciiRun.isEmpty()) {
        // How a name or keywords are read for a word, row after row. Found in the bytes, the run
        // stands in the text; not found there, it may still stand in text of other letters, one
        // of which folds into it.
        if (n >= pattern.asciiRun.size() && findAsciiRun(text, n, pattern.asciiRun, steps)) return true;
        if (steps.stopped() || allAscii(text, n)) return false;
    } else if (allAscii(text, n)) {
        return matchItems(
            static_cast<size_t>(n), pattern,
            [text](size_t i) { return fold(static_cast<char32_t>(text[i])); }, steps);
    }
    return decodeUtf8(text, n, scratch, steps) && likeMatch(scratch.data(), scratch.size(), pattern, steps);
}

bool likeMatchUtf8(const unsigned char* text, int n, const LikePattern& pattern,
                   std::vector<char32_t>& scratch) {
    Steps never;
    return likeMatchUtf8(text, n, pattern, scratch, never);
}

LikeBounds likeBounds(const unsigned char* pattern, int n) {
    LikeBounds out;
    std::vector<char32_t> prefix;
    int i = 0;
    while (i < n) {
        // Decoded first, so a byte is a wildcard exactly when the matcher takes it for one.
        const char32_t c = nextCodePoint(pattern, n, i);
        if (c == '*' || c == '?' || c == '#' || c == '[') break;
        prefix.push_back(fold(c));
    }
    for (char32_t c : prefix) appendUtf8(out.lower, c);
    // Upper bound: the shortest prefix whose last code point can be raised to one that folds higher.
    for (size_t k = prefix.size(); k-- > 0;) {
        char32_t up = prefix[k] + 1;
        if (up >= 0xD800 && up <= 0xDFFF) up = 0xE000;
        if (up > 0x10FFFF || fold(up) <= prefix[k]) continue;
        for (size_t m = 0; m < k; ++m) appendUtf8(out.upper, prefix[m]);
        appendUtf8(out.upper, up);
        out.hasUpper = true;
        break;
    }
    return out;
}

}  // namespace dao::jettext
