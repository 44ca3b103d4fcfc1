// What a tool tip shows: Qt reads a tip that looks like markup as rich text.
#pragma once

#include <QString>
#include <QTextDocumentFragment>

namespace klvtest {

// The text a user reads in the tip; a tip that would load a picture is named as such rather
// than read (a picture of /dev/zero never finishes loading).
inline QString ToolTipText(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    if (tip.contains(QLatin1String("<img"), Qt::CaseInsensitive)) return QStringLiteral("<a picture>");
    return QTextDocumentFragment::fromHtml(tip).toPlainText();
}

}  // namespace klvtest
