#include "platform/rtf/RtfReader.h"

#include "platform/rtf/RtfParser.h"

#include <QCryptographicHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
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
constexpr double kCellPadding = 108 / kTwipsPerPixel;  // a word processor's usual gap beside cell text

struct CharState {
    int font = -1;  // -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    int color = 0;
    int background = 0;  // \chcbpat, \highlight: 0 none
    bool bold = false, italic = false, underline = false, strike = false;
    std::int8_t vertical = 0;  // 1 superscript, -1 subscript
    std::int8_t caps = 0;      // 1 small capitals, 2 all capitals
    bool rtl = false;
    QString href;  // the target of the link it lies in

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
    int sb = 0, sa = 0, sl = 0;  // twips
    bool slMult = false;
    int style = 0;     // \s
    int outline = -1;  // \outlinelevel
    int background = 0;
    int tabs = -1;  // the paragraph's tab stops in the builder's tab lists; -1: none
    QTextOption::TabType tabType = QTextOption::LeftTab;  // of the next \tx
    QChar tabDelimiter;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    bool pageBreakBefore = false;
    bool inTable = false;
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

// The bullet a list level draws: the glyph of its level text, in Unicode, in
// the symbol fonts' private range, or a letter of a symbol font.
QTextListFormat::Style bulletStyle(QStringView text, const QString& font) {
    if (text.size() < 2) return QTextListFormat::ListDisc;
    char16_t c = text[1].unicode();
    if (c >= 0xF000 && c <= 0xF0FF) c -= 0xF000;
    if (font.startsWith(QLatin1StringView("Wingdings"), Qt::CaseInsensitive)) {
        switch (c) {
            case u'n':  // black square
            case u'o':  // white square
            case u'p':
            case u'q':  // shadowed squares
            case u'r':
            case 0xA7:  // small square
            case 0xA8:
                return QTextListFormat::ListSquare;
            case u'm':  // shadowed white circle
            case 0xA1:  // white circle
                return QTextListFormat::ListCircle;
            default:
                return QTextListFormat::ListDisc;
        }
    }
    switch (c) {
        case u'o':
        case 0x25E6:  // white bullet
        case 0x25CB:  // white circle
        case 0x25EF:  // large circle
        case 0x2218:  // ring operator
        case 0x26AC:  // medium small white circle
        case 0x274D:  // shadowed white circle
            return QTextListFormat::ListCircle;
        case 0xA7:    // Wingdings' small square, read without its font
        case 0x25A0:  // black square
        case 0x25A1:  // white square
        case 0x25AA:  // black small square
        case 0x25AB:  // white small square
        case 0x25FB:  // white medium square
        case 0x25FC:  // black medium square
        case 0x25FD:  // white medium small square
        case 0x25FE:  // black medium small square
        case 0x2751:  // lower right shadowed white square
        case 0x2752:  // upper right shadowed white square
            return QTextListFormat::ListSquare;
        default:
            return QTextListFormat::ListDisc;
    }
}

// The list format of a level of the list table: style, start, and the text around
// the number where it is not Qt's default ".".
QTextListFormat levelFormat(const ListLevel& level, int indent, const RtfTables& tables) {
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
            f.setStyle(
                bulletStyle(level.text, tables.font(level.font) ? tables.font(level.font)->name : QString()));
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
    explicit DocumentBuilder(QTextDocument& doc)
        : doc_(doc), cursor_(&doc), strategy_(doc.defaultFont().styleStrategy()) {
        stack_.reserve(64);
        open_.text.reserve(1024);
        // One edit for the whole load: the cursor then skips its per-insert layout.
        cursor_.beginEditBlock();
    }

    void setTables(const RtfTables* tables) { tables_ = tables; }

    bool full() const { return false; }

    void text(const char* p, qsizetype n) {
        startRun();
        open_.text.append(QLatin1StringView(p, n));
    }

    void character(char16_t c) {
        startRun();
        open_.text.append(QChar(c));
    }

    void lineBreak() { character(QChar::LineSeparator); }

    void paragraph() {
        if (!cur_.para.inTable && cells_.empty() && cellParagraphs_.empty()) {
            // The common case, inserted from the buffers as they are.
            closeTable();
            open_.para = cur_.para;
            insertParagraph(open_);
            clearOpen();
            return;
        }
        Paragraph p = take();
        if (p.para.inTable) {
            cellParagraphs_.push_back(std::move(p));
            return;
        }
        if (!cells_.empty() || !cellParagraphs_.empty()) abandonRow(p);
        closeTable();
        insertParagraph(p);
    }

    void pageBreak() {
        paragraph();
        pageBreakNext_ = true;
    }

    void cell() {
        cellParagraphs_.push_back(take());
        cells_.push_back(std::move(cellParagraphs_));
        cellParagraphs_.clear();
    }

    // A row is a table row when it is made of cells alone; anything else, as the
    // plain text has it, is text: cells end in tabs and the row ends a paragraph.
    void row() {
        if (hasContent_ || !cellParagraphs_.empty() || cells_.empty()) {
            Paragraph p = take();
            abandonRow(p);
            closeTable();
            insertParagraph(p);
            return;
        }
        insertRow();
        cells_.clear();
        rowCellX_.clear();
        rowCellBackground_.clear();
    }

    void hyperlink(const QString& target) {
        // The instruction's group is closing: its result, a later group of the
        // field, takes the link from the field's state.
        if (!stack_.empty()) stack_.back().ch.href = target;
    }

    void picture(const Picture& p) {
        QTextImageFormat f;
        // Named by its content, so pictures pasted from another document meet no
        // other picture of the same name; the suffix tells the writer its format.
        const QString name =
            QStringLiteral("rtfimage:%1.%2")
                .arg(QString::fromLatin1(QCryptographicHash::hash(p.data, QCryptographicHash::Sha1).toHex()),
                     p.format == Picture::Format::Jpeg ? QStringLiteral("jpg") : QStringLiteral("png"));
        if (!doc_.resource(QTextDocument::ImageResource, QUrl(name)).isValid())
            doc_.addResource(QTextDocument::ImageResource, QUrl(name), p.data);
        f.setName(name);
        auto size = [](int goal, int pixels, int scale) -> double {
            const double s = scale > 0 && scale <= 10000 ? scale / 100.0 : 1.0;
            if (goal > 0 && goal <= kMaxTwips) return goal / kTwipsPerPixel * s;
            if (pixels > 0 && pixels <= kMaxTwips) return pixels * s;
            return 0;
        };
        const double w = size(p.goalWidth, p.width, p.scaleX), h = size(p.goalHeight, p.height, p.scaleY);
        if (w > 0) f.setWidth(w);
        if (h > 0) f.setHeight(h);
        hasContent_ = true;
        open_.runs.push_back({open_.text.size(), cur_.ch, static_cast<int>(images_.size())});
        images_.push_back(f);
        open_.text.append(QChar::ObjectReplacementCharacter);
    }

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
            case Kw::Super:
                ch.vertical = on ? 1 : 0;
                break;
            case Kw::Sub:
                ch.vertical = on ? -1 : 0;
                break;
            case Kw::NoSuperSub:
                ch.vertical = 0;
                break;
            case Kw::Up:  // a raised or lowered run: Qt's nearest is a superscript or subscript
                ch.vertical = t.hasParam && t.param == 0 ? 0 : 1;
                break;
            case Kw::Dn:
                ch.vertical = t.hasParam && t.param == 0 ? 0 : -1;
                break;
            case Kw::Caps:
                ch.caps = on ? 2 : 0;
                break;
            case Kw::SmallCaps:
                ch.caps = on ? 1 : 0;
                break;
            case Kw::ChCbPat:
            case Kw::Highlight:
                ch.background = t.param;
                break;
            case Kw::RtlCh:
                ch.rtl = true;
                break;
            case Kw::LtrCh:
                ch.rtl = false;
                break;
            case Kw::Plain: {
                QString href = std::move(ch.href);  // a link is no format: it lasts to the field's end
                ch = CharState{};
                ch.href = std::move(href);
                break;
            }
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
            case Kw::Sb:
                para.sb = qBound(0, t.param, kMaxTwips);
                break;
            case Kw::Sa:
                para.sa = qBound(0, t.param, kMaxTwips);
                break;
            case Kw::Sl:
                para.sl = qBound(-kMaxTwips, t.param, kMaxTwips);
                break;
            case Kw::SlMult:
                para.slMult = on;
                break;
            case Kw::Tqr:
                para.tabType = QTextOption::RightTab;
                break;
            case Kw::Tqc:
                para.tabType = QTextOption::CenterTab;
                break;
            case Kw::Tqdec:
                para.tabType = QTextOption::DelimiterTab;
                para.tabDelimiter = u'.';
                break;
            case Kw::Tx:
                addTab(para, t.param);
                break;
            case Kw::PageBB:
                para.pageBreakBefore = on;
                break;
            case Kw::RtlPar:
                para.direction = Qt::RightToLeft;
                break;
            case Kw::LtrPar:
                para.direction = Qt::LeftToRight;
                break;
            case Kw::CbPat:
                para.background = t.param;
                break;
            case Kw::S:
                para.style = t.param;
                break;
            case Kw::OutlineLevel:
                para.outline = t.param;
                break;
            case Kw::InTbl:
                para.inTable = on;
                break;
            case Kw::Itap:
                para.inTable = t.param > 0;
                break;
            case Kw::Ls:
                para.ls = t.param;
                break;
            case Kw::Ilvl:
                para.ilvl = qBound(0, t.param, kListLevels - 1);
                break;
            // The row's definition: cells by their right edges, with their shading and borders.
            case Kw::Trowd:
                rowCellX_.clear();
                rowCellBackground_.clear();
                nextCellBackground_ = 0;
                rowBorders_ = 0;
                break;
            case Kw::ClCbPat:
                nextCellBackground_ = t.param;
                break;
            case Kw::RowBorder:
            case Kw::CellBorder:
                ++rowBorders_;
                break;
            case Kw::BorderNone:
                if (rowBorders_ > 0) --rowBorders_;
                break;
            case Kw::Cellx:
                if (rowCellX_.size() < kMaxColumns) {
                    rowCellX_.push_back(qBound(-kMaxTwips, t.param, kMaxTwips));
                    rowCellBackground_.push_back(nextCellBackground_);
                }
                nextCellBackground_ = 0;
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
        open_.listTextSeen = true;
        open_.marker = marker.toString();
    }

