#include "platform/rtf/RtfReader.h"

#include "platform/rtf/RtfParser.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <unordered_map>
#include <vector>

namespace rtf {
namespace {

constexpr double kTwipsPerPixel = 15.0;
constexpr int kMaxTwips = 31680;        // 22 inches, larger than any page
constexpr int kMaxHalfPoints = 3276;    // 1638 points, the largest font size
constexpr int kDefaultHalfPoints = 24;  // RTF's default of 12 points
// Each item added to a QTextList revisits all its items, so a long list costs the
// square of its length; a longer run of items continues in a new list of the
// same format that starts at the next number.
constexpr int kMaxListItems = 512;

struct CharState {
    int font = -1;  // -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    int color = 0;
    bool bold = false, italic = false, underline = false, strike = false;

    bool operator==(const CharState&) const = default;
};

// List style of a paragraph: none, one named by the \pn or \ls words, or to be
// guessed from the list text.
enum class ListKind { None, Guess, Styled };

struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int li = 0, ri = 0, fi = 0;
    bool hasLi = false;
    ListKind list = ListKind::None;
    QTextListFormat::Style listStyle = QTextListFormat::ListDisc;
    int ls = 0;  // the list override of the list table, 0: none
    int ilvl = 0;
};

struct State {
    CharState ch;
    ParaState para;
};

QTextListFormat::Style guessListStyle(QStringView marker) {
    marker = marker.trimmed();
    if (marker.isEmpty()) return QTextListFormat::ListDisc;
    const QChar first = marker.front();
    if (first.isDigit()) return QTextListFormat::ListDecimal;
    qsizetype letters = 0;
    while (letters < marker.size() && marker[letters].isLetter()) ++letters;
    if (letters == 0 || letters == marker.size()) return QTextListFormat::ListDisc;  // no "." or ")"
    const QStringView word = marker.first(letters);
    auto allOf = [&](QLatin1StringView set) {
        for (QChar c : word)
            if (!set.contains(c)) return false;
        return true;
    };
    if (letters > 1 || first == u'i' || first == u'I') {
        if (allOf(QLatin1StringView("ivxlcdm"))) return QTextListFormat::ListLowerRoman;
        if (allOf(QLatin1StringView("IVXLCDM"))) return QTextListFormat::ListUpperRoman;
    }
    if (letters == 1)
        return first.isLower() ? QTextListFormat::ListLowerAlpha : QTextListFormat::ListUpperAlpha;
    return QTextListFormat::ListDisc;
}

int listStart(const QTextListFormat& f) {
    return f.hasProperty(kListStartProperty) ? f.intProperty(kListStartProperty) : 1;
}

// The bullet a list level draws: the glyph of its level text, in Unicode or in
// the symbol fonts' private range.
QTextListFormat::Style bulletStyle(QStringView text) {
    if (text.size() < 2) return QTextListFormat::ListDisc;
    char16_t c = text[1].unicode();
    if (c >= 0xF000 && c <= 0xF0FF) c -= 0xF000;
    switch (c) {
        case u'o':
        case 0x25E6:  // white bullet
        case 0x25CB:  // white circle
            return QTextListFormat::ListCircle;
        case 0xA7:    // Wingdings' small square
        case 0x25AA:  // black small square
        case 0x25A0:  // black square
            return QTextListFormat::ListSquare;
        default:
            return QTextListFormat::ListDisc;
    }
}

// The list format of a level of the list table: style, start, and the text around
// the number where it is not Qt's default ".".
QTextListFormat levelFormat(const ListLevel& level, int indent) {
    QTextListFormat f;
    f.setIndent(indent);
    switch (level.format) {
        case 1:
            f.setStyle(QTextListFormat::ListUpperRoman);
            break;
        case 2:
            f.setStyle(QTextListFormat::ListLowerRoman);
            break;
        case 3:
            f.setStyle(QTextListFormat::ListUpperAlpha);
            break;
        case 4:
            f.setStyle(QTextListFormat::ListLowerAlpha);
            break;
        case 23:
            f.setStyle(bulletStyle(level.text));
            return f;
        default:  // decimal and the numberings Qt lacks
            f.setStyle(QTextListFormat::ListDecimal);
            break;
    }
    if (level.start != 1) f.setProperty(kListStartProperty, level.start);
    // The text holds its length, then the number's text with each level's number
    // as a character 0..8; Qt shows one number, so what stands before the first
    // and after the last is the prefix and suffix.
    QStringView text = level.text;
    if (text.endsWith(u';')) text.chop(1);  // the terminator, which a length that is too large reaches
    text = text.mid(1, text.isEmpty() ? 0 : text[0].unicode());
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() < kListLevels) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first >= 0) {
        if (first > 0) f.setNumberPrefix(text.first(first).toString());
        if (text.mid(last + 1) != u".") f.setNumberSuffix(text.mid(last + 1).toString());
    }
    return f;
}

