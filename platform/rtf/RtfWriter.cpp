/*
 * Turns a QTextDocument into RTF bytes in two passes over different data. The document's frames
 * are walked first and the text goes into a separate body buffer; on the way, fonts, colours,
 * heading levels and lists are collected and the body refers to them by number. Then the header
 * tables are written from what was collected and the body is put behind them, since RTF wants its
 * tables ahead of the text that uses them. Character formatting goes out as differences from a
 * running state that must match what a reader holds at the same point, so text has to be written
 * strictly in document order.
 */
#include "platform/rtf/RtfWriter.h"

#include "platform/rtf/RtfCodePages.h"
#include "platform/rtf/RtfReader.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <array>
#include <bitset>
#include <cmath>
#include <optional>
#include <vector>

namespace rtf {
namespace {

// There are 1440 twips to an inch, so this takes a pixel as 1/96 inch. The reader converts indents
// by the same factor, which lets them come back unchanged.
constexpr double kTwipsPerPixel = 15.0;
// Equals 20 pixels. It is used both for the list paragraph's own \fi and for the level in the list
// table, and the two have to agree or the number stands differently depending on which one a
// reader follows.
constexpr int kBulletHangTwips = 300;
// RTF lists have nine levels, \ilvl 0 to 8. Heading levels 1 to 9 are bounded by it as well.
constexpr int kListLevels = 9;
constexpr double kDefaultTableWidthTwips = 9360;  // a letter page's width inside one-inch margins

void appendInt(QByteArray& out, long long v) { out.append(QByteArray::number(v)); }

// Writes the low eight bits of b as \'hh. Values above 255 would lose their high bits, so callers
// keep lengths and positions within a byte.
void appendHexByte(QByteArray& out, int b) {
    static const char hex[] = "0123456789abcdef";
    out.append("\\'");
    out.append(hex[(b >> 4) & 15]);
    out.append(hex[b & 15]);
}

void appendEscaped(QByteArray& out, QStringView text) {
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\' || c == '{' || c == '}') out.append('\\');
            out.append(static_cast<char>(c));
        } else if (c == u'\t') {
            // The blank belongs to the control word and is swallowed by the reader. Without it a
            // following "le" would turn \tab into \table.
            out.append("\\tab ");
        } else if (c == QChar::LineSeparator || c == u'\n' || c == u'\r') {
            out.append("\\line ");
        } else if (c == QChar::ParagraphSeparator) {
            out.append("\\par ");
        } else if (c < 0x20 || c == 0x7F || c == QChar::ObjectReplacementCharacter) {
            // control characters and embedded objects have no text to keep
        } else if (c == 0xA0) {
            // \~ and \_ are control symbols, which end by themselves; a blank after them would
            // show up as text.
            out.append("\\~");
        } else if (c == 0x2011) {
            out.append("\\_");
        } else {
            out.append("\\u");
            appendInt(out, c > 0x7FFF ? static_cast<int>(c) - 0x10000 : static_cast<int>(c));
            // The fallback is escaped even as "?": a reader that takes a bare "?" for
            // text skips the character after it instead.
            const int b = QChar::isSurrogate(c) ? -1 : EncodeCp1252(c);
            appendHexByte(out, b >= 0x80 ? b : '?');
        }
    }
}

bool isBullet(QTextListFormat::Style style) {
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
           style == QTextListFormat::ListSquare;
}

QString bulletText(QTextListFormat::Style style) {
    switch (style) {
        case QTextListFormat::ListCircle:
            return QString(QChar(0x25E6));
        case QTextListFormat::ListSquare:
            return QString(QChar(0x25AA));
        default:
            return QString(QChar(0x2022));
    }
}

// Takes the largest part that still fits until nothing is left. The subtractive pairs stand in the
// table in descending order, so 1994 gives m, cm, xc, iv. Zero and negative numbers give an empty
// string.
QString roman(int n) {
    static const std::pair<int, const char*> parts[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"},
    };
    QString out;
    for (const auto& [value, text] : parts) {
        while (n >= value) {
            out += QLatin1StringView(text);
            n -= value;
        }
    }
    return out;
}

// How a list level numbers and where its number stands. Levels of one list in
// the table must agree on it.
struct LevelDef {
    QTextListFormat::Style style = QTextListFormat::ListDecimal;
    // The number of the first item written at this level, which is not the start of the QTextList
    // when that list is taken up again midway.
    int start = 1;
    QString prefix;
    QString suffix = QStringLiteral(".");
    // Stays false for a level without a paragraph; writeListTables then fills in a usual pattern.
    // Not part of sameAs.
    bool used = false;

