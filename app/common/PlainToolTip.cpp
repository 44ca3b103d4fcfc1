#include "app/common/PlainToolTip.h"

namespace klv {

QString PlainToolTip(const QString& text) {
    if (text.isEmpty()) return text;
    // Blanks and line breaks stay as typed; long lines still wrap.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace klv
