#include "platform/dao/JetText.h"

#include <QChar>
#include <QString>

namespace dao::jettext {

char32_t foldSlow(char32_t c) { return QChar::toCaseFolded(c); }

namespace {

// Reads one code point at s[i]; advances i.
char32_t nextCodePoint(const unsigned char* s, int n, int& i) {
    const unsigned char b = s[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
    }
    if (len == 0 || i + len > n) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    i += len;
    return cp;
}

void appendUtf8(QByteArray& out, char32_t c) {
    char32_t one[1] = {c};
    out += QString::fromUcs4(one, 1).toUtf8();
}

}  // namespace

void decodeUtf8(const unsigned char* s, int n, std::vector<char32_t>& out) {
    out.clear();
    out.reserve(n);
    int i = 0;
    while (i < n) out.push_back(nextCodePoint(s, n, i));
}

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
                    if (lo > hi) std::swap(lo, hi);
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
template <typename CharAt>
bool matchItems(size_t n, const LikePattern& pattern, CharAt charAt) {
    const auto& items = pattern.items;
    size_t ti = 0;
    size_t pi = 0;
    size_t starP = SIZE_MAX;
    size_t starT = 0;
    while (ti < n) {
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

bool likeMatch(const char32_t* text, size_t n, const LikePattern& pattern) {
    return matchItems(n, pattern, [text](size_t i) { return fold(text[i]); });
}

bool likeMatchUtf8(const unsigned char* text, int n, const LikePattern& pattern,
                   std::vector<char32_t>& scratch) {
    bool ascii = true;
    for (int i = 0; i < n; ++i) {
        if (text[i] >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return matchItems(static_cast<size_t>(n), pattern,
                          [text](size_t i) { return fold(static_cast<char32_t>(text[i])); });
    }
    decodeUtf8(text, n, scratch);
    return likeMatch(scratch.data(), scratch.size(), pattern);
}

LikeBounds likeBounds(const unsigned char* pattern, int n) {
    LikeBounds out;
    std::vector<char32_t> prefix;
    int i = 0;
    while (i < n) {
        const unsigned char b = pattern[i];
        if (b == '*' || b == '?' || b == '#' || b == '[') break;
        prefix.push_back(fold(nextCodePoint(pattern, n, i)));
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
