/*
 * Pins down Jet's wildcard matching and the text layer beneath it: caseless comparison, strict
 * UTF-8 decoding and the index bounds made from a pattern's literal start. Tables hold hand-worked
 * answers, while seeded random rounds set two implementations against each other or check a
 * property over many texts. Those rounds also count how often the interesting path was taken, so a
 * test cannot pass by skipping its work. The QString functions and the raw UTF-8 ones must agree,
 * because both answer for the same data.
 */
#include <gtest/gtest.h>

#include <QList>
#include <QRandomGenerator>
#include <cstring>
#include <tuple>
#include <vector>

#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetLike.h"
#include "platform/dao/JetText.h"

using namespace dao;

namespace {

struct LikeCase {
    const char* text;
    const char* pattern;
    bool match;
};

// A backslash is an ordinary character here: "Homework" fails "Home\*" because its fifth character
// is "w". Folding maps one code point to one code point, so "ß" meets "ẞ" but never the two
// letters "SS". A "?" takes a whole code point, which is why it covers the emoji although UTF-16
// stores that as two units.
const LikeCase kLike[] = {
    {"Home\\Letters\\", "Home\\*", true},
    {"home\\letters\\", "HOME\\*", true},
    {"Homework", "Home\\*", false},
    {"", "*", true},
    {"", "", true},
    {"a", "", false},
    {"abc", "a?c", true},
    {"ac", "a?c", false},
    {"Report 2004", "report ####", true},
    {"Report 20x4", "report ####", false},
    {"bill", "[a-c]*", true},
    {"Bill", "[a-c]*", true},
    {"dill", "[a-c]*", false},
    {"dill", "[!a-c]*", true},
    {"bill", "[!a-c]*", false},
    {"x*y", "x[*]y", true},
    {"xzy", "x[*]y", false},
    {"a#1", "a[#]#", true},
    {"a?", "a[?]", true},
    {"ab", "a[?]", false},
    {"[x", "[x", true},  // a bracket without its close stands for itself
    {"]", "[]]", true},  // a "]" right after the opening bracket belongs to the set
    {"a", "[]]", false},
    {"a", "[!]]", true},
    {"]", "[!]]", false},
    {"ÄRGER", "ärger", true},
    {"ärger", "ÄRGER", true},
    {"Ärger", "?rger", true},
    {"Straße", "STRAẞE", true},
    {"STRASSE", "straße", false},
    {"ΣΊΣΥΦΟΣ", "σίσυφοσ", true},
    {"x😀y", "x?y", true},
    {"aaa", "*a", true},
    {"abcabd", "*ab?", true},
    {"abcabd", "*abc", false},
    {"mississippi", "*ss*ss*", true},
    {"mississippi", "m*iss*ppi", true},
    {"mississippi", "m*x*", false},
};

}  // namespace

