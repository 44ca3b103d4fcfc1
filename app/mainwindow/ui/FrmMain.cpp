#include "app/mainwindow/ui/FrmMain.h"
#include "app/storage/relocation/ui/frmRelocate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinterInfo>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/DatabaseConnector.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/WorkingCopy.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/database/logins/UserLogins.h"
#include "app/database/logins/ui/frmLogin.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/MRUdbs.h"
#include "app/explorer/ItemListActions.h"
#include "app/shell/CommandState.h"
#include "app/shell/MainCaption.h"
#include "app/shell/ui/ShellIcons.h"
#include "platform/error/NumberedError.h"
#include "platform/reports/ReportEngine.h"

namespace klv {

namespace {

FrmMain* g_main = nullptr;
bool g_trayAllowed = true;

}  // namespace

FrmMain* MainWindow() { return g_main; }

void FrmMain::SetTrayAllowed(bool allowed) { g_trayAllowed = allowed; }

FrmMain::FrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Velmora KLV"));
    setWindowIcon(ProgramIcon());
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdi_);
    resize(900, 640);

    buildMenus();
    buildToolbar();
    buildPopups();
    buildStatusBar();
    buildTray();
    wireReminders();
    wireCommands();
    // Every control the command mask names must exist: a misspelt name fails here, loudly.
    for (const CommandTarget& t : CommandTargets()) {
        for (const QString& name : t.controls) command(name);
    }

    // The load handler: the recent databases, then the notification icon.
    MRUdbs::instance().reset();
    LoadMRUList();
    fillRecentDatabases();
    connect(&MRUdbs::instance(), &MRUdbs::changed, this, &FrmMain::fillRecentDatabases);
    addTrayIcon();

    connectNews();
    installDbHost(this);
    g_main = this;
}

FrmMain::~FrmMain() {
    delete relocate_;
    if (g_main == this) {
        g_main = nullptr;
        // The hook calls into this window.
        InstallDropRegistration({});
    }
    if (&dbHost() == this) installDbHost(nullptr);
}

QAction* FrmMain::command(const QString& name) const {
    QAction* a = actions_.value(name);
    if (!a) {
        throw NumberedError(
            kUnknownCommand,
            QStringLiteral("The main window has no command named \"") + name + QStringLiteral("\"."),
            QStringLiteral("FrmMain"));
    }
    return a;
}

void FrmMain::connectNews() {
    CurrentDatabase& news = currentDatabase();
    connect(&news, &CurrentDatabase::currentChanged, this, [this](const QString& path) {
        UpdateMainCaption();
        if (tray_) tray_->setToolTip(TrayTipText(path));
    });
    connect(&news, &CurrentDatabase::loginChanged, this,
            [this](bool passed) { mnupassword->setText(PasswordMenuCaption(passed)); });
    connect(&news, &CurrentDatabase::contentsReplaced, this, [this] { UpdateCommandState(); });
    connect(&news, &CurrentDatabase::stateChanged, this, [this] { UpdateCommandState(); });
    connect(&news, &CurrentDatabase::lost, this, [this](const QString&) {
        for (QMdiSubWindow* w : mdi_->subWindowList()) w->close();
    });
}

void FrmMain::Connect(const QString& path) {
    RunGuarded(QStringLiteral("FrmMain.Connect"), [&] {
        QString p = path;
        DatabaseConnector().Connect(p);
    });
}

void FrmMain::UpdateMainCaption() {
    const DbState& s = dbstate();
    setWindowTitle(MainCaptionText(s.CurrentDbPath, s.DbReadOnly));
}

void FrmMain::UpdateCommandState() {
    RunGuarded(QStringLiteral("UpdateCommandState"), [&] {
        ApplyCommandState(ComputeCommandState(TakeCommandSnapshot(listSelections(), printerInstalled())));
    });
}

