#pragma once

#include "platform/rtf/RtfCodePages.h"
#include "platform/rtf/RtfLexer.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// The part of RTF reading that the document reader and the plain-text extractor
// share: groups and destinations, \uN with its \ucN fallback, \'hh and raw 8-bit
// text in the right code page, the font and colour tables. What the text means
// for a document is left to the sink.
//
// A Sink provides:
//   bool full() const;                          stop early (a length limit was reached)
//   void text(const char* ascii, qsizetype n);  printable ASCII and tabs
//   void character(char16_t c);                 one UTF-16 unit (pairs arrive in order)
//   void paragraph(); void lineBreak();
//   void pushGroup(); void popGroup();          balanced; not called beyond the depth cap
//   void control(const Token& t);               a formatting word of the body or a \pn group
//   void listText(QStringView marker);          the text of a \pntext or \listtext group
//   void cell(); void row();                    the end of a table cell and of a table row
//   void pageBreak();                           \page: the paragraph ends, the next starts a page
//   void hyperlink(const QString& target);      a HYPERLINK field: its result links to the target
//   void picture(const Picture& p);             a PNG or JPEG picture, within the size limit
namespace rtf {

// Font families of the font table: \fnil, \froman, \fswiss ...
enum class FontFamily : std::uint8_t { Nil, Roman, Swiss, Modern, Script, Decor, Tech, Bidi };

struct FontEntry {
    QString name;
    QString alt;       // {\*\falt}: the font to use where this one is missing
    int codePage = 0;  // 0: the document's code page
    FontFamily family = FontFamily::Nil;
    int pitch = 0;  // \fprq: 0 default, 1 fixed, 2 variable
};

// A picture of the body, its data decoded.
struct Picture {
    enum class Format : std::uint8_t { Other, Png, Jpeg };
    Format format = Format::Other;
    QByteArray data;
    int width = 0, height = 0;          // \picw, \pich: in pixels, or of the metafile
    int goalWidth = 0, goalHeight = 0;  // \picwgoal, \pichgoal: twips
    int scaleX = 100, scaleY = 100;     // \picscalex, \picscaley: percent
};

struct ColorEntry {
    bool automatic = true;
    std::uint8_t red = 0, green = 0, blue = 0;
};

// One level of a list in the list table.
struct ListLevel {
    // \levelnfc: 0 decimal, 1/2 upper/lower roman, 3/4 upper/lower letter, 23 bullet, 255 none
    int format = 0;
    int start = 1;
    int left = 0;  // \li in twips, for paragraphs that name none
    bool hasLeft = false;
    bool noRestart = false;  // numbers go on after an item of a higher level
    int font = -1;           // \f of the level's number or bullet
    QString text;            // \leveltext: its length, then the text with level numbers as 0..8
};

constexpr int kListLevels = 9;

struct ListDefinition {
    std::vector<ListLevel> levels;
};

// A \listoverride: the list a paragraph's \ls names, with starts of its own.
struct ListOverride {
    int listId = 0;
    std::array<std::optional<int>, kListLevels> start;
};

struct RtfTables {
    std::unordered_map<int, FontEntry> fonts;
    std::vector<ColorEntry> colors;
    int defaultFont = 0;
    std::unordered_map<int, ListDefinition> lists;        // by \listid
    std::unordered_map<int, ListOverride> listOverrides;  // by \ls number
    std::unordered_map<int, int> headingLevels;           // by style number: 1 to 9

    // The level of the list that \ls names, with the override's start; none when
    // the tables do not define it. A list of one level serves every level.
    std::optional<ListLevel> listLevel(int ls, int level) const {
        const auto o = listOverrides.find(ls);
        if (o == listOverrides.end()) return std::nullopt;
        const auto list = lists.find(o->second.listId);
        if (list == lists.end() || list->second.levels.empty()) return std::nullopt;
        const std::vector<ListLevel>& levels = list->second.levels;
        level = qBound(0, level, kListLevels - 1);
        ListLevel l = levels[qMin<std::size_t>(level, levels.size() - 1)];
        if (o->second.start[level]) l.start = *o->second.start[level];
        return l;
    }

