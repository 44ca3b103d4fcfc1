#include "platform/rtf/RtfReader.h"

#include "platform/rtf/RtfParser.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <vector>

namespace rtf {
namespace {

constexpr double kTwipsPerPixel = 15.0;
constexpr int kMaxTwips = 31680;        // 22 inches, larger than any page
constexpr int kMaxHalfPoints = 3276;    // 1638 points, the largest font size
constexpr int kDefaultHalfPoints = 24;  // RTF's default of 12 points
// Each item added to a QTextList revisits all its items, so a long list costs the
// square of its length; a longer run of items continues in a new list of the
// same style (only numbering would start again).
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
    ListKind list = ListKind::None;
    QTextListFormat::Style listStyle = QTextListFormat::ListDisc;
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
                break;
            case Kw::Ri:
                para.ri = qBound(-kMaxTwips, t.param, kMaxTwips);
                break;
            case Kw::Fi:
                para.fi = qBound(-kMaxTwips, t.param, kMaxTwips);
                break;
            case Kw::Ls:
                if (t.param > 0 && para.list == ListKind::None) para.list = ListKind::Guess;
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
        const bool isList = p.list != ListKind::None || listTextSeen_;
        QTextBlockFormat bf;
        bf.setAlignment(p.align);
        // A negative margin would put text outside the page.
        bf.setRightMargin(qMax(0, p.ri) / kTwipsPerPixel);
        if (isList) {
            // The list indents by one level; the RTF indent holds that level too.
            const double margin = p.li / kTwipsPerPixel - doc_.indentWidth();
            bf.setLeftMargin(qMax(0.0, margin));
        } else {
            bf.setLeftMargin(qMax(0, p.li) / kTwipsPerPixel);
            bf.setTextIndent(p.fi / kTwipsPerPixel);
        }
        bool newList = false;
        QTextListFormat::Style style = QTextListFormat::ListDisc;
        if (isList) {
            style = p.list == ListKind::Styled ? p.listStyle : guessListStyle(marker_);
            if (list_ && listStyle_ == style && list_->count() < kMaxListItems) {
                bf.setObjectIndex(list_->objectIndex());  // joins the list as it is inserted
            } else {
                newList = true;
            }
        }
        if (firstBlockUsed_) {
            cursor_.insertBlock(bf, QTextCharFormat());
        } else {
            cursor_.setBlockFormat(bf);
            firstBlockUsed_ = true;
        }
        if (newList) {
            QTextListFormat lf;
            lf.setStyle(style);
            lf.setIndent(1);
            list_ = cursor_.createList(lf);
            listStyle_ = style;
        } else if (!isList) {
            list_ = nullptr;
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
    QTextList* list_ = nullptr;
    QTextListFormat::Style listStyle_ = QTextListFormat::ListDisc;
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