class DocumentBuilder {
public:
    explicit DocumentBuilder(QTextDocument& doc) : doc_(doc), cursor_(&doc) {
        stack_.reserve(64);
        para_.reserve(1024);
        // One edit for the whole load: the cursor then skips its per-insert layout.
        cursor_.beginEditBlock();
    }

    void setTables(const RtfTables* tables) { tables_ = tables; }

    bool full() const { return false; }

    void text(const char* p, qsizetype n) {
        startRun();
        para_.append(QLatin1StringView(p, n));
    }

    void character(char16_t c) {
        startRun();
        para_.append(QChar(c));
    }

    void lineBreak() { character(QChar::LineSeparator); }

    void paragraph() { emitParagraph(); }

    void pushGroup() { stack_.push_back(cur_); }

    void popGroup() {
        if (stack_.empty()) return;
        cur_ = stack_.back();
        stack_.pop_back();
        if (pnParent_ >= stack_.size()) pnParent_ = kNone;
    }

    void control(const Token& t) {
        const bool on = !t.hasParam || t.param != 0;
        CharState& ch = cur_.ch;
        ParaState& para = cur_.para;
        switch (t.kw) {
            case Kw::F:
                ch.font = t.param;
                break;
            case Kw::Fs:
                ch.halfPoints = t.hasParam ? qBound(2, t.param, kMaxHalfPoints) : kDefaultHalfPoints;
                break;
            case Kw::B:
                ch.bold = on;
                break;
            case Kw::I:
                ch.italic = on;
                break;
            case Kw::Ul:
                ch.underline = on;
                break;
            case Kw::UlNone:
                ch.underline = false;
                break;
            case Kw::Strike:
                ch.strike = on;
                break;
            case Kw::Cf:
                ch.color = t.param;
                break;
            case Kw::Plain:
                ch = CharState{};
                break;
            case Kw::Pard:
                para = ParaState{};
                break;
            case Kw::Ql:
                para.align = Qt::AlignLeft;
                break;
            case Kw::Qr:
                para.align = Qt::AlignRight;
                break;
            case Kw::Qc:
                para.align = Qt::AlignHCenter;
                break;
            case Kw::Qj:
                para.align = Qt::AlignJustify;
                break;
            case Kw::Li:
                para.li = qBound(-kMaxTwips, t.param, kMaxTwips);
                para.hasLi = true;
                break;
            case Kw::Ri:
                para.ri = qBound(-kMaxTwips, t.param, kMaxTwips);
                break;
            case Kw::Fi:
                para.fi = qBound(-kMaxTwips, t.param, kMaxTwips);
                break;
            case Kw::Ls:
                para.ls = t.param;
                break;
            case Kw::Ilvl:
                para.ilvl = qBound(0, t.param, kListLevels - 1);
                break;
            // A \pn group describes the paragraph around it, so its words reach
            // past the group's end.
            case Kw::Pn:
                pnParent_ = stack_.empty() ? kNone : stack_.size() - 1;
                setList(ListKind::Guess, QTextListFormat::ListDisc);
                break;
            case Kw::PnLvlBlt:
                setList(ListKind::Styled, QTextListFormat::ListDisc);
                break;
            case Kw::PnDec:
                setList(ListKind::Styled, QTextListFormat::ListDecimal);
                break;
            case Kw::PnLcLtr:
                setList(ListKind::Styled, QTextListFormat::ListLowerAlpha);
                break;
            case Kw::PnUcLtr:
                setList(ListKind::Styled, QTextListFormat::ListUpperAlpha);
                break;
            case Kw::PnLcRm:
                setList(ListKind::Styled, QTextListFormat::ListLowerRoman);
                break;
            case Kw::PnUcRm:
                setList(ListKind::Styled, QTextListFormat::ListUpperRoman);
                break;
            default:
                break;
        }
    }

