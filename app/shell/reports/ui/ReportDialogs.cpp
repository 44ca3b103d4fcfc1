/*
 * Brings the window holding a dialog's parent to the front; without a parent, nothing happens.
 */
#include "app/shell/reports/ui/ReportDialogs.h"

#include <QWidget>

namespace klv {

void BringOwnerToFront(QWidget* dialog) {
    QWidget* owner = dialog->parentWidget();
    if (!owner) return;
    owner->window()->raise();
    owner->window()->activateWindow();
}

}  // namespace klv
