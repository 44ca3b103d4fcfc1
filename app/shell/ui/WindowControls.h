// What the shell's windows build their controls with: a control named as the program names
// it (tests find it by that name), a command button with its tip, and the owner brought back
// when a dialog closes.
#pragma once

#include <QLatin1String>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace klv {

template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A push button that is no default button, so Enter in a list does not press it.
inline QPushButton* CommandButton(QWidget* parent, const char* name, const char* caption, const char* tip) {
    auto* b = Named(new QPushButton(QString::fromLatin1(caption), parent), name);
    b->setToolTip(QString::fromLatin1(tip));
    b->setAutoDefault(false);
    return b;
}

// Brings the window that owns a closing dialog (the main window) to the front.
inline void BringOwnerToFront(QWidget* dialog) {
    QWidget* owner = dialog->parentWidget();
    if (!owner) return;
    owner->window()->raise();
    owner->window()->activateWindow();
}

}  // namespace klv
