// Stop and reads that do not return: a run pauses after the item under way, ends a statement that
// runs on, and gives up a document whose read stalls without blaming another.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include "app/common/LongOperation.h"
#include "app/storage/runs/RunDriving.h"
#include "support/BlockedRead.h"

#include "tests/app/sync/run/SyncRunSupport.h"

using namespace klv;
using namespace synctest;

// Stop pauses the run only where an item of the list begins: every row of the item under way
// runs, its piece is kept, and the next item waits for Resume.
TEST_F(SyncRunTest, StopPausesTheRunAfterEveryRowOfTheItemUnderWay) {
    for (const auto& [id, name] : {std::pair{20, "First"}, std::pair{21, "Second"}})
        addRow("Object", noteRow(id, id, name, "Cab\\", {{"Description", "new"}}));
    addRow("Annotation", {{"ObjectID", 20},
                          {"AnnoID", 1},
                          {"AnnoCreation", kOld},
                          {"AnnoModification", kNew},
                          {"Annotation", "call back"}});
    for (const auto& [id, name] : {std::pair{7, "First"}, std::pair{8, "Second"}})
        put(other(), noteRow(id, id, name, "Cab\\", {{"Description", "old"}}));
    closeOther();
    // The first item: its record and its annotation; the second: its record.
    DiffRow annotation;
    annotation.kind = DiffKind::Annotation;
    annotation.direction = SyncDirection::ToTarget;
    annotation.source.held = true;
    annotation.source.masterId = 20;
    annotation.source.annoId = 1;
    annotation.source.text = "call back";
    annotation.target.masterId = 7;
    SyncRun sync(sides(), QList<DiffRow>{recordRow(SyncDirection::ToTarget, 20, 7), annotation,
                                         recordRow(SyncDirection::ToTarget, 21, 8)});
    ASSERT_EQ(sync.open(), "");
    sync.stopWanted = [] { return true; };
    EXPECT_EQ(sync.runFrom(0), 2);
    EXPECT_EQ(otherField("select Description from Object where ObjectID = 7"), "new");
    EXPECT_EQ(otherField("select Annotation from Annotation where ObjectID = 7"), "call back");
    EXPECT_EQ(otherField("select Description from Object where ObjectID = 8"), "old");
    closeOther();
    EXPECT_EQ(sync.runFrom(2), 3);
    sync.close();
    EXPECT_EQ(sync.summary().done, 2) << sync.summary().text().toStdString();
    EXPECT_EQ(otherField("select Description from Object where ObjectID = 8"), "new");
}

// A statement that runs on and on in the other catalogue (a heavy trigger there) holds neither
// the window nor the run: Stop ends it, and its piece is kept on neither side and counted failed.
TEST_F(SyncRunTest, StopEndsAStatementThatRunsOnAndThePieceIsKeptOnNeitherSide) {
    db()->Execute("delete from Object where ObjectType = 'Electronic Files'");
    addRow("Object", noteRow(20, 20, "First", "Cab\\"));
    addRow("Object", noteRow(21, 21, "Stuck", "Cab\\"));
    addRow("Object", noteRow(22, 22, "Later", "Cab\\"));
    closeOther();
    rawExec("create table Heavy(x)", otherPath);
    rawExec(
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 1000) "
        "insert into Heavy select i from c",
        otherPath);
    rawExec(
        "create trigger heavy after insert on Object when new.ObjectName = 'Stuck' "
        "begin select count(*) from Heavy a, Heavy b, Heavy c; end",
        otherPath);
    compare();
    SyncRun sync(sides(), model);
    ASSERT_EQ(sync.open(), "");
    LongOperation runner;
    DriveBatchRun(runner, {[&] { return &sync; }});
    QElapsedTimer clock;
    clock.start();
    runner.press();
    QTimer::singleShot(400, &runner, [&] {
        if (runner.state() == LongOperationState::Running) runner.press();
    });
    while (clock.elapsed() < 60000 && runner.state() == LongOperationState::Running)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_LT(clock.elapsed(), 4000);
    // Paused after the item under way: the one after it waits for Resume.
    EXPECT_EQ(runner.state(), LongOperationState::Paused);
    sync.close();
    const SyncRunSummary summary = sync.summary();
    EXPECT_EQ(summary.done, 0) << summary.text().toStdString();
    EXPECT_EQ(summary.failed, 2) << summary.text().toStdString();
    EXPECT_TRUE(summary.messages.join("\n").contains("Stuck - Operation canceled by user."))
        << summary.text().toStdString();
    EXPECT_EQ(otherField("select count(*) from Object where ObjectType = 'Memo'"), "0");
    for (int id : {20, 21, 22}) EXPECT_NE(objectField(id, "Published"), "Yes") << id;
    EXPECT_EQ(integrity(), "ok");
    EXPECT_EQ(integrity(otherPath), "ok");
}

