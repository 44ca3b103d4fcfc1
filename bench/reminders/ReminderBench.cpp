// The main window's 5-second tick on a catalogue of 100,000 items, 2,000 of them reminders and
// to-dos. When nothing has changed since the tick before: lists that have run out are filled
// again (the worst such tick), a list that still holds texts only shows the next, and where
// nothing is due every tick fills both lists. For comparison, the tick after a change, which
// refreshes the states and collects the texts afresh.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QVariant>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/shell/reminders/ReminderStates.h"
#include "app/shell/reminders/ReminderTicker.h"
#include "app/shell/reminders/RepeatSteps.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

using namespace klv;

namespace {

constexpr int kItems = 100000;
constexpr int kMemos = 2000;  // half reminders, half to-dos
const QDateTime kNow(QDate(2024, 5, 6), QTime(12, 0));

// Reminders and to-dos the way a catalogue collects them over years: most of them over and done,
// some stopped or suspended, some repeating, a few due now and a few still to come.
void addMemo(const dao::RecordsetPtr& rs, int id, int n, bool somethingDue) {
    const bool reminder = n % 2 == 0;
    const int kind = (n / 2) % 20;
    QDateTime start = kNow.addDays(-3650 + (n * 7) % 3600);
    QDateTime end = start.addDays(1);
    QString status;
    int code = reschedule::OneTime;
    if (reminder) {
        status = QStringLiteral("Expired");
        if (kind == 1) status = QStringLiteral("Stopped");
        if (kind == 2 || kind == 3) {
            // Repeating, moved on to a period still to come.
            code = kind == 2 ? reschedule::Weekly : reschedule::Monthly;
            start = kNow.addDays(2 + n % 20);
            end = start.addSecs(3600);
            status = QStringLiteral("Rescheduled");
        }
        if (kind == 4) {
            start = kNow.addDays(1 + n % 300);
            end = start.addDays(1);
            status = QString();
        }
        if (kind == 5 && somethingDue) {
            start = kNow.addSecs(-3600 * (1 + n % 5));
            end = kNow.addSecs(3600 * (1 + n % 7));
            status = QStringLiteral("Active");
        }
    } else {
        status = QStringLiteral("Completed");
        if (kind == 1) status = QStringLiteral("Suspended");
        if (kind == 2) status = QStringLiteral("Late");
        if (kind == 3) {
            code = reschedule::Monthly;
            start = kNow.addDays(3 + n % 25);
            end = start.addDays(2);
            status = QStringLiteral("Rescheduled");
        }
        if (kind == 4) {
            start = kNow.addDays(1 + n % 300);
            end = start.addDays(3);
            status = QString();
        }
        if (kind == 5 && somethingDue) {
            start = kNow.addDays(-1 - n % 4);
            end = kNow.addDays(1 + n % 9);
            status = QStringLiteral("Pending");
        }
        // Started to-dos that are not done stay in the ticker until they are.
        if (kind == 2 && !somethingDue) status = QStringLiteral("Completed");
    }
    rs->AddNew();
    rs->SetField("ObjectID", id);
    rs->SetField("MasterID", id);
    rs->SetField("ObjectName", QStringLiteral("%1 %2").arg(reminder ? "Reminder" : "To-do").arg(id));
    rs->SetField("ObjectContainer", QStringLiteral("Cab\\%1\\").arg(reminder ? "Reminders" : "ToDo"));
    rs->SetField("ObjectType", QStringLiteral("Memo"));
    rs->SetField("Type", reminder ? QStringLiteral("Reminder") : QStringLiteral("ToDo"));
    rs->SetField("FilePath", status);
    rs->SetField("Status", code);
    rs->SetField("ObjDate1", start);
    rs->SetField("ObjDate2", end);
    rs->SetField("Description",
                 QStringLiteral("Something to remember about item %1, with a few more words.").arg(id));
    rs->SetField("Arguments", QString());
    rs->Update();
}

void addItem(const dao::RecordsetPtr& rs, int id) {
    const bool memo = id % 10 == 0;
    rs->AddNew();
    rs->SetField("ObjectID", id);
    rs->SetField("MasterID", id);
    rs->SetField("ObjectName", QStringLiteral("Document %1.doc").arg(id));
    rs->SetField("ObjectContainer", QStringLiteral("Cab\\F%1\\").arg(id % 1000));
    rs->SetField("ObjectType", memo ? QStringLiteral("Memo") : QStringLiteral("Electronic Files"));
    rs->SetField("Type", memo ? QStringLiteral("Notes") : QStringLiteral("Word Document"));
    rs->SetField("FilePath", QStringLiteral("/home/user/Documents/Letters/document-%1.doc").arg(id));
    rs->SetField("Status", 1);
    rs->SetField("ObjDate1", kNow.addDays(-(id % 4000)));
    rs->SetField("ObjDate2", kNow.addDays(-(id % 4000)));
    rs->SetField("Description", QStringLiteral("A short description of the document."));
    rs->Update();
}

// A catalogue made current and connected, its states up to date.
struct Catalogue {
    explicit Catalogue(bool somethingDue) {
        path = dir.filePath(somethingDue ? "due.klv" : "quiet.klv");
        dbclass().createDB(path);
        const dao::DatabasePtr db = OpenKlvDatabase(path);
        db->BeginTrans();
        const dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("Object"));
        const int step = kItems / kMemos;
        int memo = 0;
        for (int id = 1; id <= kItems; ++id) {
            if (id % step == 0)
                addMemo(rs, id, memo++, somethingDue);
            else
                addItem(rs, id);
        }
        rs->Close();
        db->CommitTrans();
    }
    void makeCurrent() const {
        OpenKlvDatabase(path);
        dbstate().DbConnected = true;
        CheckRemindersAndTodos();
    }
    QTemporaryDir dir;
    QString path;
};

