#include "app/mainwindow/ui/ShellMain.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <thread>

#include "app/common/AppState.h"
#include "app/common/Temporaries.h"
#include "app/database/WorkingCopy.h"
#include "app/database/settings/LocaleObj.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/mainwindow/ui/frmSplashA.h"
#include "app/shell/AppLog.h"
#include "app/shell/startup/CommandLine.h"
#include "app/shell/startup/SingleInstance.h"
#include "app/shell/startup/StartupChoice.h"
#include "app/shell/ui/frmTip.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/Prompt.h"
#include "platform/reports/ui/WidgetReportEngine.h"

namespace klv {

namespace {

// Waits while the windows go on working: a timer, never a busy loop.
void waitYielding(int milliseconds) {
    if (milliseconds <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A folder of a killed run's temporaries looked at on a reading thread: one on a share that does
// not answer within the reads' stall limit is left for a later start.
bool LookAtFolderWatched(const QString& folder, const std::function<void()>& look) {
    ReadWatch watch;
    // Off the window's thread: there is no window to serve while it waits.
    watch.pump = [] {};
    try {
        RunWatchedCall(folder, watch, look);
        return true;
    } catch (const ReadWasGivenUp&) {
        return false;
    }
}

// What runs that were killed left: their temporaries and locks. Only processes that are gone are
// looked at, so this may run beside another instance.
void RemoveWhatKilledRunsLeft() { RemoveStaleTemporaries(&LookAtFolderWatched); }

// The same once the window shows, on a thread of its own: the folders may lie on shares, and the
// window waits on none of them.
void RemoveWhatKilledRunsLeftAside() {
    std::thread([ledgers = TemporariesLedgerFolder()] {
        RemoveStaleTemporaries(&LookAtFolderWatched, ledgers);
    }).detach();
}

}  // namespace

std::unique_ptr<FrmMain> Main(const QString& commandLine, ClsLimitSingleInstance& guard,
                              const StartupOptions& options) {
    const CommandLineOutcome handed = HandleCommandLine(commandLine, options.handOver);
    if (handed.quit) {
        RemoveWhatKilledRunsLeft();
        return nullptr;
    }

    guard.LimitSingleInstance(options.instanceName);
    if (guard.IsAnotherInstanceRunning()) {
        MsgBox(QStringLiteral("A version of KLV is already running."), MsgButtons::OK, MsgIcon::None,
               QStringLiteral("KLV running"));
        RemoveWhatKilledRunsLeft();
        return nullptr;
    }

    AppState& app = appstate();
    app.StartingUp = true;
    DeleteLog();
    InstallWidgetReportEngine();
    // Copies left by a run that did not end cleanly.
    CleanStaleWorkingCopies();

    std::unique_ptr<FrmMain> main;
    bool removingAside = false;
    try {
        const DatabaseChoice choice = ChooseStartupDatabase(handed.databasePath);
        InitDateFormats();

        QPointer<frmSplashA> splash = new frmSplashA;
        splash->show();
        waitYielding(options.splashMilliseconds);

        main = std::make_unique<FrmMain>();
        // The saved placement, as the first activation applies it while start-up runs.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(main.get(), &activate);
        main->show();
        RemoveWhatKilledRunsLeftAside();
        removingAside = true;
        if (splash) splash->close();
        waitYielding(options.afterSplashMilliseconds);

        if (choice.sampleAccepted) CreateSampleDatabase(choice.path);
        main->ApplyCommandState(0);
        if (main->windowState() & Qt::WindowMinimized) {
            app.PendingDbPath = choice.path;
        } else {
            main->Connect(choice.path);
            ShowTipsAtStartup(true);
        }
    } catch (const NumberedError& e) {
        WriteLog(QString::number(e.number()) + QLatin1Char(':') + e.description());
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("3000:") + QString::fromUtf8(e.what()));
    }
    // A start-up that failed before the window showed still takes what killed runs left.
    if (!removingAside) RemoveWhatKilledRunsLeft();
    app.StartingUp = false;
    return main;
}

}  // namespace klv
