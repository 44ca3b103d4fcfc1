// What the toolbar and the font boxes read of the box's selection (or of its insertion
// point when nothing is selected), and the formats they write to it. An attribute is
// mixed when the selection holds more than one value of it.
#pragma once

#include <QString>

#include <optional>

class QTextEdit;

namespace vetext {

enum class Tri { Off, On, Mixed };

// Paragraph alignment as the toolbar counts it.
enum Alignment { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2 };

struct SelectionFormat {
    Tri bold = Tri::Off;
    Tri italic = Tri::Off;
    Tri underline = Tri::Off;
    Tri bullets = Tri::Off;
    std::optional<int> alignment;   // an Alignment; empty when mixed
    std::optional<int> leftIndent;  // twips; empty when mixed
    std::optional<QString> fontName;
    std::optional<double> fontSize;  // points
};

SelectionFormat ReadSelectionFormat(const QTextEdit& box);

void SetBold(QTextEdit& box, bool on);
void SetItalic(QTextEdit& box, bool on);
void SetUnderline(QTextEdit& box, bool on);
void SetFontName(QTextEdit& box, const QString& name);
// The size as typed; false (and nothing set) when it is not a size the box can take.
bool SetFontSize(QTextEdit& box, const QString& text);
// Of every paragraph the selection touches.
void SetAlignment(QTextEdit& box, int alignment);
void SetLeftIndent(QTextEdit& box, int twips);
// On: the paragraphs become one bulleted list, indented by the document's indent step.
void SetBullets(QTextEdit& box, bool on);

}  // namespace vetext
