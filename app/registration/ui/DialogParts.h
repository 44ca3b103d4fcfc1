// Small pieces the registration dialogs build their forms from.
#pragma once

#include <QString>
#include <functional>

class QPlainTextEdit;
class QWidget;

namespace klv {

// Names a control as the dialogs' code and tests know it, and gives it its tool tip.
template <typename W>
W* Named(W* widget, const char* name, const QString& tip = QString()) {
    widget->setObjectName(QLatin1String(name));
    if (!tip.isEmpty()) widget->setToolTip(tip);
    return widget;
}

// Runs fn whenever the widget loses the focus.
void OnFocusOut(QWidget* widget, std::function<void()> fn);

// A multi-line box that holds at most max characters: typing or pasting beyond is cut off.
QPlainTextEdit* LimitedTextBox(QWidget* parent, int max);

}  // namespace klv