    const FontEntry* font(int n) const {
        const auto it = fonts.find(n);
        return it == fonts.end() ? nullptr : &it->second;
    }
    const ColorEntry* color(int n) const {
        return n >= 0 && n < static_cast<int>(colors.size()) ? &colors[n] : nullptr;
    }
    int headingLevel(int style) const {
        const auto it = headingLevels.find(style);
        return it == headingLevels.end() ? 0 : it->second;
    }
};

// The target of a HYPERLINK field instruction: its address, with "#" and the
// place of its \l switch; none for any other field. Quoted arguments escape
// quotes and backslashes with a backslash.
inline std::optional<QString> HyperlinkTarget(QStringView instruction) {
    instruction = instruction.trimmed();
    constexpr QLatin1StringView kWord("HYPERLINK");
    if (!instruction.startsWith(kWord, Qt::CaseInsensitive)) return std::nullopt;
    instruction = instruction.sliced(kWord.size());
    if (!instruction.isEmpty() && !instruction.front().isSpace()) return std::nullopt;
    QString address, place, ignored;
    QString* next = &address;  // where the next argument goes
    qsizetype i = 0;
    const qsizetype n = instruction.size();
    while (i < n) {
        const QChar c = instruction[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'\\' && i + 1 < n && instruction[i + 1].isLetter()) {  // a switch
            const QChar name = instruction[i + 1].toLower();
            i += 2;
            next = name == u'l' ? &place : (name == u'o' || name == u't') ? &ignored : next;
            continue;
        }
        QString arg;
        if (c == u'"') {
            for (++i; i < n && instruction[i] != u'"'; ++i) {
                if (instruction[i] == u'\\' && i + 1 < n) ++i;
                arg.append(instruction[i]);
            }
            ++i;
        } else {
            for (; i < n && !instruction[i].isSpace(); ++i) arg.append(instruction[i]);
        }
        if (next == &ignored || (next && next->isEmpty())) *next = arg;
        next = address.isEmpty() ? &address : nullptr;
    }
    if (address.isEmpty() && place.isEmpty()) return std::nullopt;
    return place.isEmpty() ? address : address + u'#' + place;
}

template <class Sink>
class RtfParser {
public:
    // Deeper groups are skipped whole: their braces are counted, their content dropped.
    static constexpr int kMaxDepth = 200;
    static constexpr int kMaxUc = 64;
    static constexpr qsizetype kMaxNameLength = 256;
    // Lists and overrides beyond these are ignored; real documents hold a few dozen.
    static constexpr std::size_t kMaxLists = 4096;
    // A picture beyond this many bytes is left out, and so is its hex text.
    static constexpr qsizetype kMaxPictureBytes = 32 << 20;
    static constexpr qsizetype kMaxFieldLength = 4096;

    RtfParser(QByteArrayView in, Sink& sink) : lexer_(in), sink_(sink) {}

    const RtfTables& tables() const { return tables_; }
    // The outer group was closed (the input was not cut short).
    bool closed() const { return closed_; }
    // Some groups lay deeper than the cap and were skipped.
    bool depthExceeded() const { return depthExceeded_; }
    // Something other than blanks followed the end of the outer group (a "}" too many closed it
    // early): what followed was not read.
    bool trailing() const { return trailing_; }
    // Something the document has no place for was left out: headers, footers,
    // footnotes, hidden text, other pictures, shapes, objects, other fields ...
    bool lost() const { return lost_; }

    void run() {
        Token t;
        while (!sink_.full()) {
            lexer_.next(t);
            if (t.type == Token::End) break;
            if (lead_ && !carriesByte(t)) flushLead();
            if (t.type == Token::GroupStart) {
                openGroup();
                continue;
            }
            if (t.type == Token::GroupEnd) {
                if (closeGroup()) {
                    trailing_ = anythingFollows();
                    break;
                }
                continue;
            }
            if (depth_ == 0 || overflow_ > 0) continue;
            Group& g = groups_[depth_ - 1];
            const bool starred = pendingStar_;
            pendingStar_ = false;
            switch (t.type) {
                case Token::Text:
                    onText(g, t.text, t.size);
                    break;
                case Token::HighText:
                    onHighText(g, t.text, t.size);
                    break;
                case Token::Hex:
                    if (ucSkip_ > 0) {
                        --ucSkip_;
                    } else {
                        byte(g, t.hex);
                    }
                    break;
                case Token::Symbol:
                    onSymbol(g, t.symbol);
                    break;
                case Token::Word:
                    onWord(g, t, starred);
                    break;
                default:
                    break;
            }
        }
        flushLead();
        flushSurrogate();
        commitFont();  // input cut short inside the font table
    }

private:
    enum class Dest : std::uint8_t {
        Text,
        Skip,
        FontTable,
        ColorTable,
        ListText,
        Pn,
        Upr,
        ListTable,
        List,
        ListLevel,
        LevelText,
        ListOverrideTable,
        ListOverride,
        LfoLevel,
        NestTableProps,
        FieldInst,
        StyleSheet,
        FontAlt,
        Pict,
    };

    struct Group {
        Dest dest = Dest::Text;
        Dest outer = Dest::Text;  // for \upr: where its Unicode part goes
        bool hidden = false;
        std::uint8_t uc = 1;
        int codePage = -1;  // of the font; -1: resolve the default font, 0: the document's
    };