TEST(JetLike, MatchesTheEngineWildcardsWithoutCase) {
    for (const LikeCase& c : kLike) {
        EXPECT_EQ(jetLike(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.match)
            << c.text << " like " << c.pattern;
    }
}

TEST(JetLike, RefusesAReversedRange) {
    // The text tried is "b", which already differs from the "x" that opens the second pattern. The
    // error is still expected there, so a pattern has to be checked as a whole before matching
    // starts, not when the matcher happens to reach the bracket.
    for (const char* pattern : {"[c-a]", "x[!z-a]*", "[b-a]"}) {
        try {
            jetLike(u"b", QString::fromUtf8(pattern));
            // Reached only when jetLike returns normally; the pattern is printed because the loop
            // covers several.
            ADD_FAILURE() << pattern;
        } catch (const DaoError& e) {
            EXPECT_EQ(e.number(), jet::SyntaxError);
        }
    }
    // Equal ends make a valid range of one character; only a start above its end is refused.
    EXPECT_TRUE(jetLike(u"a", u"[a-a]"));
    EXPECT_TRUE(jetLike(u"-", u"[c-]"));  // a "-" at the end stands for itself
}

// The UTF-8 matcher that the engine calls row after row gives what the matcher of code points
// gives, on every shape of pattern: one run between stars (taken apart for ASCII text), runs
// with other wildcards, and pattern letters outside ASCII that fold into it (the Kelvin sign and
// the long s fold to "k" and "s").
TEST(JetLike, TheRowMatcherAgreesWithTheMatcherOfCodePoints) {
    // Brackets come as whole pieces and no piece holds a "-", so joining them cannot make a
    // reversed range. The list for texts has no wildcards.
    const QStringList pieces{"a",      "b",      "K", "k", "s", "S", "ab", "ba",   "mi",   "MI",
                             "\u212a", "\u017f", "é", " ", "*", "?", "#",  "[ab]", "[!a]", "\\"};
    const QStringList textPieces{"a", "b", "k", "K", "s",      "S",  "m", "i",
                                 "I", "M", " ", "é", "\u212a", "\\", "1"};
    // The fixed seed gives the same patterns and texts on each run, so a mismatch can be
    // reproduced.
    QRandomGenerator random(17);
    const auto pick = [&](const QStringList& from) { return from[int(random.bounded(int(from.size())))]; };
    // One buffer serves all the calls, as it would from row to row, so what an earlier text left
    // in it must not change a later answer.
    std::vector<char32_t> scratch;
    jettext::Steps steps;  // never asked to stop
    int asciiRuns = 0;
    for (int round = 0; round < 4000; ++round) {
        QString pattern = random.bounded(3) ? QStringLiteral("*") : QString();
        // Counts down from 0 to 3 inclusive, giving one to four pieces. Three picks in four come
        // from the plain texts; together with the stars, put at either end two times in three,
        // this makes many patterns a single literal run between stars.
        for (int i = int(random.bounded(4)); i >= 0; --i)
            pattern += pick(random.bounded(4) ? textPieces : pieces);
        if (random.bounded(3)) pattern += u'*';
        QString text;
        for (int i = int(random.bounded(12)); i > 0; --i) text += pick(textPieces);
        const std::u32string p = pattern.toStdU32String();
        const std::u32string t = text.toStdU32String();
        const jettext::LikePattern compiled = jettext::LikePattern::compile(p.data(), p.size());
        if (!compiled.valid) continue;
        if (!compiled.asciiRun.isEmpty()) ++asciiRuns;
        const QByteArray utf8 = text.toUtf8();
        EXPECT_EQ(jettext::likeMatchUtf8(reinterpret_cast<const unsigned char*>(utf8.constData()),
                                         int(utf8.size()), compiled, scratch, steps),
                  jettext::likeMatch(t.data(), t.size(), compiled, steps))
            << text.toStdString() << " like " << pattern.toStdString();
    }
    // Shows that the separate path for ASCII runs was really taken: without this floor, a compile
    // that stopped filling asciiRun would leave both matchers agreeing and the test green.
    EXPECT_GT(asciiRuns, 400);
    // Some of these need a restart after a partial match. In "aab" the run "ab" fails at index 0
    // on the second "a" and matches at index 1; in "Mississippi" the run "sip" gets as far as "si"
    // at index 3 before it matches at index 6.
    const std::tuple<const char*, const char*, bool> runs[] = {
        {"Mississippi", "*SIP*", true}, {"Mississippi", "*SSI*", true},  {"mi", "*mi*", true},
        {"m", "*mi*", false},           {"Mississippi", "*PIM*", false}, {"xKx", "*\u212a*", true},
        {"Kelvin", "*\u212aEL*", true}, {"ask", "*\u017fK*", true},      {"abab", "*bab*", true},
        {"aab", "*ab*", true}};
    for (const auto& [text, pattern, match] : runs) {
        const std::u32string p = QString::fromUtf8(pattern).toStdU32String();
        const jettext::LikePattern compiled = jettext::LikePattern::compile(p.data(), p.size());
        EXPECT_FALSE(compiled.asciiRun.isEmpty()) << pattern;
        EXPECT_EQ(jettext::likeMatchUtf8(reinterpret_cast<const unsigned char*>(text), int(strlen(text)),
                                         compiled, scratch, steps),
                  match)
            << text << " like " << pattern;
    }
}

TEST(JetLike, ComparesWithoutCaseForAllOfUnicode) {
    EXPECT_EQ(jetCompare(u"home", u"HOME"), 0);
    EXPECT_EQ(jetCompare(u"ärger", u"ÄRGER"), 0);
    EXPECT_LT(jetCompare(u"apple", u"Banana"), 0);
    EXPECT_GT(jetCompare(u"b", u"A"), 0);
    // When one text is the start of the other, the shorter sorts first, whatever the letter case.
    EXPECT_LT(jetCompare(u"Home", u"home\\"), 0);
    // The UTF-8 collation of the file agrees with the QString form.
    const char* words[] = {"Home",  "home",   "HOMe\\x", "Ärger", "ärgern", "zebra",
                           "Zebra", "straße", "STRAẞE",  "",      "ΣΊΣ",    "a😀"};
    // Both loops run over all 12 words, so the 144 pairs include each word with itself and each
    // pair in both orders.
    for (const char* a : words) {
        for (const char* b : words) {
            const int q = jetCompare(QString::fromUtf8(a), QString::fromUtf8(b));
            const int u = jettext::compareUtf8(reinterpret_cast<const unsigned char*>(a), int(strlen(a)),
                                               reinterpret_cast<const unsigned char*>(b), int(strlen(b)));
            // Only the sign of a comparison carries meaning, so both results are reduced to -1, 0
            // or 1; the two functions may return different magnitudes.
            EXPECT_EQ((q > 0) - (q < 0), (u > 0) - (u < 0)) << a << " / " << b;
        }
    }
}

TEST(JetLike, PrefixBoundsHoldEveryMatch) {
    // Any text that matches lies within the index range made from the pattern's literal start.
    const QList<char32_t> alphabet = {'a',   'Z',   'z',    '\\',    ' ',     '1',   0xFF,
                                      0x100, 0x101, 0xDF,   0x1E9E,  0x130,   0x131, 0x3A3,
                                      0x3C2, 0x3C3, 0xFFFF, 0x1F600, 0x10FFFF};
    QRandomGenerator rng(20240611);
    auto randomText = [&](int maxLen) {
        QString s;
        const int n = rng.bounded(maxLen + 1);
        for (int i = 0; i < n; ++i) {
            const char32_t c = alphabet[rng.bounded(int(alphabet.size()))];
            s += QString::fromUcs4(&c, 1);
        }
        return s;
    };
    int checked = 0;
    for (int round = 0; round < 4000; ++round) {
        // The prefix may be empty, which leaves the pattern "*" and so a range that has to take in
        // any text.
        const QString prefix = randomText(3);
        const QString pattern = prefix + "*";
        const QByteArray p = pattern.toUtf8();
        const jettext::LikeBounds b =
            jettext::likeBounds(reinterpret_cast<const unsigned char*>(p.constData()), int(p.size()));
        for (int k = 0; k < 10; ++k) {
            // Texts that start with the prefix in some letter case, and random texts.
            QString text = (k % 2 == 0) ? (k % 4 == 0 ? prefix.toUpper() : prefix.toLower()) + randomText(3)
                                        : randomText(4);
            // Upper-casing can change the letters themselves, as "ß" becomes "SS", so even a text
            // built from the prefix may not match. Texts that don't match are skipped: the range
            // may let in too much, since LIKE still decides, but must never leave out a match.
            if (!jetLike(text, pattern)) continue;
            const QByteArray t = text.toUtf8();
            const auto* tu = reinterpret_cast<const unsigned char*>(t.constData());
            // The lower bound is inclusive and the upper one exclusive, so a text equal to the
            // lower bound is inside the range.
            EXPECT_GE(jettext::compareUtf8(tu, int(t.size()),
                                           reinterpret_cast<const unsigned char*>(b.lower.constData()),
                                           int(b.lower.size())),
                      0);
            if (b.hasUpper) {
                EXPECT_LT(jettext::compareUtf8(tu, int(t.size()),
                                               reinterpret_cast<const unsigned char*>(b.upper.constData()),
                                               int(b.upper.size())),
                          0)
                    << text.toStdString() << " / " << pattern.toStdString();
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(JetLike, LiteralPrefixStopsAtTheFirstWildcard) {
    // The prefix keeps the letter case of the pattern, unlike the lower bound of likeBounds, which
    // comes out folded.
    EXPECT_EQ(jetLikePrefix(u"Cab\\F12\\*"), "Cab\\F12\\");
    EXPECT_EQ(jetLikePrefix(u"ab?c"), "ab");
    EXPECT_EQ(jetLikePrefix(u"ab#"), "ab");
    EXPECT_EQ(jetLikePrefix(u"a[bc]"), "a");
    EXPECT_EQ(jetLikePrefix(u"*x"), "");
}

namespace {

// The length comes from strlen, so the bytes may be malformed UTF-8 but cannot contain a NUL.
std::vector<char32_t> decoded(const char* bytes) {
    std::vector<char32_t> out;
    jettext::decodeUtf8(reinterpret_cast<const unsigned char*>(bytes), int(strlen(bytes)), out);
    return out;
}

}  // namespace

TEST(JetText, DecodesUtf8StrictlyWithOneReplacementPerMaximalSubpart) {
    struct Case {
        const char* bytes;
        std::vector<char32_t> expected;
    };
    // One U+FFFD stands for the longest piece that could still have begun a valid sequence. E2 82
    // is a good start of three bytes, so it gives one; after E0 the next byte must be at least A0,
    // so in E0 80 AA each byte fails alone and gives three.
    const Case cases[] = {
        {"A\xC3\xA4", {'A', 0xE4}},
        {"\xEF\xBB\xBFZ", {0xFEFF, 'Z'}},                        // a leading U+FEFF is text
        {"\xF0\x9F\x98\x80", {0x1F600}},                         //
        {"\xC0\xAA", {0xFFFD, 0xFFFD}},                          // overlong "*"
        {"\xE0\x80\xAA", {0xFFFD, 0xFFFD, 0xFFFD}},              // overlong "*"
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // a surrogate
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
        {"\xF0\x8F\xBF\xBF", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // overlong U+FFFF
        {"\xF5\x80", {0xFFFD, 0xFFFD}},                          //
        {"\xE2\x82", {0xFFFD}},                                  // cut short at the end
        {"\xE2\x82"
         "A",
         {0xFFFD, 'A'}},  // cut short before a character
        {"\x80"
         "b",
         {0xFFFD, 'b'}},  // a stray continuation byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoded(c.bytes), c.expected) << QByteArray(c.bytes).toHex().constData();
        // The QString route must decode exactly alike; going back to UCS-4 joins surrogate pairs,
        // so U+1F600 compares as one value.
        const QString text = jettext::textFromUtf8(c.bytes, int(strlen(c.bytes)));
        const QList<uint> ucs4 = text.toUcs4();
        EXPECT_EQ(std::vector<char32_t>(ucs4.begin(), ucs4.end()), c.expected)
            << QByteArray(c.bytes).toHex().constData();
    }
}

TEST(JetLike, BoundsReadAPatternAsTheMatcherDoes) {
    // An overlong "*" is no wildcard for either; U+FEFF is a character of the prefix.
    const QByteArray overlong("ab\xC0\xAA");
    const std::vector<char32_t> cps = decoded(overlong.constData());
    const jettext::LikePattern p = jettext::LikePattern::compile(cps.data(), cps.size());
    for (const auto& item : p.items) EXPECT_EQ(item.kind, jettext::LikePattern::Literal);
    const auto bounds = [](const QByteArray& b) {
        return jettext::likeBounds(reinterpret_cast<const unsigned char*>(b.constData()), int(b.size()));
    };
    // With no wildcard the whole text is the prefix: "ab" and then two U+FFFD, one for each byte
    // of the overlong form.
    EXPECT_EQ(bounds(overlong).lower, QByteArray("ab\xEF\xBF\xBD\xEF\xBF\xBD"));
    EXPECT_EQ(bounds(QByteArray("\xEF\xBB\xBFZ*")).lower, QByteArray("\xEF\xBB\xBFz"));
    // The upper bound is the folded prefix with its last code point raised by one: "Z" folds to
    // "z", 0x7A, and 0x7B is "{".
    EXPECT_EQ(bounds(QByteArray("\xEF\xBB\xBFZ*")).upper, QByteArray("\xEF\xBB\xBF{"));
    // The code point after U+D7FF that is a character is U+E000.
    EXPECT_EQ(bounds(QByteArray("\xED\x9F\xBF*")).upper, QByteArray("\xEE\x80\x80"));
}
