// Tool tips that carry names, paths or descriptions: shown as the text they are, never as markup.
#pragma once

#include <QString>

namespace klv {

// A tool tip is read as rich text whenever it looks like markup, so a name such as
// "<img src=/dev/zero>" would be loaded as a picture: the text is escaped inside a paragraph of
// its own. Empty stays empty (no tip).
QString PlainToolTip(const QString& text);

}  // namespace klv