    int codePageOf(const Group& g) const {
        // A font name is written in its own font's code page.
        if (g.dest == Dest::FontTable && inFont_ && fontCodePage_ > 0) return fontCodePage_;
        const int cp = g.codePage < 0 ? defaultFontCodePage_ : g.codePage;
        return cp > 0 ? cp : docCodePage_;
    }

    void openGroup() {
        flushSurrogate();
        ucSkip_ = 0;
        pendingStar_ = false;
        if (overflow_ > 0 || depth_ >= kMaxDepth) {
            ++overflow_;
            depthExceeded_ = true;
            return;
        }
        if (depth_ == 0) {
            if (started_) {  // text after the outer group is not part of the document
                ++overflow_;
                return;
            }
            started_ = true;
            groups_[0] = Group{};
        } else {
            Group child = groups_[depth_ - 1];
            if (child.dest == Dest::Upr) child.dest = Dest::Skip;  // the ANSI half of \upr
            groups_[depth_] = child;
        }
        ++depth_;
        sink_.pushGroup();
    }

    // Whether the input holds more than blanks, line ends and closing braces after the outer group.
    bool anythingFollows() {
        Token t;
        for (lexer_.next(t); t.type != Token::End; lexer_.next(t)) {
            if (t.type == Token::GroupEnd) continue;  // a stray "}" more loses nothing
            if (t.type != Token::Text) return true;
            for (qsizetype i = 0; i < t.size; ++i) {
                const char c = t.text[i];
                if (c != ' ' && c != '\t' && c != '\0') return true;
            }
        }
        return false;
    }

    // True when the outer group closed.
    bool closeGroup() {
        flushSurrogate();
        ucSkip_ = 0;
        pendingStar_ = false;
        if (overflow_ > 0) {
            --overflow_;
            return false;
        }
        if (depth_ == 0) return false;
        const Group& g = groups_[depth_ - 1];
        const Dest parent = depth_ > 1 ? groups_[depth_ - 2].dest : Dest::Skip;
        if (g.dest == Dest::FontTable) {
            commitFont();
            if (parent != Dest::FontTable) resolveDefaultFont();
        } else if (g.dest == Dest::ListText && parent != Dest::ListText) {
            sink_.listText(marker_);
            marker_.clear();
        } else if (g.dest == Dest::FieldInst && parent != Dest::FieldInst) {
            fieldEnd();
        } else if (g.dest == Dest::Pict && parent != Dest::Pict) {
            pictureEnd();
        } else if (g.dest == Dest::StyleSheet && parent == Dest::StyleSheet) {
            commitStyle();
        } else if (g.dest != parent) {
            commitList(g.dest);
        }
        --depth_;
        sink_.popGroup();
        if (depth_ == 0) {
            closed_ = true;
            return true;
        }
        return false;
    }

    void onText(Group& g, const char* p, qsizetype n) {
        if (ucSkip_ > 0) {
            const qsizetype k = qMin<qsizetype>(ucSkip_, n);
            ucSkip_ -= static_cast<int>(k);
            p += k;
            n -= k;
            if (n == 0) return;
        }
        if (lead_) {  // a trail byte may be a printable ASCII character
            if (static_cast<uchar>(*p) < kMinTrailByte) {
                flushLead();  // and the character is read as the destination reads it
            } else {
                byte(g, static_cast<uchar>(*p));
                ++p;
                --n;
                if (n == 0) return;
            }
        }
        flushSurrogate();
        switch (g.dest) {
            case Dest::Text:
                if (!g.hidden)
                    sink_.text(p, n);
                else
                    lost_ = true;
                break;
            case Dest::FontTable:
            case Dest::FontAlt:
            case Dest::StyleSheet:
            case Dest::FieldInst:
                for (qsizetype i = 0; i < n; ++i) route(g, static_cast<unsigned char>(p[i]));
                break;
            case Dest::Pict:
                if (pict_.hex.size() + n <= 2 * kMaxPictureBytes)
                    pict_.hex.append(p, n);
                else
                    pict_.tooLarge = true;
                break;
            case Dest::ColorTable:
                for (qsizetype i = 0; i < n; ++i)
                    if (p[i] == ';') commitColor();
                break;
            case Dest::ListText:
            case Dest::LevelText:
                for (qsizetype i = 0; i < n; ++i) route(g, static_cast<unsigned char>(p[i]));
                break;
            default:
                break;
        }
    }

