// Klv program entry point.
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "app/mainwindow/ui/FrmMain.h"
#include "app/mainwindow/ui/ShellMain.h"
#include "app/shell/startup/SingleInstance.h"
#include "app/shell/ui/ShellIcons.h"
#include "app/storage/layers/ui/EncryptKeyBox.h"
#include "app/storage/runs/ui/RepairWindow.h"
#include "platform/prompt/ui/WidgetPrompt.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("KLV"));
    klv::InstallWidgetPrompt();
    klv::InstallEncryptKeyBox();
    klv::InstallRepairWindow();
    klv::InstallIconThemeFallback();
    QApplication::setWindowIcon(klv::ProgramIcon());

    // Everything after the program's own path is one path, blanks included.
    const QString commandLine = QApplication::arguments().mid(1).join(QLatin1Char(' '));
    klv::ClsLimitSingleInstance guard;
    std::unique_ptr<klv::FrmMain> window = klv::Main(commandLine, guard);
    if (!window) return 0;
    // Hidden in the notification area the main window is no visible window, so closing some
    // other window must not end the program; it ends when the main window has gone and no
    // other window (the tips) is left open.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(window.get(), &klv::FrmMain::shuttingDown, &app, [] {
        QTimer::singleShot(0, [] {
            QApplication::setQuitOnLastWindowClosed(true);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) return;
            QApplication::quit();
        });
    });
    return app.exec();
}
