#include "controls/texteditor/SelectionFormat.h"

#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include <cmath>

namespace vetext {

namespace {

constexpr double kTwipsPerPixel = 15.0;
// The largest font size a box takes, in points.
constexpr double kMaxPointSize = 1638.0;

// The value all entries agree on, or mixed.
template <typename T>
class Agreement {
public:
    void add(const T& v) {
        if (mixed_) return;
        if (!value_)
            value_ = v;
        else if (!(*value_ == v))
            mixed_ = true;
    }
    bool seen() const { return value_.has_value(); }
    std::optional<T> value() const { return mixed_ ? std::nullopt : value_; }

private:
    std::optional<T> value_;
    bool mixed_ = false;
};

Tri TriOf(const Agreement<bool>& a) {
    const std::optional<bool> v = a.value();
    return !v ? Tri::Mixed : (*v ? Tri::On : Tri::Off);
}

struct CharAgreement {
    Agreement<bool> bold, italic, underline;
    Agreement<QString> family;
    Agreement<double> size;

    // What the format shows: its own properties, else the document's default font.
    void add(const QTextCharFormat& f, const QFont& base) {
        bold.add(f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::DemiBold : base.bold());
        italic.add(f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : base.italic());
        underline.add(f.hasProperty(QTextFormat::TextUnderlineStyle) ||
                              f.hasProperty(QTextFormat::FontUnderline)
                          ? f.fontUnderline()
                          : base.underline());
        const QStringList families = f.fontFamilies().toStringList();
        family.add(families.isEmpty() || families.front().isEmpty() ? base.family() : families.front());
        size.add(f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : base.pointSizeF());
    }
};

int AlignmentOf(const QTextBlockFormat& f) {
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight) return kAlignRight;
    if (a & Qt::AlignHCenter) return kAlignCenter;
    return kAlignLeft;
}

// Every paragraph from the one holding the selection's start to the one holding its end.
// A cursor that is being replaced along with its text counts as standing at the start.
template <typename Fn>
void ForEachSelectedBlock(const QTextDocument& doc, const QTextCursor& c, Fn&& fn) {
    const QTextBlock last = doc.findBlock(qMax(0, c.selectionEnd()));
    for (QTextBlock b = doc.findBlock(qMax(0, c.selectionStart())); b.isValid(); b = b.next()) {
        fn(b);
        if (b == last) break;
    }
}

}  // namespace

SelectionFormat ReadSelectionFormat(const QTextEdit& box) {
    const QTextCursor c = box.textCursor();
    const QFont base = box.document()->defaultFont();
    CharAgreement chars;
    if (c.hasSelection()) {
        const int start = c.selectionStart();
        const int end = c.selectionEnd();
        ForEachSelectedBlock(*box.document(), c, [&](const QTextBlock& b) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.position() >= end) break;
                if (f.position() + f.length() <= start) continue;
                chars.add(f.charFormat(), base);
            }
        });
    }
    // A selection of paragraph ends only, or none: the format at the insertion point.
    if (!chars.bold.seen()) chars.add(box.currentCharFormat(), base);

    Agreement<int> alignment, indent;
    Agreement<bool> bullets;
    ForEachSelectedBlock(*box.document(), c, [&](const QTextBlock& b) {
        const QTextBlockFormat f = b.blockFormat();
        alignment.add(AlignmentOf(f));
        indent.add(int(std::lround(f.leftMargin() * kTwipsPerPixel)));
        bullets.add(b.textList() != nullptr);
    });

    SelectionFormat out;
    out.bold = TriOf(chars.bold);
    out.italic = TriOf(chars.italic);
    out.underline = TriOf(chars.underline);
    out.bullets = TriOf(bullets);
    out.alignment = alignment.value();
    out.leftIndent = indent.value();
    out.fontName = chars.family.value();
    out.fontSize = chars.size.value();
    return out;
}

void SetBold(QTextEdit& box, bool on) {
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    box.mergeCurrentCharFormat(f);
}

void SetItalic(QTextEdit& box, bool on) {
    QTextCharFormat f;
    f.setFontItalic(on);
    box.mergeCurrentCharFormat(f);
}

void SetUnderline(QTextEdit& box, bool on) {
    QTextCharFormat f;
    f.setFontUnderline(on);
    box.mergeCurrentCharFormat(f);
}

void SetFontName(QTextEdit& box, const QString& name) {
    QTextCharFormat f;
    f.setFontFamilies({name});
    box.mergeCurrentCharFormat(f);
}

bool SetFontSize(QTextEdit& box, const QString& text) {
    bool ok = false;
    double points = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok) points = text.trimmed().toDouble(&ok);
    if (!ok || !(points > 0) || points > kMaxPointSize) return false;
    QTextCharFormat f;
    f.setFontPointSize(points);
    box.mergeCurrentCharFormat(f);
    return true;
}

void SetAlignment(QTextEdit& box, int alignment) {
    QTextBlockFormat f;
    f.setAlignment(alignment == kAlignRight    ? Qt::AlignRight
                   : alignment == kAlignCenter ? Qt::AlignHCenter
                                               : Qt::AlignLeft);
    box.textCursor().mergeBlockFormat(f);
}

void SetLeftIndent(QTextEdit& box, int twips) {
    QTextBlockFormat f;
    f.setLeftMargin(twips / kTwipsPerPixel);
    box.textCursor().mergeBlockFormat(f);
}

void SetBullets(QTextEdit& box, bool on) {
    QTextCursor c = box.textCursor();
    c.beginEditBlock();
    if (on) {
        QTextListFormat list;
        list.setStyle(QTextListFormat::ListDisc);
        list.setIndent(1);
        c.createList(list);
    } else {
        QTextCursor each(box.document());
        ForEachSelectedBlock(*box.document(), c, [&](const QTextBlock& b) {
            if (!b.textList()) return;
            // Out of the list without taking its indent along, as QTextList::remove would.
            QTextBlockFormat f = b.blockFormat();
            f.setObjectIndex(-1);
            each.setPosition(b.position());
            each.setBlockFormat(f);
        });
    }
    c.endEditBlock();
}

}  // namespace vetext