bool FrmMain::printerInstalled() {
    // Asking the print system on every click is slow; the answer is kept and refreshed now and then.
    if (printerCheck_ < 0) {
        const ReportEngine* engine = ReportEngine::instance();
        printerCheck_ =
            (engine ? engine->PrinterInstalled() : !QPrinterInfo::availablePrinterNames().isEmpty()) ? 1 : 0;
        if (!printerTimer_) {
            printerTimer_ = new QTimer(this);
            printerTimer_->setInterval(60000);
            connect(printerTimer_, &QTimer::timeout, this, [this] { printerCheck_ = -1; });
            printerTimer_->start();
        }
    }
    return printerCheck_ == 1;
}

QString FrmMain::ChooseDatabaseToOpen() { return ShowFileDialog(QStringLiteral("Open Database"), this); }

LoginEntry FrmMain::ShowLoginWindow(const QString& caption) {
    return FrmLoginHost(this).ShowLoginWindow(caption);
}

void FrmMain::applyPlacement() {
    const int state = ReadWndState();
    if (state == 1) {
        setWindowState(Qt::WindowMinimized);
    } else if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    } else {
        setWindowState(Qt::WindowNoState);
        if (const std::optional<QRect> pos = ReadWndPos()) {
            placedFrame_ = *pos;
            placeFrame();
        }
    }
}

void FrmMain::placeFrame() {
    // The saved bound includes the frame, and resize() sets the inside: the frame is taken off.
    // It is known only once the desktop has framed the window, so placeFrame runs again when it
    // changes (see event()).
    placedExtra_ = frameGeometry().size() - geometry().size();
    move(placedFrame_.topLeft());
    resize((placedFrame_.size() - placedExtra_).expandedTo(QSize(1, 1)));
}

void FrmMain::addTrayIcon() {
    if (tray_ && !tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void FrmMain::RestoreFromTray() {
    if (!(windowState() & Qt::WindowMinimized) && isVisible()) return;
    setWindowState(MyWindowState);
    show();
    activateWindow();
}

bool FrmMain::event(QEvent* e) {
    if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && placedFrame_.isValid() &&
        placedExtra_ == QSize(0, 0) && windowState() == Qt::WindowNoState &&
        frameGeometry().size() != geometry().size()) {
        // The desktop framed the window after the saved placement was applied: apply it again,
        // so the outer bound stays the saved one.
        placeFrame();
    }
    if (e->type() == QEvent::WindowActivate) {
        // Saved placement while start-up runs; afterwards only the notification icon comes back.
        if (appstate().StartingUp) {
            applyPlacement();
            restorePaneWidth();
        }
        addTrayIcon();
    }
    return QMainWindow::event(e);
}

void FrmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    if (windowState() & Qt::WindowMinimized) {
        // Into the notification area only when there is one to come back from.
        if (g_trayAllowed && tray_ && tray_->isVisible()) QTimer::singleShot(0, this, [this] { hide(); });
        return;
    }
    MyWindowState = windowState() & Qt::WindowMaximized ? Qt::WindowMaximized : Qt::WindowNoState;
    if (!appstate().PendingDbPath.isEmpty()) {
        const QString pending = appstate().PendingDbPath;
        appstate().PendingDbPath.clear();
        QTimer::singleShot(0, this, [this, pending] { Connect(pending); });
    }
}

void FrmMain::closeEvent(QCloseEvent* e) {
    if (appstate().StartingUp) {
        e->ignore();
        return;
    }
    shutDown();
    e->accept();
}

void FrmMain::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    Quietly([&] {
        // Timers, reminder windows and sticky notes first.
        clock_->stop();
        emit shuttingDown();
    });
    Quietly([&] {
        const Qt::WindowStates state = windowState();
        const int saved = state & Qt::WindowMinimized ? 1 : (state & Qt::WindowMaximized ? 2 : 0);
        WriteSetting(settings::WndState, QString::number(saved));
        const QRect frame = frameGeometry();
        WriteSetting(settings::WndPos, FormatWndPos(frame));
    });
    // The other windows go (and apply what they hold) before the database closes, so none of
    // them opens a fresh working copy that would then be left behind.
    Quietly([&] { mdi_->closeAllSubWindows(); });
    Quietly([&] {
        ReleaseConnection();
        CleanStaleWorkingCopies();
    });
    Quietly([&] { SaveMRUList(); });
    if (tray_) tray_->hide();
}

}  // namespace klv