    void listText(QStringView marker) {
        listTextSeen_ = true;
        marker_ = marker.toString();
    }

    // The last paragraph: a trailing \par closes it, otherwise the end does.
    void finish() {
        if (hasContent_ || !firstBlockUsed_) emitParagraph();
        cursor_.endEditBlock();
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    struct LevelRun {
        QTextList* list = nullptr;
        bool noRestart = false;
    };

    // The paragraph joins `current`, or a new list is made: the first of a run
    // with `format`, or the next part of a long one, starting where it stopped.
    static void pick(QTextList* current, const QTextListFormat& format, QTextList*& join,
                     std::optional<QTextListFormat>& create) {
        if (current && current->count() < kMaxListItems) {
            join = current;
            return;
        }
        create = current ? current->format() : format;
        if (current) create->setProperty(kListStartProperty, listStart(*create) + current->count());
    }

    void setList(ListKind kind, QTextListFormat::Style style) {
        auto apply = [&](ParaState& p) {
            if (kind == ListKind::Styled || p.list == ListKind::None) {
                p.list = kind;
                p.listStyle = style;
            }
        };
        apply(cur_.para);
        if (pnParent_ != kNone && pnParent_ < stack_.size()) apply(stack_[pnParent_].para);
    }

    // A paragraph is collected whole and inserted with its final format: changing
    // a block's format afterwards costs the document far more than the insert.
    void startRun() {
        hasContent_ = true;
        if (!runs_.empty() && runs_.back().state == cur_.ch) return;
        runs_.push_back({para_.size(), cur_.ch});
    }

    QTextCharFormat charFormat(const CharState& s) const {
        QTextCharFormat f;
        const FontEntry* font = tables_ ? tables_->font(s.font < 0 ? tables_->defaultFont : s.font) : nullptr;
        if (font && !font->name.isEmpty()) f.setFontFamilies({font->name});
        f.setFontPointSize(s.halfPoints / 2.0);
        if (s.bold) f.setFontWeight(QFont::Bold);
        if (s.italic) f.setFontItalic(true);
        if (s.underline) f.setFontUnderline(true);
        if (s.strike) f.setFontStrikeOut(true);
        const ColorEntry* c = tables_ ? tables_->color(s.color) : nullptr;
        if (c && !c->automatic) f.setForeground(QColor(c->red, c->green, c->blue));
        return f;
    }

    void emitParagraph() {
        const ParaState& p = cur_.para;
        int li = p.li;
        // A list of the list table, or a legacy \pn list, or none.
        std::optional<ListLevel> level;
        if (p.ls > 0 && tables_) level = tables_->listLevel(p.ls, p.ilvl);
        if (level && !p.hasLi && level->hasLeft) li = qBound(-kMaxTwips, level->left, kMaxTwips);
        const bool tableList = level && level->format != 255;  // 255: a level without a number
        const bool legacyList = !level && (p.list != ListKind::None || p.ls > 0 || listTextSeen_);
        const int indent = tableList ? p.ilvl + 1 : 1;
        QTextBlockFormat bf;
        bf.setAlignment(p.align);
        // A negative margin would put text outside the page.
        bf.setRightMargin(qMax(0, p.ri) / kTwipsPerPixel);
        if (tableList || legacyList) {
            // The list indents by its levels; the RTF indent holds them too.
            const double margin = li / kTwipsPerPixel - indent * doc_.indentWidth();
            bf.setLeftMargin(qMax(0.0, margin));
        } else {
            bf.setLeftMargin(qMax(0, li) / kTwipsPerPixel);
            bf.setTextIndent(p.fi / kTwipsPerPixel);
        }
        QTextList* join = nullptr;
        std::optional<QTextListFormat> create;
        if (tableList) {
            // Numbers run per list and level: an item ends the runs of the levels
            // below it, unless they go on counting.
            std::array<LevelRun, kListLevels>& runs = lists_[p.ls];
            for (int k = p.ilvl + 1; k < kListLevels; ++k)
                if (!runs[k].noRestart) runs[k].list = nullptr;
            LevelRun& run = runs[p.ilvl];
            run.noRestart = level->noRestart;
            pick(run.list, levelFormat(*level, indent), join, create);
            list_ = nullptr;
        } else if (legacyList) {
            QTextListFormat lf;
            lf.setStyle(p.list == ListKind::Styled ? p.listStyle : guessListStyle(marker_));
            lf.setIndent(1);
            if (list_ && list_->format().style() != lf.style()) list_ = nullptr;
            pick(list_, lf, join, create);
        } else {
            list_ = nullptr;
        }
        if (join) bf.setObjectIndex(join->objectIndex());  // joins the list as it is inserted
        if (firstBlockUsed_) {
            cursor_.insertBlock(bf, QTextCharFormat());
        } else {
            cursor_.setBlockFormat(bf);
            firstBlockUsed_ = true;
        }
        if (create) {
            QTextList* made = cursor_.createList(*create);
            if (tableList)
                lists_[p.ls][p.ilvl].list = made;
            else
                list_ = made;
        }
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            const qsizetype start = runs_[i].start;
            const qsizetype end = i + 1 < runs_.size() ? runs_[i + 1].start : para_.size();
            cursor_.insertText(QString::fromRawData(para_.constData() + start, end - start),
                               charFormat(runs_[i].state));
        }
        para_.resize(0);
        runs_.clear();
        hasContent_ = false;
        listTextSeen_ = false;
        marker_.clear();
    }