Catalogue& due() {
    static Catalogue c(true);
    return c;
}

Catalogue& quiet() {
    static Catalogue c(false);
    return c;
}

// Both lists have run out and nothing has changed: they are filled again.
void BM_TickRefillUnchanged(benchmark::State& state) {
    due().makeCurrent();
    ReminderTicker ticker;
    ticker.Tick();
    qint64 texts = 0;
    for (auto _ : state) {
        ticker.DueReminderTexts.clear();
        ticker.DueToDoTexts.clear();
        benchmark::DoNotOptimize(ticker.Tick());
        texts = ticker.DueReminderTexts.size() + ticker.DueToDoTexts.size() + 2;
    }
    state.counters["texts"] = double(texts);
}

// Lists that still hold texts: the next of each is shown.
void BM_TickShowNext(benchmark::State& state) {
    due().makeCurrent();
    ReminderTicker ticker;
    for (auto _ : state) {
        if (ticker.DueReminderTexts.size() < 2 || ticker.DueToDoTexts.size() < 2) {
            state.PauseTiming();
            ticker.DueReminderTexts.clear();
            ticker.DueToDoTexts.clear();
            ticker.Tick();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(ticker.Tick());
    }
}

// Nothing is due and nothing has changed: every tick fills both (empty) lists.
void BM_TickNothingDue(benchmark::State& state) {
    quiet().makeCurrent();
    ReminderTicker ticker;
    for (auto _ : state) benchmark::DoNotOptimize(ticker.Tick());
}

// After a change: both subtypes refreshed and collected afresh.
void BM_TickRefillAfterChange(benchmark::State& state) {
    due().makeCurrent();
    ReminderTicker ticker;
    for (auto _ : state) {
        ticker.Clear();
        benchmark::DoNotOptimize(ticker.Tick());
    }
}

BENCHMARK(BM_TickRefillUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickShowNext)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickNothingDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickRefillAfterChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Clock::setFixed(kNow);
    due();
    quiet();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ResetDbState();
    return 0;
}
