/*
 * Paints the start-up picture in code, a gradient with the program's icon and three lines of text
 * at fixed offsets, in a window that frees itself once closed.
 */
#include "app/mainwindow/ui/frmSplashA.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "app/shell/ui/AboutLg.h"
#include "app/shell/ui/ShellIcons.h"

namespace klv {

frmSplashA::frmSplashA(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplashA"));
    // Closing deletes the object, so it must be created with new, and a pointer kept beyond that
    // needs to clear itself, as a QPointer does.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(460, 260);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void frmSplashA::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0x2c, 0x4a, 0x7a));
    sky.setColorAt(1, QColor(0x13, 0x22, 0x3d));
    p.fillRect(rect(), sky);
    p.drawPixmap(28, 28, ProgramIcon().pixmap(72, 72));
    p.setPen(Qt::white);
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 2.4);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(120, 30, width() - 140, 50), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Velmora Ledgerly"));
    QFont line = font();
    line.setPointSizeF(line.pointSizeF() * 1.1);
    p.setFont(line);
    p.drawText(QRect(120, 80, width() - 140, 30), Qt::AlignLeft | Qt::AlignVCenter, AboutLg::VersionText());
    p.drawText(QRect(28, height() - 60, width() - 56, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Your documents, catalogued."));
    p.setPen(QColor(255, 255, 255, 90));
    // One pixel less on the right and bottom, because drawRect with a thin pen would otherwise put
    // those edges just outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void frmSplashA::keyPressEvent(QKeyEvent*) { close(); }

void frmSplashA::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange arrives on gaining the activation too, so without the second test the
    // splash would close as soon as it became active.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) close();
}

}  // namespace klv
