#include "app/shell/ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/shell/ui/FrmMain.h"

namespace klv {

namespace {

QScreen* screenOf(const QWidget* window) {
    if (window && window->isVisible() && window->screen()) return window->screen();
    return QGuiApplication::primaryScreen();
}

// The top-left corner that puts outer inside area, moving it as little as possible.
QPoint inside(const QRect& outer, const QRect& area) {
    QPoint at = outer.topLeft();
    at.setX(qMax(area.left(), qMin(at.x(), area.right() + 1 - outer.width())));
    at.setY(qMax(area.top(), qMin(at.y(), area.bottom() + 1 - outer.height())));
    return at;
}

}  // namespace

void CentreOnMainScreen(QWidget* window) {
    QScreen* screen = screenOf(MainWindow());
    if (!screen) return;
    window->adjustSize();
    const QRect area = screen->availableGeometry();
    QRect outer(QPoint(), window->frameGeometry().size());
    outer.moveCenter(area.center());
    window->move(inside(outer, area));
}

void KeepOnScreen(QWidget* window) {
    QScreen* screen = screenOf(window);
    if (!screen) return;
    const QRect outer = window->frameGeometry();
    const QPoint at = inside(outer, screen->availableGeometry());
    if (at != outer.topLeft()) window->move(at);
}

}  // namespace klv
