#include "app/common/BusyPointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace klv {

namespace {
bool hasGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }
}  // namespace

void SetBusyPointer(bool busy) {
    if (!hasGui()) return;
    if (busy) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        return;
    }
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

// Restoring an empty stack does nothing, so a guard outlived by SetBusyPointer(false) is harmless.
BusyPointer::~BusyPointer() {
    if (hasGui()) QGuiApplication::restoreOverrideCursor();
}

}  // namespace klv