    QTextDocument& doc_;
    QTextCursor cursor_;
    const RtfTables* tables_ = nullptr;
    std::vector<State> stack_;
    State cur_;
    std::size_t pnParent_ = kNone;
    struct Run {
        qsizetype start;  // in para_
        CharState state;
    };
    QString para_;  // the text of the paragraph being read
    std::vector<Run> runs_;
    bool hasContent_ = false;
    bool firstBlockUsed_ = false;
    bool listTextSeen_ = false;
    QString marker_;
    QTextList* list_ = nullptr;                                         // the legacy list being continued
    std::unordered_map<int, std::array<LevelRun, kListLevels>> lists_;  // by \ls
};

void setPlainText(QTextDocument& doc, QString text) {
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    text.replace(u'\r', u'\n');
    doc.setPlainText(text);
}

}  // namespace

RtfReadResult ReadRtf(QByteArrayView data, QTextDocument& doc) {
    if (!IsRtf(data)) {
        setPlainText(doc, QString::fromUtf8(data));
        return {false, true};
    }
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);  // a load is not an edit, and the undo stack would double the memory
    doc.clear();
    DocumentBuilder builder(doc);
    RtfParser<DocumentBuilder> parser(data, builder);
    builder.setTables(&parser.tables());
    parser.run();
    builder.finish();
    doc.setUndoRedoEnabled(undo);
    return {true, parser.closed() && !parser.depthExceeded()};
}

RtfReadResult ReadRtf(const QString& text, QTextDocument& doc) {
    if (!IsRtf(text)) {
        setPlainText(doc, text);
        return {false, true};
    }
    return ReadRtf(QByteArrayView(text.toUtf8()), doc);
}

}  // namespace rtf