// A document whose read never returns holds neither the run nor its window: the item fails
// after the time without progress, or at once when Stop is pressed, and the run goes on or
// pauses; its temporary goes once the read returns.
TEST_F(SyncRunTest, AReadThatBlocksFailsItsItemAfterItsTimeOrAtStop) {
    writeFile("docs/Stuck/stuck.doc", "never read");
    addFile(70, "stuck.doc", "docs/Stuck/stuck.doc");
    writeFile("docs/Stuck/after.doc", "read after it");
    addFile(71, "after.doc", "docs/Stuck/after.doc");
    klvtest::BlockedRead stuck(at("docs/Stuck/stuck.doc"));
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Stop pressed" : "no progress");
        stuck.block();
        compare();
        SyncRun sync(sides(), model);
        closeOther();
        ASSERT_EQ(sync.open(), "");
        LongOperation runner;
        DriveBatchRun(runner, {[&] { return &sync; }});
        // Long enough that a healthy read on a busy machine is not taken for a stalled one.
        const ScopedDocumentReadStall stall(std::chrono::milliseconds(stop ? 60000 : 1500));
        QElapsedTimer clock;
        clock.start();
        runner.press();
        // Stop, pressed while the document is read: the window takes it.
        if (stop)
            QTimer::singleShot(100, &runner, [&] {
                if (runner.state() == LongOperationState::Running) runner.press();
            });
        while (clock.elapsed() < 20000 && runner.state() == LongOperationState::Running)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_LT(clock.elapsed(), stop ? 4000 : 10000);
        EXPECT_EQ(runner.state(), stop ? LongOperationState::Paused : LongOperationState::Done);
        sync.close();
        const SyncRunSummary summary = sync.summary();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains(stop ? "stopped" : "no progress"))
            << summary.text().toStdString();
        // Without Stop the items after it went on; with it, the run paused after the item.
        EXPECT_EQ(summary.done, stop ? 2 : 3) << summary.text().toStdString();
        EXPECT_EQ(QFile::exists(at("other/Stuck/after.doc")), !stop);
        stuck.release();
        EXPECT_FALSE(QFile::exists(at("other/Stuck/stuck.doc")));
        // The temporary goes with the read's thread.
        for (int i = 0; i < 500 && !files("other").filter(".tmp").isEmpty(); ++i) QThread::msleep(10);
        EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
        freshOther();
    }
    EXPECT_EQ(stuck.blocked(), 2);
}

// A read that stalls is judged by its own time alone: a new item whose document is read after
// it, while the stalled copy still holds its thread, is copied, and the run waits for the
// stalled one once.
TEST_F(SyncRunTest, AStalledReadIsNeverBlamedOnTheDocumentReadAfterIt) {
    putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
    setTime("other/Mail/report.doc", kOld);
    setTime("docs/Mail/report.doc", kNew);
    addDocument(5, "summary.doc", "docs/Mail/summary.doc", Text("summary"));
    compare();
    // The report's newer copy is started before the summary, new there, is read.
    const QStringList rows = differences();
    const auto rowOf = [&](const QString& text) {
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].contains(text)) return i;
        return -1;
    };
    ASSERT_GE(rowOf("report.doc"), 0) << rows.join("\n").toStdString();
    ASSERT_LT(rowOf("report.doc"), rowOf("summary.doc")) << rows.join("\n").toStdString();
    klvtest::BlockedRead stuck(at("docs/Mail/report.doc"));
    // Long enough that the run's own work on a busy machine stays well inside a second stall.
    const auto stall = std::chrono::milliseconds(3000);
    const ScopedDocumentReadStall limit(stall);
    SyncRun sync(sides(), model);
    closeOther();
    ASSERT_EQ(sync.open(), "");
    QElapsedTimer clock;
    clock.start();
    for (int p = 0; p < sync.count();) p = sync.runFrom(p);
    const qint64 took = clock.elapsed();
    sync.close();
    stuck.release();
    const SyncRunSummary summary = sync.summary();
    EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
    EXPECT_TRUE(summary.messages.join("\n").contains("report.doc: reading it made no progress for 3 seconds"))
        << summary.text().toStdString();
    EXPECT_EQ(readFile("other/Mail/summary.doc"), contents[5]);
    EXPECT_EQ(readFile("other/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(readFile("other/Mail/report.doc"), "their report");
    // Waiting for the stalled read twice would take twice its limit.
    EXPECT_LT(took, 2 * stall.count() - 300);
    for (int i = 0; i < 500 && !files("other").filter(".tmp").isEmpty(); ++i) QThread::msleep(10);
    EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
}

// The same for a document that replaces the other side's copy: read while the run goes on, its
// copy alone is given up, and the copy there stays as it was.
TEST_F(SyncRunTest, AReplacingReadThatBlocksFailsOnlyItsOwnItem) {
    bothDocumentsNewerHere();
    compare();
    klvtest::BlockedRead stuck(at("docs/Mail/report.doc"));
    SyncRun sync(sides(), model);
    closeOther();
    ASSERT_EQ(sync.open(), "");
    // Long enough that a healthy read on a busy machine is not taken for a stalled one.
    const ScopedDocumentReadStall stall(std::chrono::milliseconds(1500));
    QElapsedTimer clock;
    clock.start();
    for (int p = 0; p < sync.count();) p = sync.runFrom(p);
    EXPECT_LT(clock.elapsed(), 10000);
    sync.close();
    stuck.release();
    const SyncRunSummary summary = sync.summary();
    EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
    EXPECT_TRUE(summary.messages.join("\n").contains("no progress")) << summary.text().toStdString();
    EXPECT_EQ(readFile("other/Mail/report.doc"), "their report");
    EXPECT_EQ(readFile("other/Work/Plan.doc"), contents[1]);
    for (int i = 0; i < 500 && !files("other").filter(".tmp").isEmpty(); ++i) QThread::msleep(10);
    EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
}
