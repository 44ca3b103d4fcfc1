// The main window's part in reminders and to-dos: the wake-up timer that ticks due texts through
// the status bar's "Reminder" and "ToDo" panels, the commands that open the two list windows,
// and closing them and the sticky notes at shut-down.
#include <QAction>
#include <QLabel>
#include <QTimer>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/PlainToolTip.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/mainwindow/ui/ScreenPlacement.h"
#include "app/shell/reminders/ReminderList.h"
#include "app/shell/reminders/ReminderStates.h"
#include "app/shell/reminders/Reminders.h"
#include "app/shell/reminders/ui/StickyNote.h"
#include "app/shell/reminders/ui/frmReminder.h"

namespace klv {

namespace {

// The first tick comes a while after the window loads; afterwards the ticker runs every 5 seconds.
constexpr int kFirstTickMs = 15000;
constexpr int kTickMs = 5000;

}  // namespace

void FrmMain::wireReminders() {
    WakeupTimer = new QTimer(this);
    WakeupTimer->setObjectName(QStringLiteral("WakeupTimer"));
    WakeupTimer->setInterval(kFirstTickMs);
    connect(WakeupTimer, &QTimer::timeout, this, &FrmMain::WakeupTimer_Timer);
    WakeupTimer->start();

    for (int index : {1, 2})
        on(QStringLiteral("mnuReminder(%1)").arg(index), [this, index] { mnuReminder_Click(index); });
    // From the notification menu too, without restoring a minimised main window.
    on(QStringLiteral("SysTrayReminders"), [this] { mnuReminder_Click(1); });
    on(QStringLiteral("SysTrayTodos"), [this] { mnuReminder_Click(2); });

    connect(&reminderNews(), &ReminderNews::wakeUp, this, [this] {
        WakeupTimer->setInterval(kTickMs);
        WakeupTimer->start();
    });
    // Another database is current: texts collected from the one before are dropped, not shown.
    connect(&currentDatabase(), &CurrentDatabase::contentsReplaced, this, [this] {
        ticker_.Clear();
        RunGuarded(QStringLiteral("CheckRemindersAndTodos"), [] { CheckRemindersAndTodos(); });
    });
    connect(this, &FrmMain::shuttingDown, this, [this] {
        WakeupTimer->stop();
        if (ReminderWindow) ReminderWindow->close();
        ReminderWindow.clear();
        if (ToDoWindow) ToDoWindow->close();
        ToDoWindow.clear();
        CloseStickyNotes();
    });
}

void FrmMain::WakeupTimer_Timer() {
    RunGuarded(QStringLiteral("WakeupTimer_Timer"), [&] {
        const TickOutcome tick = ticker_.Tick();
        if (tick.stopTimer) {
            WakeupTimer->stop();
            return;
        }
        if (WakeupTimer->interval() != kTickMs) WakeupTimer->setInterval(kTickMs);
        for (qint32 id : tick.stickyIds) ShowStickyNote(id, tick.stickyDbPath);
        QLabel* reminder = panels_.value(QStringLiteral("Reminder"));
        reminder->setText(tick.reminder.text);
        reminder->setToolTip(PlainToolTip(tick.reminder.toolTip));
        QLabel* todo = panels_.value(QStringLiteral("ToDo"));
        todo->setText(tick.todo.text);
        todo->setToolTip(PlainToolTip(tick.todo.toolTip));
    });
}

void FrmMain::mnuReminder_Click(int index) {
    QPointer<frmReminder>& window = index == 1 ? ReminderWindow : ToDoWindow;
    if (window) return;
    QAction* entry = command(QStringLiteral("mnuReminder(%1)").arg(index));
    window = new frmReminder(ReminderListConfigFor(index), this);
    // Closed however: the entry offers the window again.
    connect(window, &QObject::destroyed, this, [entry] { entry->setEnabled(true); });
    CentreOnMainScreen(window);
    window->show();
    entry->setEnabled(false);
}

}  // namespace klv
