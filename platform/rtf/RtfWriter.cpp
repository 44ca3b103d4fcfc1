#include "platform/rtf/RtfWriter.h"

#include "platform/rtf/RtfCodePages.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <cmath>

namespace rtf {
namespace {

constexpr double kTwipsPerPixel = 15.0;
constexpr int kBulletHangTwips = 300;

void appendInt(QByteArray& out, long long v) { out.append(QByteArray::number(v)); }

void appendEscaped(QByteArray& out, QStringView text) {
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\' || c == '{' || c == '}') out.append('\\');
            out.append(static_cast<char>(c));
        } else if (c == u'\t') {
            out.append("\\tab ");
        } else if (c == QChar::LineSeparator || c == u'\n' || c == u'\r') {
            out.append("\\line ");
        } else if (c == QChar::ParagraphSeparator) {
            out.append("\\par ");
        } else if (c < 0x20 || c == 0x7F || c == QChar::ObjectReplacementCharacter) {
            // control characters and embedded objects have no text to keep
        } else {
            out.append("\\u");
            appendInt(out, c > 0x7FFF ? static_cast<int>(c) - 0x10000 : static_cast<int>(c));
            const int b = QChar::isSurrogate(c) ? -1 : EncodeCp1252(c);
            if (b >= 0x80) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\'");
                out.append(hex[b >> 4]);
                out.append(hex[b & 15]);
            } else {
                out.append('?');
            }
        }
    }
}

struct RunFormat {
    int font = 0;
    int halfPoints = 24;
    int color = 0;
    bool bold = false, italic = false, underline = false, strike = false;
};

class Writer {
public:
    explicit Writer(const QTextDocument& doc) : doc_(doc) {}

    QByteArray write() {
        fontIndex(doc_.defaultFont().family());  // f0, the \deff font
        colors_.append(QColor());                // entry 0: the automatic colour
        QByteArray body;
        body.reserve(doc_.characterCount() + 1024);
        for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) writeBlock(body, block);

        QByteArray out;
        out.reserve(body.size() + 512);
        out.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl");
        for (int i = 0; i < fonts_.size(); ++i) {
            out.append("{\\f");
            appendInt(out, i);
            out.append(i == symbolFont_ ? "\\fnil\\fcharset2 " : "\\fnil\\fcharset0 ");
            QString name = fonts_[i];
            name.remove(u';');  // the name's terminator in the table
            appendEscaped(out, name);
            out.append(";}");
        }
        out.append("}\r\n");
        if (colors_.size() > 1) {
            out.append("{\\colortbl ;");
            for (int i = 1; i < colors_.size(); ++i) {
                out.append("\\red");
                appendInt(out, colors_[i].red());
                out.append("\\green");
                appendInt(out, colors_[i].green());
                out.append("\\blue");
                appendInt(out, colors_[i].blue());
                out.append(';');
            }
            out.append("}\r\n");
        }
        out.append(body);
        out.append("}\r\n");
        return out;
    }