    // The start is compared too: a level that restarts goes back to its \levelstartat, so a list
    // starting at another number cannot share the definition.
    bool sameAs(const LevelDef& o) const {
        return style == o.style && start == o.start && prefix == o.prefix && suffix == o.suffix;
    }

    // The label of item `n`, as Qt draws it (letters go on as "aa", "ab").
    QString label(int n) const {
        if (isBullet(style)) return bulletText(style);
        QString number;
        switch (style) {
            case QTextListFormat::ListLowerAlpha:
            case QTextListFormat::ListUpperAlpha:
                // Letters have no zero digit, hence the c - 1 in both places. For 28: 27 % 26 = 1
                // gives "b", then 27 / 26 = 1 gives "a", so "ab"; 26 gives "z" and stops.
                for (int c = n; c > 0; c = (c - 1) / 26) number.prepend(QChar(u'a' + (c - 1) % 26));
                break;
            case QTextListFormat::ListLowerRoman:
            case QTextListFormat::ListUpperRoman:
                number = n > 0 && n < 5000 ? roman(n) : QString();  // Qt's range; beyond it Qt shows "?"
                break;
            default:
                break;
        }
        // Decimal lists arrive here with an empty number, and so do letters for zero or less and
        // roman numerals outside their range, which are then shown in digits.
        if (number.isEmpty()) number = QString::number(n);
        // Upper case is applied before the prefix and suffix are added, so their letters keep
        // their case.
        if (style == QTextListFormat::ListUpperAlpha || style == QTextListFormat::ListUpperRoman)
            number = number.toUpper();
        return prefix + number + suffix;
    }
};

// The numbering words of a level: \levelnfc values of the list table.
int numberFormat(QTextListFormat::Style style) {
    switch (style) {
        case QTextListFormat::ListUpperRoman:
            return 1;
        case QTextListFormat::ListLowerRoman:
            return 2;
        case QTextListFormat::ListUpperAlpha:
            return 3;
        case QTextListFormat::ListLowerAlpha:
            return 4;
        case QTextListFormat::ListDecimal:
            return 0;
        // Bullets land here; writeListItem has already turned styles that are neither bullet nor
        // number into decimal.
        default:
            return 23;
    }
}

// The defaults are the state of an RTF reader after the header: font 0 by \deff0, 12 points,
// everything off. writeChanges relies on this, as a first run with these values gets no control
// words at all.
struct RunFormat {
    int font = 0;
    int halfPoints = 24;
    // An index into the colour table, as is background; 0 is the automatic entry.
    int color = 0;
    int background = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    int vertical = 0;  // 1 superscript, -1 subscript
    int caps = 0;      // 1 small capitals, 2 all capitals
    bool rtl = false;
};

// A font of the font table: its name, the name to use in its place, its family
// word and its pitch.
struct FontKey {
    QString name;
    QString alt;
    const char* family = "\\fnil";
    int pitch = 0;  // \fprq: 0 default, 1 fixed, 2 variable

    // Two fonts with equal keys share a table entry. The separator keeps name "A" with alternative
    // "BC" apart from "AB" with "C"; family and pitch need none between them, since one is letters
    // and the other a digit.
    QString key() const {
        return name + u'\x1f' + alt + u'\x1f' + QLatin1StringView(family) + QString::number(pitch);
    }
};

// Several hints share a word, so which of TypeWriter or Monospace was set cannot be told from the
// output.
const char* familyWord(QFont::StyleHint hint) {
    switch (hint) {
        case QFont::Serif:
            return "\\froman";
        case QFont::SansSerif:
            return "\\fswiss";
        case QFont::TypeWriter:
        case QFont::Monospace:
            return "\\fmodern";
        case QFont::Cursive:
            return "\\fscript";
        case QFont::Decorative:
        case QFont::Fantasy:
            return "\\fdecor";
        case QFont::System:
            return "\\ftech";
        default:
            return "\\fnil";
    }
}

// A picture's data as RTF names it, or none when the document does not hold it.
std::optional<std::pair<const char*, QByteArray>> pictureData(const QTextDocument& doc, const QString& name) {
    const QVariant resource = doc.resource(QTextDocument::ImageResource, QUrl(name));
    // Bytes are passed on as they are, without decoding, so a JPEG is not compressed a second
    // time. The name's ending or the JPEG start bytes FF D8 decide which word goes with them.
    if (resource.userType() == QMetaType::QByteArray) {
        const QByteArray data = resource.toByteArray();
        const bool jpeg = name.endsWith(QLatin1StringView(".jpg")) || data.startsWith("\xff\xd8");
        return std::make_pair(jpeg ? "\\jpegblip" : "\\pngblip", data);
    }
    // An image or pixmap has no encoded form, so it is encoded as PNG, which keeps its pixels. Any
    // other resource type leaves the image null and gives no picture.
    QImage image;
    if (resource.userType() == QMetaType::QImage) image = resource.value<QImage>();
    if (resource.userType() == QMetaType::QPixmap) image = resource.value<QPixmap>().toImage();
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::make_pair("\\pngblip", png);
}