    // The last paragraph: a trailing \par closes it, otherwise the end does.
    void finish() {
        Paragraph p = take();
        if (!cells_.empty() || !cellParagraphs_.empty()) abandonRow(p);
        closeTable();
        if (!p.text.isEmpty() || blockFree_) insertParagraph(p);
        cursor_.endEditBlock();
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kMaxColumns = 63;  // as many as a word processor's table takes
    static constexpr std::size_t kMaxTabs = 64;
    static constexpr int kMaxTableRows = 256;

    struct LevelRun {
        QTextList* list = nullptr;
        bool noRestart = false;
    };

    struct Run {
        qsizetype start;  // in the paragraph's text
        CharState state;
        int image = -1;  // a picture: its format in images_
    };

    // A paragraph as read: inserted at its end, or when its table row is complete.
    struct Paragraph {
        ParaState para;
        QString text;
        std::vector<Run> runs;
        QString marker;
        bool listTextSeen = false;
    };

    // The paragraph read so far, with the paragraph format in force at its end.
    Paragraph take() {
        Paragraph p;
        p.para = cur_.para;
        p.text = open_.text;  // the buffer keeps its room for the next paragraph
        p.runs = open_.runs;
        p.marker = open_.marker;
        p.listTextSeen = open_.listTextSeen;
        clearOpen();
        return p;
    }

    void clearOpen() {
        open_.text.resize(0);
        open_.runs.clear();
        open_.marker.clear();
        open_.listTextSeen = false;
        hasContent_ = false;
    }

    // Appends what `from` holds to `to`.
    static void append(Paragraph& to, const Paragraph& from) {
        for (const Run& r : from.runs) to.runs.push_back({r.start + to.text.size(), r.state, r.image});
        to.text += from.text;
    }

    // The cells of a row that did not end as a row become text as the plain text
    // has them: each cell's paragraphs, a tab after each cell; the last piece goes
    // on in `next`.
    void abandonRow(Paragraph& next) {
        std::optional<Paragraph> carry;
        auto put = [&](Paragraph& p, bool ended) {
            if (carry) {
                append(*carry, p);
                carry->para = p.para;
            } else {
                carry = std::move(p);
            }
            if (ended) {
                closeTable();
                insertParagraph(*carry);
                carry.reset();
            }
        };
        for (std::vector<Paragraph>& cell : cells_) {
            for (std::size_t i = 0; i < cell.size(); ++i) put(cell[i], i + 1 < cell.size());
            Paragraph& last = *carry;
            last.runs.push_back({last.text.size(), last.runs.empty() ? cur_.ch : last.runs.back().state});
            last.text.append(u'\t');
        }
        for (Paragraph& p : cellParagraphs_) put(p, true);
        cells_.clear();
        cellParagraphs_.clear();
        if (carry) {
            append(*carry, next);
            carry->para = next.para;
            next = std::move(*carry);
        }
    }

    void addTab(ParaState& para, int twips) {
        QList<QTextOption::Tab> tabs = para.tabs >= 0 ? tabLists_[para.tabs] : QList<QTextOption::Tab>();
        if (static_cast<std::size_t>(tabs.size()) < kMaxTabs && twips >= 0 && twips <= kMaxTwips) {
            tabs.append(QTextOption::Tab(twips / kTwipsPerPixel, para.tabType, para.tabDelimiter));
            para.tabs = static_cast<int>(tabLists_.size());
            tabLists_.push_back(std::move(tabs));
        }
        para.tabType = QTextOption::LeftTab;
        para.tabDelimiter = QChar();
    }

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
        if (!open_.runs.empty() && open_.runs.back().image < 0 && open_.runs.back().state == cur_.ch) return;
        open_.runs.push_back({open_.text.size(), cur_.ch});
    }