private:
    int fontIndex(const QString& family) {
        const auto it = fontIndex_.constFind(family);
        if (it != fontIndex_.constEnd()) return *it;
        fonts_.append(family);
        fontIndex_.insert(family, fonts_.size() - 1);
        return fonts_.size() - 1;
    }

    int colorIndex(const QColor& color) {
        const QRgb rgb = color.rgb();
        const auto it = colorIndex_.constFind(rgb);
        if (it != colorIndex_.constEnd()) return *it;
        colors_.append(QColor::fromRgb(rgb));
        colorIndex_.insert(rgb, colors_.size() - 1);
        return colors_.size() - 1;
    }

    RunFormat runFormat(const QTextCharFormat& f) {
        RunFormat r;
        const QStringList families = f.fontFamilies().toStringList();
        r.font = fontIndex(families.isEmpty() || families.front().isEmpty() ? doc_.defaultFont().family()
                                                                            : families.front());
        double points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : 0;
        if (points <= 0) points = doc_.defaultFont().pointSizeF();
        if (points <= 0) points = 12;
        r.halfPoints = qBound(2, static_cast<int>(std::lround(points * 2)), 3276);
        r.bold = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::DemiBold
                                                        : doc_.defaultFont().bold();
        r.italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : doc_.defaultFont().italic();
        r.underline =
            f.hasProperty(QTextFormat::TextUnderlineStyle) || f.hasProperty(QTextFormat::FontUnderline)
                ? f.fontUnderline()
                : doc_.defaultFont().underline();
        r.strike =
            f.hasProperty(QTextFormat::FontStrikeOut) ? f.fontStrikeOut() : doc_.defaultFont().strikeOut();
        const QBrush fg = f.foreground();
        r.color = fg.style() == Qt::NoBrush ? 0 : colorIndex(fg.color());
        return r;
    }

    // Control words for what changed; the delimiting blank comes once at the end.
    void writeChanges(QByteArray& out, const RunFormat& r) {
        const qsizetype start = out.size();
        auto toggle = [&](bool now, bool& was, const char* on, const char* off) {
            if (now != was) out.append(now ? on : off);
            was = now;
        };
        if (r.font != cur_.font) {
            out.append("\\f");
            appendInt(out, r.font);
            cur_.font = r.font;
        }
        if (r.halfPoints != cur_.halfPoints) {
            out.append("\\fs");
            appendInt(out, r.halfPoints);
            cur_.halfPoints = r.halfPoints;
        }
        if (r.color != cur_.color) {
            out.append("\\cf");
            appendInt(out, r.color);
            cur_.color = r.color;
        }
        toggle(r.bold, cur_.bold, "\\b", "\\b0");
        toggle(r.italic, cur_.italic, "\\i", "\\i0");
        toggle(r.underline, cur_.underline, "\\ul", "\\ulnone");
        toggle(r.strike, cur_.strike, "\\strike", "\\strike0");
        if (out.size() != start) out.append(' ');
    }

    void writeBlock(QByteArray& out, const QTextBlock& block) {
        const QTextBlockFormat bf = block.blockFormat();
        QTextList* list = block.textList();
        out.append("\\pard");
        double left = bf.leftMargin() + bf.indent() * doc_.indentWidth();
        if (list) {
            left += list->format().indent() * doc_.indentWidth();
            writeListMarker(out, list, block);
        }
        const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignRight)
            out.append("\\qr");
        else if (align & Qt::AlignHCenter)
            out.append("\\qc");
        else if (align & Qt::AlignJustify)
            out.append("\\qj");
        const long long li = std::llround(left * kTwipsPerPixel);
        const long long ri = std::llround(bf.rightMargin() * kTwipsPerPixel);
        const long long fi = list ? -kBulletHangTwips : std::llround(bf.textIndent() * kTwipsPerPixel);
        if (li != 0) {
            out.append("\\li");
            appendInt(out, li);
        }
        if (ri != 0) {
            out.append("\\ri");
            appendInt(out, ri);
        }
        if (fi != 0) {
            out.append("\\fi");
            appendInt(out, fi);
        }
        out.append(' ');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            writeChanges(out, runFormat(fragment.charFormat()));
            appendEscaped(out, fragment.text());
        }
        out.append("\\par\r\n");
    }

    void writeListMarker(QByteArray& out, QTextList* list, const QTextBlock& block) {
        const QTextListFormat::Style style = list->format().style();
        const char* level = nullptr;
        switch (style) {
            case QTextListFormat::ListDecimal:
                level = "\\pnlvlbody\\pndec";
                break;
            case QTextListFormat::ListLowerAlpha:
                level = "\\pnlvlbody\\pnlcltr";
                break;
            case QTextListFormat::ListUpperAlpha:
                level = "\\pnlvlbody\\pnucltr";
                break;
            case QTextListFormat::ListLowerRoman:
                level = "\\pnlvlbody\\pnlcrm";
                break;
            case QTextListFormat::ListUpperRoman:
                level = "\\pnlvlbody\\pnucrm";
                break;
            default:
                break;
        }
        if (!level) {
            if (symbolFont_ < 0) symbolFont_ = fontIndex(QStringLiteral("Symbol"));
            const QByteArray f = QByteArray::number(symbolFont_);
            out.append("{\\pntext\\f" + f + "\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + f +
                       "\\pnindent0{\\pntxtb\\'b7}}");
            return;
        }
        out.append("{\\pntext ");
        appendEscaped(out, list->itemText(block));
        out.append("\\tab}{\\*\\pn");
        out.append(level);
        out.append("\\pnindent0\\pnstart1{\\pntxta .}}");
    }

    const QTextDocument& doc_;
    QStringList fonts_;
    QHash<QString, int> fontIndex_;
    QList<QColor> colors_;
    QHash<QRgb, int> colorIndex_;
    int symbolFont_ = -1;
    RunFormat cur_;  // RTF's state at the start of the body
};

}  // namespace

QByteArray WriteRtf(const QTextDocument& doc) { return Writer(doc).write(); }

QByteArray EscapeRtfText(QStringView text) {
    QByteArray out;
    appendEscaped(out, text);
    return out;
}

}  // namespace rtf