class Writer {
public:
    // Keeps a reference, so the document must outlive the writer. The tables and the running
    // format are not reset, so one Writer serves for one write().
    explicit Writer(const QTextDocument& doc) : doc_(doc) {}

    QByteArray write() {
        FontKey first;
        first.name = doc_.defaultFont().family();
        // Has to come before the body is written, so that this font gets index 0, the font a fresh
        // RunFormat assumes. A run with a style hint or pitch of its own still gets a separate
        // entry.
        fontIndex(first);          // f0, the \deff font
        // Deliberately absent from colorIndex_: text explicitly set to black finds no match and
        // gets an entry of its own, apart from automatic.
        colors_.append(QColor());  // entry 0: the automatic colour
        QByteArray body;
        body.reserve(doc_.characterCount() + 1024);
        writeFrame(body, doc_.rootFrame());

        QByteArray out;
        out.reserve(body.size() + 512);
        out.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl");
        for (int i = 0; i < fonts_.size(); ++i) {
            const FontKey& font = fonts_[i];
            out.append("{\\f");
            appendInt(out, i);
            out.append(font.family);
            out.append("\\fcharset0");
            if (font.pitch != 0) {
                out.append("\\fprq");
                appendInt(out, font.pitch);
            }
            out.append(' ');
            // ';' ends the name in the table
            appendEscaped(out, QString(font.name).remove(u';'));
            if (!font.alt.isEmpty()) {
                out.append("{\\*\\falt ");
                appendEscaped(out, QString(font.alt).remove(u';'));
                out.append('}');
            }
            out.append(";}");
        }
        out.append("}\r\n");
        // With the automatic colour alone, no run refers to another index and the table can be
        // left out.
        if (colors_.size() > 1) {
            // The bare ';' is entry 0: an entry without red, green and blue means automatic.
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
        // Style numbers equal heading levels, matching the \s that writeParagraphFormat puts in
        // the body, while \outlinelevel counts from 0: heading 2 is \s2\outlinelevel1.
        if (headings_.any()) {
            out.append("{\\stylesheet{\\s0 Normal;}");
            for (int level = 1; level <= kListLevels; ++level) {
                if (!headings_.test(level)) continue;
                out.append("{\\s");
                appendInt(out, level);
                out.append("\\outlinelevel");
                appendInt(out, level - 1);
                out.append(" heading ");
                appendInt(out, level);
                out.append(";}");
            }
            out.append("}\r\n");
        }
        // Works from trees_ as the body left it, so it cannot be called before writeFrame is done.
        writeListTables(out);
        out.append(body);
        out.append("}\r\n");
        return out;
    }

private:
    // Returns the font's number, adding it on first use. Numbers are positions in fonts_ and
    // already stand in the body, so entries must not be removed or reordered.
    int fontIndex(const FontKey& font) {
        const QString key = font.key();
        const auto it = fontIndex_.constFind(key);
        if (it != fontIndex_.constEnd()) return *it;
        fonts_.append(font);
        fontIndex_.insert(key, fonts_.size() - 1);
        return fonts_.size() - 1;
    }

    int colorIndex(const QColor& color) {
        // rgb() leaves out the alpha, which RTF colours do not have, so half-transparent red
        // shares the entry of opaque red.
        const QRgb rgb = color.rgb();
        const auto it = colorIndex_.constFind(rgb);
        if (it != colorIndex_.constEnd()) return *it;
        colors_.append(QColor::fromRgb(rgb));
        colorIndex_.insert(rgb, colors_.size() - 1);
        return colors_.size() - 1;
    }

    // Resolves a run's format to complete values: what the run does not set comes from the
    // document's default font. It adds fonts and colours to the tables as it goes, so it must run
    // while the body is being written.
    RunFormat runFormat(const QTextCharFormat& f) {
        RunFormat r;
        const QStringList families = f.fontFamilies().toStringList();
        FontKey font;
        font.name =
            families.isEmpty() || families.front().isEmpty() ? doc_.defaultFont().family() : families.front();
        // RTF has room for one alternative name; families after the second are not written.
        if (families.size() > 1) font.alt = families.at(1);
        if (f.hasProperty(QTextFormat::FontStyleHint)) font.family = familyWord(f.fontStyleHint());
        // Unset stays 0, which differs from fixed pitch explicitly turned off, written as 2.
        if (f.hasProperty(QTextFormat::FontFixedPitch)) font.pitch = f.fontFixedPitch() ? 1 : 2;
        r.font = fontIndex(font);
        double points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : 0;
        // A default font sized in pixels answers -1 here, and then 12 points are used.
        if (points <= 0) points = doc_.defaultFont().pointSizeF();
        if (points <= 0) points = 12;
        // RTF counts in half points, so 10.5 points become 21. The bounds are 1 and 1638 points.
        r.halfPoints = qBound(2, static_cast<int>(std::lround(points * 2)), 3276);
        // RTF knows bold as on or off, so weights from DemiBold up count as bold and Medium does
        // not.
        r.bold = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::DemiBold
                                                        : doc_.defaultFont().bold();
        r.italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : doc_.defaultFont().italic();
        // Underlining can be stored under either property; the default font counts when neither is
        // set.
        r.underline =
            f.hasProperty(QTextFormat::TextUnderlineStyle) || f.hasProperty(QTextFormat::FontUnderline)
                ? f.fontUnderline()
                : doc_.defaultFont().underline();
        r.strike =
            f.hasProperty(QTextFormat::FontStrikeOut) ? f.fontStrikeOut() : doc_.defaultFont().strikeOut();
        const QBrush fg = f.foreground();
        r.color = fg.style() == Qt::NoBrush ? 0 : colorIndex(fg.color());
        const QBrush bg = f.background();
        r.background = bg.style() == Qt::NoBrush ? 0 : colorIndex(bg.color());
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) r.vertical = 1;
        if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) r.vertical = -1;
        if (f.hasProperty(QTextFormat::FontCapitalization)) {
            if (f.fontCapitalization() == QFont::SmallCaps) r.caps = 1;
            if (f.fontCapitalization() == QFont::AllUppercase) r.caps = 2;
        }
        r.rtl = f.layoutDirection() == Qt::RightToLeft;
        return r;
    }

    // Control words for what changed; the delimiting blank comes once at the end.
    void writeChanges(QByteArray& out, const RunFormat& r) {
        // Remembered to tell at the end whether anything was written. A blank with no control word
        // before it would be read as text.
        const qsizetype start = out.size();
        // Writes a word when the value changes and brings cur_ up to date through the reference. A
        // change from plain to bold at 14 points gives "\fs28\b ".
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
        if (r.background != cur_.background) {
            // Readers differ in which of the two words they follow, so both carry the same index;
            // 0 ends the background.
            out.append("\\chcbpat");
            appendInt(out, r.background);
            out.append("\\highlight");
            appendInt(out, r.background);
            cur_.background = r.background;
        }
        if (r.vertical != cur_.vertical) {
            out.append(r.vertical > 0 ? "\\super" : r.vertical < 0 ? "\\sub" : "\\nosupersub");
            cur_.vertical = r.vertical;
        }
        if (r.caps != cur_.caps) {
            // The old kind is turned off before the new one goes on, since they are separate
            // switches: small to all capitals is \scaps0\caps.
            if (cur_.caps == 1) out.append("\\scaps0");
            if (cur_.caps == 2) out.append("\\caps0");
            if (r.caps == 1) out.append("\\scaps");
            if (r.caps == 2) out.append("\\caps");
            cur_.caps = r.caps;
        }
        toggle(r.rtl, cur_.rtl, "\\rtlch", "\\ltrch");
        if (out.size() != start) out.append(' ');
    }

    // Paragraphs and tables in order. The empty paragraph that a table ends is the
    // document's, not the user's: a reader makes it anew before the table.
    void writeFrame(QByteArray& out, const QTextFrame* frame) {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (const QTextBlock block = it.currentBlock(); block.isValid()) {
                // Looks one step ahead for a table. A block's length counts its separator, so a
                // length of 1 means an empty paragraph.
                auto next = it;
                ++next;
                if (block.length() <= 1 && !next.atEnd() && qobject_cast<QTextTable*>(next.currentFrame()))
                    continue;
                writeBlock(out, block, "\\par\r\n");
            } else if (const auto* table = qobject_cast<const QTextTable*>(it.currentFrame())) {
                writeTable(out, table);
            } else if (it.currentFrame()) {
                // Other frames are flattened: their paragraphs and tables go out in place, without
                // the frame's own border or margins.
                writeFrame(out, it.currentFrame());
            }
        }
    }

    // Rows of cells, each row defined by its cells' right edges. A cell that spans
    // columns ends where its last column does; nested frames in cells are left out.
    void writeTable(QByteArray& out, const QTextTable* table) {
        const QTextTableFormat tf = table->format();
        const int columns = table->columns();
        const QList<QTextLength> constraints = tf.columnWidthConstraints();
        // Holds one value more than there are columns: edges[c] is the left edge of column c and
        // edges[c + 1] its right one.
        std::vector<double> edges{0};  // pixels
        // Fixed widths are taken as they are; a missing, percentage or variable one gets an equal
        // share of the default width. With three columns that is 9360 / 15 / 3 = 208 pixels.
        for (int c = 0; c < columns; ++c) {
            const QTextLength length = c < constraints.size() ? constraints[c] : QTextLength();
            const double width = length.type() == QTextLength::FixedLength && length.rawValue() > 0
                                     ? length.rawValue()
                                     : kDefaultTableWidthTwips / kTwipsPerPixel / columns;
            edges.push_back(edges.back() + width);
        }
        const bool borders = tf.border() > 0;
        for (int r = 0; r < table->rows(); ++r) {
            std::vector<QTextTableCell> cells;
            for (int c = 0; c < columns;) {
                const QTextTableCell cell = table->cellAt(r, c);
                // cellAt gives the whole spanning cell for each position it covers. One that began
                // in a row above has a smaller row() and is not written again.
                if (cell.row() == r) cells.push_back(cell);
                c += qMax(1, cell.columnSpan());
            }
            if (cells.empty()) continue;
            // Opens the row's definition. Readers match \cellx and \cell by order, so both loops
            // below go over the same list of cells.
            out.append("\\trowd\\trgaph108");
            // Shading and borders apply to the next \cellx, so they have to come before it.
            for (const QTextTableCell& cell : cells) {
                const QBrush bg = cell.format().background();
                if (bg.style() != Qt::NoBrush) {
                    out.append("\\clcbpat");
                    appendInt(out, colorIndex(bg.color()));
                }
                if (borders)
                    out.append(
                        "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                        "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10");
                out.append("\\cellx");
                // With widths 100, 50 and 80 the edges are 0, 100, 150, 230; a cell at column 1
                // spanning two ends at edges[3], 230 pixels or 3450 twips.
                const int right = qMin(columns, cell.column() + qMax(1, cell.columnSpan()));
                appendInt(out, std::llround(edges[right] * kTwipsPerPixel));
            }
            out.append("\r\n");
            for (const QTextTableCell& cell : cells) {
                // Collected beforehand because the last paragraph has to end in \cell instead of
                // \par; a \par before \cell would add an empty paragraph.
                std::vector<QTextBlock> blocks;
                for (auto it = cell.begin(); !it.atEnd(); ++it)
                    if (it.currentBlock().isValid()) blocks.push_back(it.currentBlock());
                // An empty cell still needs its \cell, or the following cells would move one
                // column to the left.
                if (blocks.empty()) {
                    out.append("\\pard\\intbl\\cell\r\n");
                    continue;
                }
                for (std::size_t i = 0; i < blocks.size(); ++i)
                    writeBlock(out, blocks[i], i + 1 < blocks.size() ? "\\par\r\n" : "\\cell\r\n", true);
            }
            out.append("\\row\r\n");
        }
    }

    // Writes one paragraph: \pard and the paragraph words, the list label, the runs, then `end`.
    // \pard clears paragraph formatting but not character formatting, so cur_ carries over from
    // one paragraph to the next, and \intbl has to be repeated in each paragraph of a cell.
    void writeBlock(QByteArray& out, const QTextBlock& block, const char* end, bool inTable = false) {
        const QTextBlockFormat bf = block.blockFormat();
        QTextList* list = block.textList();
        out.append("\\pard");
        if (inTable) out.append("\\intbl");
        double left = bf.leftMargin() + bf.indent() * doc_.indentWidth();
        QByteArray listText;
        if (list) {
            left += list->format().indent() * doc_.indentWidth();
            // Puts \ls and \ilvl into out right away and returns the label, which has to wait
            // until the paragraph words are complete. It also moves the list state on, so it must
            // be called once per item, in document order.
            listText = writeListItem(out, list, block);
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
        // List items hang by a fixed amount so that the number stands left of the text; their own
        // textIndent is not used.
        const long long fi = list ? -kBulletHangTwips : std::llround(bf.textIndent() * kTwipsPerPixel);
        auto word = [&](const char* name, long long value) {
            out.append(name);
            appendInt(out, value);
        };
        // Zero is what \pard has just set, so it needs no word.
        if (li != 0) word("\\li", li);
        if (ri != 0) word("\\ri", ri);
        if (fi != 0) word("\\fi", fi);
        writeParagraphFormat(out, bf);
        // Ends the last control word, of which there is at least the \pard, so the blank does not
        // become text.
        out.append(' ');
        out.append(listText);
        QString href;  // the link open in the paragraph
        RunFormat outside;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat f = fragment.charFormat();
            const QString target = f.isAnchor() ? f.anchorHref() : QString();
            // Fragments split wherever formatting changes, so a link with one bold word is several
            // fragments. Comparing targets keeps them in one field; two different links side by
            // side close one field and open the next.
            if (target != href) {
                if (!href.isEmpty()) {
                    out.append("}}}");
                    cur_ = outside;  // the groups' formats end with them
                }
                href = target;
                if (!href.isEmpty()) {
                    // Must be taken before the groups open: closing them makes the reader fall
                    // back to this state, and cur_ has to follow, or later changes would be left
                    // out or written needlessly.
                    outside = cur_;
                    writeFieldStart(out, href);
                }
            }
            writeChanges(out, runFormat(f));
            if (f.isImageFormat()) {
                // Neighbouring images of equal format join into one fragment with one placeholder
                // character each, so the picture is repeated by length.
                for (qsizetype i = 0; i < fragment.length(); ++i) writePicture(out, f.toImageFormat());
            } else {
                appendEscaped(out, fragment.text());
            }
        }
        // A link still open at the paragraph's end is closed before \par or \cell, so that no
        // group reaches across paragraphs.
        if (!href.isEmpty()) {
            out.append("}}}");
            cur_ = outside;
        }
        out.append(end);
    }

    // Spacing, line height, tab stops, page break, direction, shading and heading level.
    void writeParagraphFormat(QByteArray& out, const QTextBlockFormat& bf) {
        auto word = [&](const char* name, long long value) {
            out.append(name);
            appendInt(out, value);
        };
        auto twips = [](double pixels) { return std::llround(pixels * kTwipsPerPixel); };
        if (bf.topMargin() > 0) word("\\sb", twips(bf.topMargin()));
        if (bf.bottomMargin() > 0) word("\\sa", twips(bf.bottomMargin()));
        switch (bf.lineHeightType()) {
            case QTextBlockFormat::ProportionalHeight:
                // With \slmult1 the value counts 240ths of a single line: 150 percent becomes
                // \sl360.
                word("\\sl", std::llround(bf.lineHeight() * 240 / 100));
                out.append("\\slmult1");
                break;
            case QTextBlockFormat::FixedHeight:
                // A negative \sl means exactly this height and a positive one at least this
                // height: a fixed 20 pixels is \sl-300, a minimum of 20 is \sl300.
                word("\\sl-", twips(bf.lineHeight()));
                out.append("\\slmult0");
                break;
            case QTextBlockFormat::MinimumHeight:
                word("\\sl", twips(bf.lineHeight()));
                out.append("\\slmult0");
                break;
            default:
                break;
        }
        // The word for the kind comes before the \tx it applies to; a left tab has none.
        for (const QTextOption::Tab& tab : bf.tabPositions()) {
            if (tab.type == QTextOption::RightTab) out.append("\\tqr");
            if (tab.type == QTextOption::CenterTab) out.append("\\tqc");
            if (tab.type == QTextOption::DelimiterTab) out.append("\\tqdec");
            word("\\tx", twips(tab.position));
        }
        if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) out.append("\\pagebb");
        // Written when the paragraph sets a direction itself; otherwise the reader's default
        // stays.
        if (bf.hasProperty(QTextFormat::LayoutDirection))
            out.append(bf.layoutDirection() == Qt::RightToLeft ? "\\rtlpar" : "\\ltrpar");
        if (bf.background().style() != Qt::NoBrush) word("\\cbpat", colorIndex(bf.background().color()));
        if (bf.headingLevel() > 0 && bf.headingLevel() <= kListLevels) {
            // Noted for the style sheet, which is written after the body and defines just the
            // levels seen here.
            headings_.set(bf.headingLevel());
            word("\\s", bf.headingLevel());
            word("\\outlinelevel", bf.headingLevel() - 1);
        }
    }

    // A link is a HYPERLINK field whose result is the linked text. In the field's
    // instruction a backslash and a quote are escaped with a backslash.
    static void writeFieldStart(QByteArray& out, const QString& href) {
        QString target = href;
        // Backslashes are doubled first, or those added before quotes would be doubled too.
        // appendEscaped then escapes for RTF on top of the field's own escaping: a\b becomes a\\b
        // and stands in the file as a\\\\b.
        target.replace(u'\\', QLatin1StringView("\\\\")).replace(u'"', QLatin1StringView("\\\""));
        out.append("{\\field{\\*\\fldinst{HYPERLINK \"");
        appendEscaped(out, target);
        // Closes the instruction's two groups and opens two for the result. With \field itself
        // three groups stay open, which the "}}}" in writeBlock closes.
        out.append("\"}}{\\fldrslt{");
    }

    // A picture the document holds, as its PNG or JPEG data in hex; its size as shown.
    void writePicture(QByteArray& out, const QTextImageFormat& f) {
        const auto data = pictureData(doc_, f.name());
        if (!data) return;
        // QBuffer wants a non-const pointer, but the reader opens it for reading and the data is
        // not changed.
        QBuffer buffer(const_cast<QByteArray*>(&data->second));
        QImageReader reader(&buffer);
        // Asks for the size without decoding the pixels. If it cannot be told it is -1 by -1, and
        // the size words are left out unless the format gives a size.
        const QSize natural = reader.size();
        const double w = f.width() > 0 ? f.width() : natural.width();
        const double h = f.height() > 0 ? f.height() : natural.height();
        out.append("{\\pict");
        out.append(data->first);
        auto word = [&](const char* name, long long value) {
            out.append(name);
            appendInt(out, value);
        };
        // \picw and \pich are the picture's own pixels, the goals the shown size in twips: 200
        // pixels wide is \picwgoal3000.
        if (natural.isValid()) {
            word("\\picw", natural.width());
            word("\\pich", natural.height());
        }
        if (w > 0) word("\\picwgoal", std::llround(w * kTwipsPerPixel));
        if (h > 0) word("\\pichgoal", std::llround(h * kTwipsPerPixel));
        const QByteArray hex = data->second.toHex();
        // Each line holds 64 bytes. The break before the first one is needed: hex digits directly
        // after \pichgoal would be read as part of its number.
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            out.append("\r\n");
            out.append(hex.mid(i, 128));
        }
        out.append("}");
    }

    // Lists go into the list table, where a word processor numbers each list
    // override (\ls) by level: a level counts on until an item of a higher level
    // comes, and then starts again at its start. A QTextList counts its own items
    // wherever they stand, so each QTextList is given to an override and level
    // whose count matches its own: it shares the override of the list item before
    // it where that level is free and numbers alike, and takes one of its own
    // otherwise, starting at the number it has reached.
    struct ListTree {
        // What the list table will say of each level. Once items use a level its definition stays
        // the same, because they are numbered by it.
        std::array<LevelDef, kListLevels> levels;
        // Null means the level is free: not used yet, or ended by an item of a higher level.
        std::array<const QTextList*, kListLevels> current{};  // the list each level counts for now
    };

    // Writes the paragraph's list words and returns its label for readers
    // without lists.
    QByteArray writeListItem(QByteArray& out, const QTextList* list, const QTextBlock& block) {
        const QTextListFormat lf = list->format();
        // Qt's indent 1 is RTF's level 0. Indent 0 also lands there, and indents beyond 9 share
        // level 8.
        const int level = qBound(0, lf.indent() - 1, kListLevels - 1);
        LevelDef def;
        def.style = lf.style();
        // Bullets keep the default start, prefix and suffix, so two bullet lists of the same style
        // count as the same definition.
        if (!isBullet(def.style)) {
            if (def.style < QTextListFormat::ListUpperRoman || def.style > QTextListFormat::ListDecimal)
                def.style = QTextListFormat::ListDecimal;
            const int first = lf.hasProperty(kListStartProperty) ? lf.intProperty(kListStartProperty) : 1;
            // The number of this very item: a list starting at 3 gives 5 for its third item. It
            // serves as the label and, if a new override is needed, as that override's start.
            def.start = first + list->itemNumber(block);
            // Prefix and suffix are cut so that the length of the level text, at most 120 + 1 +
            // 120 = 241, fits the single byte writeLevel has for it.
            if (lf.hasProperty(QTextFormat::ListNumberPrefix)) def.prefix = lf.numberPrefix().left(120);
            if (lf.hasProperty(QTextFormat::ListNumberSuffix)) def.suffix = lf.numberSuffix().left(120);
        }
        def.used = true;
        const int tree = treeFor(list, level, def);
        out.append("\\ls");
        // \ls counts from 1, as \ls0 means no list; writeListTables adds the same one.
        appendInt(out, tree + 1);
        if (level > 0) {
            out.append("\\ilvl");
            appendInt(out, level);
        }
        // Readers that number lists themselves skip this group, so the number does not appear
        // twice.
        QByteArray text("{\\listtext ");
        appendEscaped(text, def.label(def.start));
        text.append("\\tab}");
        return text;
    }

    // Finds or makes the override for one item and marks its level as counted by this list. Say a
    // sublist has items 1 and 2, then an outer item follows: a new sublist from 1 may share the
    // override, but the first sublist going on at 3 gets a new one starting at 3.
    int treeFor(const QTextList* list, int level, const LevelDef& def) {
        int t = treeOf_.value(list, -1);
        // A list still counting at its level keeps its override, and def is then dropped, since
        // its start is this item's number and not the level's first.
        if (t < 0 || trees_[t].current[level] != list) {
            t = -1;
            if (lastTree_ >= 0) {
                const ListTree& last = trees_[lastTree_];
                // A level another list is counting would carry on that list's numbers, and one
                // defined differently would change items already written.
                if (!last.current[level] && (!last.levels[level].used || last.levels[level].sameAs(def)))
                    t = lastTree_;
            }
            if (t < 0) {
                trees_.emplace_back();
                t = static_cast<int>(trees_.size()) - 1;
            }
            // Reached for a new override, an unused level or an equal definition, so items already
            // written keep their numbering.
            trees_[t].levels[level] = def;
            treeOf_.insert(list, t);
        }
        ListTree& tree = trees_[t];
        tree.current[level] = list;
        // An item ends the counts of all deeper levels, as a reader does; the next item there
        // starts again or takes a new override.
        for (int k = level + 1; k < kListLevels; ++k) tree.current[k] = nullptr;
        lastTree_ = t;
        return t;
    }

    void writeListTables(QByteArray& out) const {
        if (trees_.empty()) return;
        out.append("{\\*\\listtable");
        for (std::size_t t = 0; t < trees_.size(); ++t) {
            out.append("\r\n{\\list");
            // All nine levels are written even if one is used, as readers expect them in a full
            // list.
            for (int k = 0; k < kListLevels; ++k) {
                // A copy, so filling in the pattern leaves trees_ alone. Unused levels run 1., a.,
                // i. and then repeat.
                LevelDef def = trees_[t].levels[k];
                if (!def.used) {  // a level the document does not use: the usual pattern
                    static constexpr QTextListFormat::Style cycle[] = {QTextListFormat::ListDecimal,
                                                                       QTextListFormat::ListLowerAlpha,
                                                                       QTextListFormat::ListLowerRoman};
                    def.style = cycle[k % 3];
                }
                writeLevel(out, def, k);
            }
            out.append("\\listid");
            appendInt(out, t + 1);
            out.append('}');
        }
        out.append("}\r\n{\\*\\listoverridetable");
        // One override for each list, in the same order, so override, list id and position in
        // trees_ differ by no more than the added one.
        for (std::size_t t = 0; t < trees_.size(); ++t) {
            out.append("{\\listoverride\\listid");
            appendInt(out, t + 1);
            out.append("\\listoverridecount0\\ls");
            appendInt(out, t + 1);
            out.append('}');
        }
        out.append("}\r\n");
    }

    void writeLevel(QByteArray& out, const LevelDef& def, int level) const {
        const int nfc = numberFormat(def.style);
        out.append("{\\listlevel\\levelnfc");
        appendInt(out, nfc);
        out.append("\\leveljc0\\levelfollow0\\levelstartat");
        appendInt(out, isBullet(def.style) ? 1 : def.start);
        // The level text: its length, then the number's text with this level's
        // number as the byte of its level.
        auto appendByte = [&](int b) { appendHexByte(out, b); };
        out.append("{\\leveltext");
        if (isBullet(def.style)) {
            appendByte(1);
            appendEscaped(out, bulletText(def.style));
            out.append(";}{\\levelnumbers;}");
        } else {
            // For prefix "(", suffix ")" at level 1 this gives \'03(\'01): three characters, with
            // the byte 01 standing for the number of level 1.
            appendByte(def.prefix.size() + 1 + def.suffix.size());
            appendEscaped(out, def.prefix);
            appendByte(level);
            appendEscaped(out, def.suffix);
            out.append(";}{\\levelnumbers");
            // Where the number stands in the level text, counted from 1 after the length byte:
            // position 2 for "(1)", 1 for "1.".
            appendByte(def.prefix.size() + 1);
            out.append(";}");
        }
        // Level 0 belongs to indent 1, hence the added one. At an indent width of 40 pixels it is
        // \li600, the same as writeBlock gives an item without margins of its own.
        const long long li = std::llround((level + 1) * doc_.indentWidth() * kTwipsPerPixel);
        out.append("\\fi-");
        appendInt(out, kBulletHangTwips);
        out.append("\\li");
        appendInt(out, li);
        out.append('}');
    }

    const QTextDocument& doc_;
    QList<FontKey> fonts_;
    QHash<QString, int> fontIndex_;
    QList<QColor> colors_;
    QHash<QRgb, int> colorIndex_;
    // Referred to by index, since growing the vector may move its elements.
    std::vector<ListTree> trees_;
    std::bitset<kListLevels + 1> headings_;  // heading levels in use
    // The override a list used last. It may be out of date, so treeFor checks that the level still
    // counts this list.
    QHash<const QTextList*, int> treeOf_;
    // The override of the latest list item, -1 before the first; it is the single candidate for
    // sharing.
    int lastTree_ = -1;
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