    std::optional<QColor> colorOf(int n) const {
        const ColorEntry* c = tables_ ? tables_->color(n) : nullptr;
        if (!c || c->automatic) return std::nullopt;
        return QColor(c->red, c->green, c->blue);
    }

    QTextCharFormat charFormat(const CharState& s) const {
        QTextCharFormat f;
        const FontEntry* font = tables_ ? tables_->font(s.font < 0 ? tables_->defaultFont : s.font) : nullptr;
        if (font && !font->name.isEmpty()) {
            f.setFontFamilies(font->alt.isEmpty() ? QStringList{font->name}
                                                  : QStringList{font->name, font->alt});
            // A style hint comes with a style strategy: the document's, so what its default font
            // asks for (no shaping where none is needed, say) holds for these runs too.
            if (const QFont::StyleHint hint = styleHint(font->family); hint != QFont::AnyStyle)
                f.setFontStyleHint(hint, strategy_);
            if (font->pitch != 0) f.setFontFixedPitch(font->pitch == 1);
        }
        f.setFontPointSize(s.halfPoints / 2.0);
        if (s.bold) f.setFontWeight(QFont::Bold);
        if (s.italic) f.setFontItalic(true);
        if (s.underline) f.setFontUnderline(true);
        if (s.strike) f.setFontStrikeOut(true);
        if (s.vertical)
            f.setVerticalAlignment(s.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                  : QTextCharFormat::AlignSubScript);
        if (s.caps) f.setFontCapitalization(s.caps == 1 ? QFont::SmallCaps : QFont::AllUppercase);
        if (s.rtl) f.setLayoutDirection(Qt::RightToLeft);
        if (const auto c = colorOf(s.color)) f.setForeground(*c);
        if (s.background > 0)
            if (const auto c = colorOf(s.background)) f.setBackground(*c);
        if (!s.href.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(s.href);
        }
        return f;
    }