    // Raw 8-bit text: UTF-8 where it forms valid sequences (RTF handed over as a
    // Unicode string), otherwise the code page, as a byte-oriented writer meant it.
    void onHighText(Group& g, const char* p, qsizetype n) {
        const auto* s = reinterpret_cast<const unsigned char*>(p);
        qsizetype i = 0;
        if (ucSkip_ > 0) {
            const qsizetype k = qMin<qsizetype>(ucSkip_, n);
            ucSkip_ -= static_cast<int>(k);
            i = k;
        }
        while (i < n) {
            if (lead_) {  // the byte after a lead byte is its trail, whatever UTF-8 would make of it
                byte(g, s[i]);
                ++i;
                continue;
            }
            const int len = utf8Length(s + i, n - i);
            if (len > 1) {
                char32_t cp = decodeUtf8(s + i, len);
                i += len;
                if (cp >= 0x10000) {
                    cp -= 0x10000;
                    route(g, static_cast<char16_t>(0xD800 + (cp >> 10)));
                    route(g, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
                } else {
                    route(g, static_cast<char16_t>(cp));
                }
            } else {
                byte(g, s[i]);
                ++i;
            }
        }
    }

    // One byte of text in the group's code page; in a double-byte code page a lead
    // byte waits for the byte after it.
    void byte(Group& g, uchar b) {
        if (lead_) {
            const uchar lead = lead_;
            lead_ = 0;
            if (b >= kMinTrailByte) {
                route(g, DecodeDoubleByte(leadCodePage_, lead, b));
                return;
            }
            route(g, u'\uFFFD');  // not a trail byte: the lead's character is lost, this byte is not
        }
        const int cp = codePageOf(g);
        if (b >= 0x80 && IsLeadByte(cp, b)) {
            lead_ = b;
            leadCodePage_ = cp;
            return;
        }
        route(g, DecodeAnsiByte(cp, b));
    }

    // Tokens that can hold the trail of a pending lead byte.
    static bool carriesByte(const Token& t) {
        switch (t.type) {
            case Token::Hex:
            case Token::HighText:
            case Token::Text:
                return true;
            case Token::Symbol:
                return t.symbol == '\\' || t.symbol == '{' || t.symbol == '}';
            default:
                return false;
        }
    }

    // A lead byte whose trail never came.
    void flushLead() {
        if (!lead_) return;
        lead_ = 0;
        if (depth_ > 0 && overflow_ == 0) route(groups_[depth_ - 1], u'\uFFFD');
    }

    static int utf8Length(const unsigned char* s, qsizetype n) {
        const unsigned char b = s[0];
        int len;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return 1;
        }
        if (n < len) return 1;
        if (s[1] < lo || s[1] > hi) return 1;
        for (int k = 2; k < len; ++k)
            if (s[k] < 0x80 || s[k] > 0xBF) return 1;
        return len;
    }

    static char32_t decodeUtf8(const unsigned char* s, int len) {
        char32_t cp = s[0] & (0xFF >> (len + 1));
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (s[k] & 0x3F);
        return cp;
    }

    void onSymbol(Group& g, char c) {
        if (c == '*') {
            pendingStar_ = true;
            return;
        }
        if (ucSkip_ > 0) {
            --ucSkip_;
            return;
        }
        switch (c) {
            case '\\':
            case '{':
            case '}':
                byte(g, static_cast<uchar>(c));
                break;
            case '~':
                route(g, 0x00A0);
                break;
            case '_':
                route(g, 0x2011);
                break;
            case '\r':
            case '\n':  // a backslash before a line end is \par
                if (g.dest == Dest::Text) {
                    flushSurrogate();
                    sink_.paragraph();
                }
                break;
            default:
                break;  // \- optional hyphen, \: index entries, \| formulas
        }
    }

    static bool isDestination(Kw kw) {
        switch (kw) {
            case Kw::SkipDest:
            case Kw::FontTable:
            case Kw::ColorTable:
            case Kw::ListText:
            case Kw::Pn:
            case Kw::Upr:
            case Kw::ListTable:
            case Kw::List:
            case Kw::ListLevel:
            case Kw::LevelText:
            case Kw::ListOverrideTable:
            case Kw::ListOverride:
            case Kw::LfoLevel:
            case Kw::NestTableProps:
            case Kw::FldInst:
            case Kw::StyleSheet:
            case Kw::FAlt:
            case Kw::Pict:
            case Kw::LostDest:
                return true;
            default:
                return false;
        }
    }