    static QFont::StyleHint styleHint(FontFamily family) {
        switch (family) {
            case FontFamily::Roman:
                return QFont::Serif;
            case FontFamily::Swiss:
                return QFont::SansSerif;
            case FontFamily::Modern:
                return QFont::TypeWriter;
            case FontFamily::Script:
                return QFont::Cursive;
            case FontFamily::Decor:
                return QFont::Decorative;
            case FontFamily::Tech:
                return QFont::System;
            default:
                return QFont::AnyStyle;
        }
    }

    QTextBlockFormat blockFormat(const ParaState& p, int li, bool list, int indent) const {
        QTextBlockFormat bf;
        bf.setAlignment(p.align);
        // A negative margin would put text outside the page.
        bf.setRightMargin(qMax(0, p.ri) / kTwipsPerPixel);
        if (list) {
            // The list indents by its levels; the RTF indent holds them too.
            const double margin = li / kTwipsPerPixel - indent * doc_.indentWidth();
            bf.setLeftMargin(qMax(0.0, margin));
        } else {
            bf.setLeftMargin(qMax(0, li) / kTwipsPerPixel);
            bf.setTextIndent(p.fi / kTwipsPerPixel);
        }
        if (p.sb > 0) bf.setTopMargin(p.sb / kTwipsPerPixel);
        if (p.sa > 0) bf.setBottomMargin(p.sa / kTwipsPerPixel);
        if (p.sl != 0) {
            if (p.slMult)
                bf.setLineHeight(qAbs(p.sl) * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
            else if (p.sl > 0)
                bf.setLineHeight(p.sl / kTwipsPerPixel, QTextBlockFormat::MinimumHeight);
            else
                bf.setLineHeight(-p.sl / kTwipsPerPixel, QTextBlockFormat::FixedHeight);
        }
        if (p.tabs >= 0) bf.setTabPositions(tabLists_[p.tabs]);
        if (p.direction != Qt::LayoutDirectionAuto) bf.setLayoutDirection(p.direction);
        if (p.background > 0)
            if (const auto c = colorOf(p.background)) bf.setBackground(*c);
        int heading = p.outline >= 0 && p.outline < kListLevels ? p.outline + 1 : 0;
        if (p.outline < 0 && tables_) heading = tables_->headingLevel(p.style);
        if (heading > 0) bf.setHeadingLevel(heading);
        if (p.pageBreakBefore || pageBreakNext_) bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        return bf;
    }

    void insertParagraph(const Paragraph& paragraph) {
        const ParaState& p = paragraph.para;
        int li = p.li;
        // A list of the list table, or a legacy \pn list, or none.
        std::optional<ListLevel> level;
        if (p.ls > 0 && tables_) level = tables_->listLevel(p.ls, p.ilvl);
        if (level && !p.hasLi && level->hasLeft) li = qBound(-kMaxTwips, level->left, kMaxTwips);
        const bool tableList = level && level->format != 255;  // 255: a level without a number
        const bool legacyList = !level && (p.list != ListKind::None || p.ls > 0 || paragraph.listTextSeen);
        const int indent = tableList ? p.ilvl + 1 : 1;
        QTextBlockFormat bf = blockFormat(p, li, tableList || legacyList, indent);
        pageBreakNext_ = false;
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
            pick(run.list, levelFormat(*level, indent, *tables_), join, create);
            list_ = nullptr;
        } else if (legacyList) {
            QTextListFormat lf;
            lf.setStyle(p.list == ListKind::Styled ? p.listStyle : guessListStyle(paragraph.marker));
            lf.setIndent(1);
            if (list_ && list_->format().style() != lf.style()) list_ = nullptr;
            pick(list_, lf, join, create);
        } else {
            list_ = nullptr;
        }
        if (join) bf.setObjectIndex(join->objectIndex());  // joins the list as it is inserted
        if (blockFree_) {
            cursor_.setBlockFormat(bf);
            blockFree_ = false;
        } else {
            cursor_.insertBlock(bf, QTextCharFormat());
        }
        if (create) {
            QTextList* made = cursor_.createList(*create);
            if (tableList)
                lists_[p.ls][p.ilvl].list = made;
            else
                list_ = made;
        }
        const std::vector<Run>& runs = paragraph.runs;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const qsizetype start = runs[i].start;
            const qsizetype end = i + 1 < runs.size() ? runs[i + 1].start : paragraph.text.size();
            if (runs[i].image >= 0) {
                QTextImageFormat f = images_[runs[i].image];
                QTextCharFormat merged = charFormat(runs[i].state);
                merged.merge(f);
                cursor_.insertText(QString(QChar::ObjectReplacementCharacter), merged);
            } else {
                cursor_.insertText(QString::fromRawData(paragraph.text.constData() + start, end - start),
                                   charFormat(runs[i].state));
            }
        }
    }

    QTextTableFormat tableFormat(int borders) const {
        QTextTableFormat f;
        f.setCellPadding(kCellPadding);
        f.setCellSpacing(0);
        f.setBorderCollapse(true);
        f.setBorder(borders > 0 ? 1 : 0);
        f.setBorderBrush(QColor(Qt::black));
        f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        return f;
    }

    // A table row as read; its table is made once the table ends, when every row is known.
    struct TableRow {
        std::vector<std::vector<Paragraph>> cells;
        std::vector<int> rights;       // the cells' right edges as the row defines them, twips
        std::vector<int> backgrounds;  // \clcbpat of each cell
        int borders = 0;
    };

    // The columns of a table and the columns each row's cells span.
    struct TableGrid {
        std::vector<double> widths;           // of each column in pixels; 0: not given
        std::vector<std::vector<int>> spans;  // of each row's cells
    };

    // When every row gives its cells' right edges, rising, the columns lie between the edges of
    // all rows together and each cell spans those between its own edges: rows of more cells than
    // the first keep their widths, and a table written back has the edges it was read with.
    // Otherwise the widest row gives the columns and their widths, and a row of fewer cells ends
    // in a cell spanning the rest.
    static TableGrid gridOf(const std::vector<TableRow>& rows) {
        TableGrid grid;
        std::vector<int> edges;
        bool defined = true;
        for (const TableRow& row : rows) {
            int left = 0;
            for (std::size_t i = 0; defined && i < row.cells.size(); ++i) {
                defined = i < row.rights.size() && row.rights[i] > left;
                if (defined) edges.push_back(left = row.rights[i]);
            }
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        if (defined && !edges.empty() && edges.size() <= kMaxColumns) {
            int left = 0;
            for (int edge : edges) {
                grid.widths.push_back((edge - left) / kTwipsPerPixel);
                left = edge;
            }
            for (const TableRow& row : rows) {
                std::vector<int>& spans = grid.spans.emplace_back();
                int column = 0;
                for (std::size_t i = 0; i < row.cells.size(); ++i) {
                    const int last = static_cast<int>(
                        std::lower_bound(edges.begin(), edges.end(), row.rights[i]) - edges.begin());
                    spans.push_back(last - column + 1);
                    column = last + 1;
                }
                spans.back() += static_cast<int>(edges.size()) - column;
            }
            return grid;
        }
        const TableRow* widest = &rows.front();
        for (const TableRow& row : rows)
            if (row.cells.size() > widest->cells.size()) widest = &row;
        const std::size_t columns = widest->cells.size();
        int left = 0;
        for (std::size_t i = 0; i < columns; ++i) {
            const int right = i < widest->rights.size() ? widest->rights[i] : left;
            grid.widths.push_back(right > left ? (right - left) / kTwipsPerPixel : 0);
            left = qMax(left, right);
        }
        for (const TableRow& row : rows) {
            std::vector<int>& spans = grid.spans.emplace_back(row.cells.size(), 1);
            spans.back() += static_cast<int>(columns - row.cells.size());
        }
        return grid;
    }

    void insertRow() {
        if (cells_.size() > kMaxColumns) {  // the cells beyond the last column join it
            std::vector<Paragraph>& last = cells_[kMaxColumns - 1];
            for (std::size_t i = kMaxColumns; i < cells_.size(); ++i)
                for (Paragraph& p : cells_[i]) last.push_back(std::move(p));
            cells_.resize(kMaxColumns);
        }
        tableRows_.push_back({std::move(cells_), rowCellX_, rowCellBackground_, rowBorders_});
        cells_.clear();
        // Each row of a QTextTable costs the rows before it: a longer table goes on in a new one
        // right after it.
        if (tableRows_.size() >= static_cast<std::size_t>(kMaxTableRows)) insertTable();
    }

    // Makes the table of the rows read and leaves the cursor after it.
    void insertTable() {
        if (tableRows_.empty()) return;
        const TableGrid grid = gridOf(tableRows_);
        const int rows = static_cast<int>(tableRows_.size());
        const int columns = static_cast<int>(grid.widths.size());
        // The table ends the paragraph before it; after an empty paragraph it ends one of its
        // own, so that both stay.
        if (!blockFree_ && cursor_.block().length() <= 1)
            cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
        blockFree_ = false;
        QTextTableFormat tf = tableFormat(tableRows_.front().borders);
        QVector<QTextLength> constraints;
        for (double w : grid.widths)
            constraints.append(w > 0 ? QTextLength(QTextLength::FixedLength, w) : QTextLength());
        tf.setColumnWidthConstraints(constraints);
        QTextTable* table = cursor_.insertTable(rows, columns, tf);
        for (int r = 0; r < rows; ++r) {
            int column = 0;
            for (int span : grid.spans[r]) {
                if (span > 1) table->mergeCells(r, column, 1, span);
                column += span;
            }
        }
        for (int r = 0; r < rows; ++r) {
            TableRow& row = tableRows_[r];
            int column = 0;
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                QTextTableCell cell = table->cellAt(r, column);
                column += grid.spans[r][c];
                const int background = c < row.backgrounds.size() ? row.backgrounds[c] : 0;
                if (background > 0) {
                    if (const auto color = colorOf(background)) {
                        QTextTableCellFormat cf = cell.format().toTableCellFormat();
                        cf.setBackground(*color);
                        cell.setFormat(cf);
                    }
                }
                cursor_ = cell.firstCursorPosition();
                blockFree_ = true;
                for (const Paragraph& p : row.cells[c]) insertParagraph(p);
            }
        }
        tableRows_.clear();
        cursor_.setPosition(table->lastPosition() + 1);
        blockFree_ = true;
    }

    // Text after a table goes into the block that follows it.
    void closeTable() {
        if (tableRows_.empty()) return;
        insertTable();
        list_ = nullptr;
    }

    QTextDocument& doc_;
    QTextCursor cursor_;
    QFont::StyleStrategy strategy_;  // the default font's, for the runs that carry a style hint
    const RtfTables* tables_ = nullptr;
    std::vector<State> stack_;
    State cur_;
    std::size_t pnParent_ = kNone;
    Paragraph open_;  // the paragraph being read
    bool hasContent_ = false;
    bool blockFree_ = true;  // the cursor's block is empty and takes the next paragraph
    bool pageBreakNext_ = false;
    QTextList* list_ = nullptr;                                         // the legacy list being continued
    std::unordered_map<int, std::array<LevelRun, kListLevels>> lists_;  // by \ls
    std::vector<QList<QTextOption::Tab>> tabLists_;
    std::vector<QTextImageFormat> images_;
    // the table being read: its rows so far, the row's cells so far, and the row's definition
    std::vector<TableRow> tableRows_;
    std::vector<std::vector<Paragraph>> cells_;
    std::vector<Paragraph> cellParagraphs_;  // of the cell not yet ended
    std::vector<int> rowCellX_;
    std::vector<int> rowCellBackground_;
    int nextCellBackground_ = 0;
    int rowBorders_ = 0;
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
    return {true, parser.closed() && !parser.depthExceeded() && !parser.trailing(), !parser.lost()};
}

RtfReadResult ReadRtf(const QString& text, QTextDocument& doc) {
    if (!IsRtf(text)) {
        setPlainText(doc, text);
        return {false, true};
    }
    return ReadRtf(QByteArrayView(text.toUtf8()), doc);
}

}  // namespace rtf