    void onWord(Group& g, const Token& t, bool starred) {
        if (ucSkip_ > 0) {
            --ucSkip_;
            return;
        }
        if (g.dest == Dest::Skip) {
            // The Unicode half of \upr replaces the ANSI one.
            if (t.kw == Kw::Ud && depth_ >= 2 && groups_[depth_ - 2].dest == Dest::Upr)
                g.dest = groups_[depth_ - 2].outer;
            return;
        }
        if (depth_ == 1 && (starred || isDestination(t.kw))) {
            return;  // a destination needs a group of its own, or it would swallow the document
        }
        switch (t.kw) {
            case Kw::SkipDest:
                g.dest = Dest::Skip;
                return;
            case Kw::LostDest:
                g.dest = Dest::Skip;
                lost_ = true;
                return;
            case Kw::FldInst:
                g.dest = g.dest == Dest::Text ? Dest::FieldInst : Dest::Skip;
                field_.clear();
                return;
            case Kw::StyleSheet:
                g.dest = Dest::StyleSheet;
                style_ = StyleEntry{};
                return;
            case Kw::FAlt:
                g.dest = g.dest == Dest::FontTable && inFont_ ? Dest::FontAlt : Dest::Skip;
                fontAlt_.clear();
                return;
            case Kw::Pict:
                if (g.dest == Dest::Text && !g.hidden) {
                    g.dest = Dest::Pict;
                    pict_ = PendingPicture{};
                } else {
                    g.dest = Dest::Skip;
                }
                return;
            case Kw::ShpPict:  // the picture in it is read; its alternative, \nonshppict, is skipped
                return;
            case Kw::FontTable:
                g.dest = Dest::FontTable;
                return;
            case Kw::ColorTable:
                g.dest = Dest::ColorTable;
                tables_.colors.clear();
                color_ = ColorEntry{};
                return;
            case Kw::ListText:
                g.dest = Dest::ListText;
                marker_.clear();
                return;
            case Kw::Pn:
                if (g.dest == Dest::Text) {
                    g.dest = Dest::Pn;
                    sink_.control(t);
                } else {
                    g.dest = Dest::Skip;
                }
                return;
            case Kw::Upr:
                g.outer = g.dest;
                g.dest = Dest::Upr;
                return;
            // The list tables: each word opens its part only inside the part around it.
            case Kw::ListTable:
                g.dest = Dest::ListTable;
                return;
            case Kw::List:
                g.dest =
                    g.dest == Dest::ListTable && tables_.lists.size() < kMaxLists ? Dest::List : Dest::Skip;
                list_ = ListDefinition{};
                listId_ = 0;
                return;
            case Kw::ListLevel:
                if (g.dest == Dest::LfoLevel)
                    return;  // a level's format in an override: only its start is read
                g.dest =
                    g.dest == Dest::List && list_.levels.size() < kListLevels ? Dest::ListLevel : Dest::Skip;
                level_ = ListLevel{};
                return;
            case Kw::LevelText:
                g.dest = g.dest == Dest::ListLevel ? Dest::LevelText : Dest::Skip;
                level_.text.clear();
                return;
            case Kw::ListOverrideTable:
                g.dest = Dest::ListOverrideTable;
                return;
            case Kw::ListOverride:
                g.dest = g.dest == Dest::ListOverrideTable && tables_.listOverrides.size() < kMaxLists
                             ? Dest::ListOverride
                             : Dest::Skip;
                override_ = ListOverride{};
                overrideLs_ = 0;
                lfoLevels_ = 0;
                return;
            case Kw::LfoLevel:
                g.dest =
                    g.dest == Dest::ListOverride && lfoLevels_ < kListLevels ? Dest::LfoLevel : Dest::Skip;
                lfoStartAt_ = false;
                lfoStart_.reset();
                return;
            case Kw::NestTableProps:
                g.dest = g.dest == Dest::Text ? Dest::NestTableProps : Dest::Skip;
                return;
            case Kw::Uc:
                g.uc = static_cast<std::uint8_t>(qBound(0, t.param, kMaxUc));
                return;
            case Kw::U: {
                int v = t.param;
                if (v < 0) v += 65536;
                ucSkip_ = g.uc;
                if (v < 0) return;
                if (v >= 0x10000) {  // a code point beyond the 16-bit range, as some writers emit
                    if (v > 0x10FFFF) return;
                    v -= 0x10000;
                    unit(g, static_cast<char16_t>(0xD800 + (v >> 10)));
                    unit(g, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
                    return;
                }
                unit(g, static_cast<char16_t>(v));
                return;
            }
            case Kw::F:
                if (g.dest == Dest::FontTable) {
                    commitFont();
                    fontNumber_ = t.param;
                    fontCodePage_ = 0;
                    font_ = FontEntry{};
                    fontName_.clear();
                    fontAlt_.clear();
                    inFont_ = true;
                    return;
                }
                {
                    const FontEntry* f = tables_.font(t.param);
                    g.codePage = f ? f->codePage : 0;
                }
                if (g.dest == Dest::ListLevel) level_.font = t.param;
                if (g.dest == Dest::Text) sink_.control(t);
                return;
            default:
                break;
        }
        if (starred) {  // an ignorable destination we do not know
            g.dest = Dest::Skip;
            return;
        }
        switch (g.dest) {
            case Dest::Text:
                bodyWord(g, t);
                break;
            case Dest::FontTable:
                fontWord(t);
                break;
            case Dest::StyleSheet:
                if (t.kw == Kw::S) style_.number = t.param;
                if (t.kw == Kw::OtherStyle) style_.paragraph = false;
                if (t.kw == Kw::OutlineLevel) style_.outline = t.param;
                break;
            case Dest::Pict:
                pictureWord(t);
                break;
            case Dest::ColorTable:
                if (t.kw == Kw::Red || t.kw == Kw::Green || t.kw == Kw::Blue) {
                    const auto v = static_cast<std::uint8_t>(qBound(0, t.param, 255));
                    color_.automatic = false;
                    if (t.kw == Kw::Red) color_.red = v;
                    if (t.kw == Kw::Green) color_.green = v;
                    if (t.kw == Kw::Blue) color_.blue = v;
                }
                break;
            case Dest::ListText:
                if (t.kw == Kw::Tab) marker_.append(u'\t');
                break;
            case Dest::Pn:
                sink_.control(t);
                break;
            case Dest::List:
                if (t.kw == Kw::ListId) listId_ = t.param;
                break;
            case Dest::ListLevel:
                levelWord(t);
                break;
            case Dest::LevelText:
                if (t.kw == Kw::Tab && level_.text.size() < kMaxNameLength) level_.text.append(u'\t');
                break;
            case Dest::ListOverride:
                if (t.kw == Kw::ListId) override_.listId = t.param;
                if (t.kw == Kw::Ls) overrideLs_ = t.param;
                break;
            case Dest::LfoLevel:
                if (t.kw == Kw::ListOverrideStartAt) lfoStartAt_ = true;
                if (t.kw == Kw::LevelStartAt) lfoStart_ = t.param;
                break;
            case Dest::NestTableProps:
                // The end of a nested table's row: the row's cells came before this group.
                if (t.kw == Kw::NestRow && !g.hidden) {
                    flushSurrogate();
                    sink_.paragraph();
                    lost_ = true;  // a nested table's rows are paragraphs of its cell
                }
                break;
            default:
                break;
        }
    }

    void fontWord(const Token& t) {
        switch (t.kw) {
            case Kw::Fcharset:
                if (fontCodePage_ == 0) fontCodePage_ = CodePageForCharset(t.param);
                break;
            case Kw::Cpg:
                if (t.param > 0) fontCodePage_ = t.param;
                break;
            case Kw::Fnil:
            case Kw::Froman:
            case Kw::Fswiss:
            case Kw::Fmodern:
            case Kw::Fscript:
            case Kw::Fdecor:
            case Kw::Ftech:
            case Kw::Fbidi:
                font_.family = static_cast<FontFamily>(static_cast<int>(t.kw) - static_cast<int>(Kw::Fnil));
                break;
            case Kw::Fprq:
                font_.pitch = qBound(0, t.param, 2);
                break;
            default:
                break;
        }
    }

    void pictureWord(const Token& t) {
        switch (t.kw) {
            case Kw::PngBlip:
                pict_.picture.format = Picture::Format::Png;
                break;
            case Kw::JpegBlip:
                pict_.picture.format = Picture::Format::Jpeg;
                break;
            case Kw::PicW:
                pict_.picture.width = t.param;
                break;
            case Kw::PicH:
                pict_.picture.height = t.param;
                break;
            case Kw::PicWGoal:
                pict_.picture.goalWidth = t.param;
                break;
            case Kw::PicHGoal:
                pict_.picture.goalHeight = t.param;
                break;
            case Kw::PicScaleX:
                pict_.picture.scaleX = t.param;
                break;
            case Kw::PicScaleY:
                pict_.picture.scaleY = t.param;
                break;
            case Kw::Bin:
                if (pict_.binary.size() + t.size <= kMaxPictureBytes)
                    pict_.binary.append(t.text, t.size);
                else
                    pict_.tooLarge = true;
                break;
            default:
                break;
        }
    }

    // A picture the document holds goes to the sink; any other is lost.
    void pictureEnd() {
        Picture& p = pict_.picture;
        if (pict_.tooLarge || p.format == Picture::Format::Other) {
            lost_ = true;
        } else {
            p.data = pict_.binary.isEmpty() ? QByteArray::fromHex(pict_.hex) : std::move(pict_.binary);
            if (p.data.isEmpty()) {
                lost_ = true;
            } else {
                flushLead();
                flushSurrogate();
                sink_.picture(p);
            }
        }
        pict_ = PendingPicture{};
    }

    // A HYPERLINK field links its result; the result of any other field is kept
    // as text, and what made it is lost.
    void fieldEnd() {
        std::optional<QString> target = HyperlinkTarget(field_);
        field_.clear();
        if (target)
            sink_.hyperlink(*target);
        else
            lost_ = true;
    }

    void commitStyle() {
        if (style_.paragraph && style_.number >= 0 && tables_.headingLevels.size() < kMaxLists) {
            int level = 0;
            if (style_.outline >= 0 && style_.outline < kListLevels) {
                level = style_.outline + 1;
            } else {
                const QString name = style_.name.trimmed();
                if (name.size() == 9 && name.startsWith(QLatin1StringView("heading "), Qt::CaseInsensitive) &&
                    name[8] >= u'1' && name[8] <= u'9')
                    level = name[8].unicode() - u'0';
            }
            if (level > 0) tables_.headingLevels[style_.number] = level;
        }
        style_ = StyleEntry{};
    }

    void levelWord(const Token& t) {
        switch (t.kw) {
            case Kw::LevelNfc:
                level_.format = t.param;
                break;
            case Kw::LevelStartAt:
                level_.start = t.param;
                break;
            case Kw::LevelNoRestart:
                level_.noRestart = !t.hasParam || t.param != 0;
                break;
            case Kw::Li:
                level_.left = t.param;
                level_.hasLeft = true;
                break;
            default:
                break;
        }
    }

    // A part of the list tables ends with its group.
    void commitList(Dest dest) {
        switch (dest) {
            case Dest::ListLevel:
                list_.levels.push_back(std::move(level_));
                level_ = ListLevel{};
                break;
            case Dest::List:
                tables_.lists[listId_] = std::move(list_);
                list_ = ListDefinition{};
                break;
            case Dest::LfoLevel:
                if (lfoStartAt_ && lfoStart_) override_.start[lfoLevels_] = *lfoStart_;
                ++lfoLevels_;
                break;
            case Dest::ListOverride:
                if (overrideLs_ != 0) tables_.listOverrides[overrideLs_] = override_;
                break;
            default:
                break;
        }
    }

    void bodyWord(Group& g, const Token& t) {
        switch (t.kw) {
            case Kw::Sect:
            case Kw::Column:
                lost_ = true;  // sections and columns: the document has one
                [[fallthrough]];
            case Kw::Par:
                flushSurrogate();
                sink_.paragraph();
                break;
            case Kw::Page:
                flushSurrogate();
                sink_.pageBreak();
                break;
            case Kw::Row:
                flushSurrogate();
                sink_.row();
                break;
            case Kw::Cell:
                flushSurrogate();
                sink_.cell();
                break;
            case Kw::NestCell:
                route(g, u'\t');
                lost_ = true;
                break;
            case Kw::Itap:
                if (t.param > 1) lost_ = true;
                sink_.control(t);
                break;
            case Kw::Lost:
                lost_ = true;
                break;
            case Kw::LostIfSet:
                if (!t.hasParam || t.param != 0) lost_ = true;
                break;
            case Kw::Cols:
                if (t.param > 1) lost_ = true;
                break;
            case Kw::Line:
                flushSurrogate();
                sink_.lineBreak();
                break;
            case Kw::Tab:
                route(g, u'\t');
                break;
            case Kw::Emdash:
                route(g, 0x2014);
                break;
            case Kw::Endash:
                route(g, 0x2013);
                break;
            case Kw::Emspace:
                route(g, 0x2003);
                break;
            case Kw::Enspace:
                route(g, 0x2002);
                break;
            case Kw::Qmspace:
                route(g, 0x2005);
                break;
            case Kw::Bullet:
                route(g, 0x2022);
                break;
            case Kw::Lquote:
                route(g, 0x2018);
                break;
            case Kw::Rquote:
                route(g, 0x2019);
                break;
            case Kw::Ldblquote:
                route(g, 0x201C);
                break;
            case Kw::Rdblquote:
                route(g, 0x201D);
                break;
            case Kw::Zwj:
                route(g, 0x200D);
                break;
            case Kw::Zwnj:
                route(g, 0x200C);
                break;
            case Kw::Ansi:
                docCodePage_ = 1252;
                break;
            case Kw::Mac:
                docCodePage_ = 10000;
                break;
            case Kw::Pc:
                docCodePage_ = 437;
                break;
            case Kw::Pca:
                docCodePage_ = 850;
                break;
            case Kw::Ansicpg:
                if (t.param > 0) docCodePage_ = t.param;
                break;
            case Kw::Deff:
                tables_.defaultFont = t.param;
                resolveDefaultFont();
                break;
            case Kw::V:
                g.hidden = !t.hasParam || t.param != 0;
                break;
            case Kw::Plain:
                g.hidden = false;
                g.codePage = -1;
                sink_.control(t);
                break;
            default:
                sink_.control(t);
                break;
        }
    }

    // A unit from \uN: surrogate halves are paired here so a lone half never
    // reaches the sink.
    void unit(Group& g, char16_t c) {
        if (QChar::isLowSurrogate(c) && highSurrogate_) {
            const char16_t high = highSurrogate_;
            highSurrogate_ = 0;
            deliver(g, high);
            deliver(g, c);
            return;
        }
        flushSurrogate();
        if (QChar::isHighSurrogate(c)) {
            highSurrogate_ = c;
            return;
        }
        if (QChar::isLowSurrogate(c)) c = 0xFFFD;
        deliver(g, c);
    }

    void route(Group& g, char16_t c) {
        flushSurrogate();
        deliver(g, c);
    }

    void flushSurrogate() {
        if (!highSurrogate_) return;
        highSurrogate_ = 0;
        if (depth_ > 0 && overflow_ == 0) deliver(groups_[depth_ - 1], 0xFFFD);
    }

    void deliver(Group& g, char16_t c) {
        switch (g.dest) {
            case Dest::Text:
                if (g.hidden) {
                    lost_ = true;
                    return;
                }
                // Control characters and object placeholders carry no text.
                if ((c < 0x20 && c != u'\t') || c == QChar::ObjectReplacementCharacter) return;
                if (c == QChar::LineSeparator) {
                    sink_.lineBreak();
                } else if (c == QChar::ParagraphSeparator) {
                    sink_.paragraph();
                } else {
                    sink_.character(c);
                }
                break;
            case Dest::FontTable:
                if (c == u';') {
                    commitFont();
                } else if (inFont_ && fontName_.size() < kMaxNameLength && c >= 0x20) {
                    fontName_.append(QChar(c));
                }
                break;
            case Dest::ListText:
                if (marker_.size() < kMaxNameLength && (c >= 0x20 || c == u'\t')) marker_.append(QChar(c));
                break;
            case Dest::FontAlt:
                if (fontAlt_.size() < kMaxNameLength && c >= 0x20) fontAlt_.append(QChar(c));
                break;
            case Dest::StyleSheet:
                if (c == u';')
                    style_.named = true;
                else if (!style_.named && style_.name.size() < kMaxNameLength && c >= 0x20)
                    style_.name.append(QChar(c));
                break;
            case Dest::FieldInst:
                if (field_.size() < kMaxFieldLength) field_.append(QChar(c));
                break;
            case Dest::LevelText:  // level numbers are the characters 0 to 8 here
                if (level_.text.size() < kMaxNameLength) level_.text.append(QChar(c));
                break;
            default:
                break;
        }
    }

    void commitFont() {
        if (!inFont_) return;
        inFont_ = false;
        FontEntry& f = tables_.fonts[fontNumber_];
        f = font_;
        f.name = fontName_.trimmed();
        f.alt = fontAlt_.trimmed();
        f.codePage = fontCodePage_;
        fontName_.clear();
        fontAlt_.clear();
    }

    void commitColor() {
        tables_.colors.push_back(color_);
        color_ = ColorEntry{};
    }

    void resolveDefaultFont() {
        const FontEntry* f = tables_.font(tables_.defaultFont);
        defaultFontCodePage_ = f ? f->codePage : 0;
    }

    RtfLexer lexer_;
    Sink& sink_;
    RtfTables tables_;
    std::array<Group, kMaxDepth> groups_{};
    int depth_ = 0;
    int overflow_ = 0;
    int ucSkip_ = 0;
    bool pendingStar_ = false;
    bool started_ = false;
    bool closed_ = false;
    bool depthExceeded_ = false;
    bool trailing_ = false;
    bool lost_ = false;
    char16_t highSurrogate_ = 0;
    uchar lead_ = 0;  // a double-byte code page's lead byte, waiting for its trail
    int leadCodePage_ = 0;
    int docCodePage_ = kDefaultCodePage;
    int defaultFontCodePage_ = 0;
    // the font table entry being read
    bool inFont_ = false;
    int fontNumber_ = 0;
    int fontCodePage_ = 0;
    FontEntry font_;
    QString fontName_;
    QString fontAlt_;
    // the style sheet entry being read
    struct StyleEntry {
        int number = 0;  // an entry without \s is style 0
        int outline = -1;
        bool paragraph = true;
        bool named = false;  // its name ended
        QString name;
    } style_;
    // the picture being read: hex text or \bin data
    struct PendingPicture {
        Picture picture;
        QByteArray hex;
        QByteArray binary;
        bool tooLarge = false;
    } pict_;
    QString field_;  // the field instruction being read
    ColorEntry color_;
    QString marker_;
    // the list table entries being read
    ListDefinition list_;
    int listId_ = 0;
    ListLevel level_;
    ListOverride override_;
    int overrideLs_ = 0;
    int lfoLevels_ = 0;
    bool lfoStartAt_ = false;
    std::optional<int> lfoStart_;
};

}  // namespace rtf
