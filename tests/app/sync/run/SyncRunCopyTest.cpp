// What a run copies each way: records, documents in their stored form, annotations, further filings,
// a portable side, the marks of both sides, an item kept only as versions, and the summary.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>
#include <optional>

#include "app/common/LongOperation.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "app/storage/runs/RunDriving.h"
#include "platform/dao/TextIndex.h"

#include "tests/app/sync/run/SyncRunSupport.h"

using namespace klv;
using namespace synctest;

TEST_F(SyncRunTest, APairCopiedBothWaysMatchesAfterwardsAndASecondComparisonFindsNothing) {
    // Here: two documents (one a further filing), a memo with an annotation. There: a document in
    // a folder this side lacks, a newer edition of the report, and a newer annotation.
    setTime("docs/Work/Plan.doc", kOld);
    setField(db(), 3, "Modified", QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    setField(db(), 3, "Description", "mine");
    addRow("Object", {{"ObjectID", 20},
                      {"masterID", 20},
                      {"ObjectName", "Call"},
                      {"ObjectType", "Memo"},
                      {"Type", "Reminder"},
                      {"ObjectContainer", "Cab\\"},
                      {"Status", 2},
                      {"FilePath", "Pending"},
                      {"Modified", kOld}});
    addRow("Annotation", {{"ObjectID", 20},
                          {"AnnoID", 1},
                          {"AnnoCreation", kOld},
                          {"AnnoModification", kOld},
                          {"Annotation", "ring twice"}});
    putOtherFile(2, "Cab\\Money\\", "Budget.xls", "other/Finance/Budget.xls", "the budget");
    put(other(), {{"ObjectID", 3},
                  {"masterID", 3},
                  {"ObjectName", "Money"},
                  {"ObjectType", "Folder"},
                  {"ObjectContainer", "Cab\\"},
                  {"Description", "cash"}});
    setTime("other/Finance/Budget.xls", kOld);
    putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their older report", kOld);
    setTime("other/Mail/report.doc", kOld);
    put(other(), {{"ObjectID", 5},
                  {"masterID", 5},
                  {"ObjectName", "Call"},
                  {"ObjectType", "Memo"},
                  {"Type", "Reminder"},
                  {"ObjectContainer", "Cab\\"},
                  {"Status", 16},
                  {"FilePath", "Done"},
                  {"Modified", kNew},
                  {"Description", "weekly now"}});
    put(other(),
        {{"ObjectID", 5},
         {"AnnoID", 9},
         {"AnnoCreation", kOld},
         {"AnnoModification", kNew},
         {"Annotation", "ring once"}},
        "Annotation");
    compare();

    // Driven by the runner the wizard uses: one row a piece, progress after each.
    SyncRun sync(sides(), model);
    ASSERT_EQ(sync.open(), "");
    LongOperation runner;
    DriveBatchRun(runner, {[&] { return &sync; }});
    QSignalSpy progress(&runner, &LongOperation::progressed);
    QList<qint32> added;
    QObject::connect(&currentDatabase(), &CurrentDatabase::objectsChanged, &runner,
                     [&](const QList<qint32>& ids, ItemChange what) {
                         if (what == ItemChange::Added) added << ids;
                     });
    runner.press();
    for (int i = 0; i < 200 && runner.state() != LongOperationState::Done; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(runner.state(), LongOperationState::Done);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toInt(), sync.count());
    sync.close();
    const SyncRunSummary& summary = sync.summary();
    EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
    // Four items, each counted once: Plan and Budget (their documents went with their records),
    // the report (record and document) and the reminder (record and note).
    EXPECT_EQ(summary.done, 4) << summary.text().toStdString();
    EXPECT_EQ(summary.skipped, 0) << summary.text().toStdString();

    // There: the plan with its document below the other side's root, time and bytes kept.
    EXPECT_EQ(readFile("other/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(mtime("other/Work/Plan.doc"), kOld.toSecsSinceEpoch());
    QString plan = at("other/Work/Plan.doc");
    EXPECT_EQ(otherField("select FilePath from Object where ObjectName = 'Plan.doc'"),
              MakeStoredPath(otherPath, plan, false));
    EXPECT_EQ(otherRow("Plan.doc", {"VolName", "Label", "Status", "Published", "ObjectContainer"}),
              "OTHER|Shelf|1|No|Cab\\");
    EXPECT_EQ(objectField(1, "Published"), "Yes");
    EXPECT_TRUE(objectField(1, "Status").toInt() & statusbit::Published);
    // The report's record and its document came over; its Status keeps its bits and gains 1.
    EXPECT_EQ(otherRow("report.doc", {"Description", "Status"}), "mine|1");
    EXPECT_EQ(readFile("other/Mail/report.doc"), contents[3]);
    // Here: the budget with the folder above it, below this side's root.
    EXPECT_EQ(readFile("docs/Finance/Budget.xls"), "the budget");
    EXPECT_EQ(objectField(21, "ObjectName") + "|" + objectField(21, "ObjectType") + "|" +
                  objectField(21, "Description"),
              "Money|Folder|cash");
    EXPECT_EQ(objectField(22, "ObjectName") + "|" + objectField(22, "ObjectContainer"),
              "Budget.xls|Cab\\Money\\");
    EXPECT_EQ(otherField("select Published from Object where ObjectID = 2"), "Yes");
    // The newer annotation replaced the older one. The reminder's record came back with its
    // repeat code as it is (no mark added to it) and its own status text.
    dao::RecordsetPtr note = db()->OpenRecordset("select Annotation from Annotation where ObjectID = 20");
    EXPECT_EQ(note->Field(0).toString(), "ring once");
    EXPECT_EQ(
        objectField(20, "Status") + "|" + objectField(20, "Description") + "|" + objectField(20, "FilePath"),
        "16|weekly now|Pending");
    // The program's catalogue stayed current, and the explorer is told to refill.
    EXPECT_EQ(dbstate().CurrentDbPath, dbPath);
    EXPECT_TRUE(sync.changedCurrent());
    // The lists hear of the folder and the item that came in.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (QList<qint32>{21, 22}));

    compare();
    EXPECT_EQ(differences(), QStringList{});
    // A medium that keeps times to two seconds rounds them; that is no difference either.
    setTime("other/Work/Plan.doc", kOld.addSecs(1));
    setTime("docs/Finance/Budget.xls", kOld.addMSecs(-1500));
    compare();
    EXPECT_EQ(differences(), QStringList{});
    EXPECT_EQ(integrity(), "ok");
    EXPECT_EQ(integrity(otherPath), "ok");
}

TEST_F(SyncRunTest, LayeredDocumentsTravelInTheirStoredForm) {
    // A compressed document new there, and an encrypted edition of one both sides hold.
    const QString packed = layer("docs/Work/Plan.doc", ".klc");
    putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report");
    setTime("other/Mail/report.doc", kOld);
    const QString sealed = layer("docs/Mail/report.doc", ".kle");
    setTime(sealed.mid(t.size() + 1), kNew);
    compare();
    const SyncRunSummary summary = run();
    EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
    QFile a(packed), b(at("other/Work/Plan.doc.klc"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_FALSE(QFile::exists(at("other/Work/Plan.doc")));
    // The encrypted form took the plain one's place: one stored form only, the new one.
    EXPECT_FALSE(QFile::exists(at("other/Mail/report.doc")));
    EXPECT_EQ(plainOf(at("other/Mail/report.doc")), contents[3]);
    compare();
    EXPECT_EQ(differences(), QStringList{});
}

TEST_F(SyncRunTest, ANewItemBecomesAFurtherFilingOnlyWhereEverythingAgrees) {
    // There: a memo of the same name elsewhere, and one of the same name, place and text.
    addRow("Object", noteRow(20, 20, "Idea", "Cab\\"));
    addRow("Object", noteRow(21, 21, "Todo", "Cab\\"));
    put(other(), noteRow(7, 7, "Idea", "Elsewhere\\"));
    put(other(), noteRow(8, 8, "Todo", "Cab\\"));
    closeOther();
    // Todo was created there after the comparison, which still lists it as new there.
    SyncRun sync(sides(), QList<DiffRow>{recordRow(SyncDirection::ToTarget, 20, 0),
                                         recordRow(SyncDirection::ToTarget, 21, 0)});
    ASSERT_EQ(sync.open(), "");
    for (int p = 0; p < sync.count();) p = sync.runFrom(p);
    sync.close();
    EXPECT_EQ(sync.summary().done, 2) << sync.summary().text().toStdString();
    EXPECT_EQ(
        otherField("select masterID from Object where ObjectName = 'Idea' and ObjectContainer = 'Cab\\'"),
        otherField("select ObjectID from Object where ObjectName = 'Idea' and ObjectContainer = 'Cab\\'"));
    EXPECT_EQ(otherField("select masterID from Object where ObjectName = 'Todo' and ObjectID <> 8"), "8");
}

TEST_F(SyncRunTest, APortableSideThatHoldsTheItemOnlyTakesItsDates) {
    const QDateTime newer(QDate(2024, 5, 6), QTime(7, 8, 9));
    addRow("Object", noteRow(20, 20, "Idea", "Cab\\", {{"Modified", newer}}));
    // There: a reference of that name first, then the master row that is to take the dates.
    put(other(), noteRow(6, 7, "Idea", "Cab\\"));
    put(other(), noteRow(7, 7, "Idea", "Cab\\"));
    closeOther();
    SyncSides s = sides();
    s.target.portable = true;
    SyncRun sync(s, QList<DiffRow>{recordRow(SyncDirection::ToTarget, 20, 0)});
    ASSERT_EQ(sync.open(), "");
    for (int p = 0; p < sync.count();) p = sync.runFrom(p);
    sync.close();
    EXPECT_EQ(sync.summary().done, 1) << sync.summary().text().toStdString();
    EXPECT_EQ(otherField("select count(*) from Object where ObjectName = 'Idea'"), "2") << "no row added";
    EXPECT_EQ(other()->OpenRecordset("select Modified from Object where ObjectID = 7")->Field(0).toDateTime(),
              newer);
    EXPECT_EQ(otherField("select Modified is null from Object where ObjectID = 6"), "1")
        << "the reference stays";
}

TEST_F(SyncRunTest, KeysAreTakenAsNumbersAndAReadOnlyTargetIsNotWritten) {
    // An annotation row whose item was removed from the other side after the comparison.
    put(other(), {{"ObjectID", 5},
                  {"masterID", 5},
                  {"ObjectName", "Call"},
                  {"ObjectType", "Memo"},
                  {"ObjectContainer", "Cab\\"}});
    addRow("Object", {{"ObjectID", 20},
                      {"masterID", 20},
                      {"ObjectName", "Call"},
                      {"ObjectType", "Memo"},
                      {"ObjectContainer", "Cab\\"}});
    addRow("Annotation", {{"ObjectID", 20},
                          {"AnnoID", 1},
                          {"AnnoCreation", kOld},
                          {"AnnoModification", kOld},
                          {"Annotation", "x"}});
    compare();
    other()->Execute("delete from Object where ObjectID = 5");
    const SyncRunSummary gone = run();
    EXPECT_EQ(gone.failed, 1) << gone.text().toStdString();
    EXPECT_EQ(otherField("select count(*) from Annotation"), "0");

    // The item gone there is listed as new there again; a target that cannot be written gets nothing.
    compare();
    const QString rows = otherField("select count(*) from Object");
    SyncSides s = sides();
    s.targetReadOnly = true;
    const SyncRunSummary readOnly = run(s);
    EXPECT_EQ(readOnly.done, 0);
    EXPECT_EQ(readOnly.failed, 1) << readOnly.text().toStdString();
    // The item says why, before anything is tried there.
    EXPECT_TRUE(readOnly.messages.join("\n").contains(otherPath + " cannot be written."))
        << readOnly.text().toStdString();
    EXPECT_EQ(otherField("select count(*) from Object"), rows);
}

TEST_F(SyncRunTest, RowsCopiedInAreFoundThroughTheOtherSidesSearchIndex) {
    SearchIndexKeeper::instance().keep(other());
    SearchIndexKeeper::instance().finish();
    ASSERT_EQ(dao::TextIndex::state(*other(), ObjectTextIndex()), dao::TextIndexState::Ready);
    compare();  // Plan.doc and report.doc are new there
    const SyncRunSummary summary = run();
    ASSERT_EQ(summary.failed, 0) << summary.text().toStdString();
    const QString id = otherField("select ObjectID from Object where ObjectName = 'Plan.doc'");
    const TextSearch search{SearchField::Name, "Plan.d"};
    const std::optional<QList<qint32>> candidates = IndexCandidates(other(), search);
    ASSERT_TRUE(candidates.has_value());
    EXPECT_TRUE(candidates->contains(id.toInt()));
    EXPECT_EQ(FindObjects(other(), search, SearchPath::Indexed), QList<qint32>{id.toInt()});
}

// A record update takes the origin's columns and keeps the destination's own marks: its
// archive, migration, restore and publish bits and texts stay, and it gains the created bit.
TEST_F(SyncRunTest, ARecordUpdateKeepsTheDestinationsOwnMarks) {
    const int all = statusbit::Archived | statusbit::Migrated | statusbit::Restored | statusbit::Published;
    struct Case {
        const char* what;
        bool toHere;
        int status;  // the destination's
    };
    const Case cases[] = {
        {"there, with every mark", false, all},
        {"here, with every mark", true, all},
        {"there, archived and published", false, statusbit::Archived | statusbit::Published},
        {"there, without marks", false, 0},
    };
    const QVariantMap marks{
        {"Archived", "A-1"}, {"Migrated", "M-2"}, {"Published", "Yes"}, {"Restored", "Yes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshOther();
        db()->Execute("delete from Object where ObjectID = 20");
        QVariantMap here{{"Modified", c.toHere ? kOld : kNew}, {"Description", "mine"}};
        QVariantMap there{{"Modified", c.toHere ? kNew : kOld}, {"Description", "theirs"}};
        QVariantMap& dest = c.toHere ? here : there;
        dest.insert(marks);
        dest.insert("Status", c.status);
        addRow("Object", noteRow(20, 20, "Call", "Cab\\", here));
        put(other(), noteRow(5, 5, "Call", "Cab\\", there));
        compare();
        checkOnly({"Call"});
        const SyncRunSummary summary = run();
        ASSERT_EQ(summary.done, 1) << summary.text().toStdString();
        const QStringList columns{"Description", "Status", "Archived", "Migrated", "Published", "Restored"};
        const QString expected = QStringList{c.toHere ? "theirs" : "mine",
                                             QString::number(c.status | statusbit::Registered),
                                             "A-1",
                                             "M-2",
                                             "Yes",
                                             "Yes"}
                                     .join('|');
        if (c.toHere) {
            QStringList got;
            for (const QString& column : columns) got << objectField(20, column);
            EXPECT_EQ(got.join('|'), expected);
        } else {
            EXPECT_EQ(otherRow("Call", columns), expected);
        }
    }
}

// A new item copied to the other side is marked published in its own catalogue: its master
// keeps the marks it holds and gains Published.
TEST_F(SyncRunTest, ANewItemsMasterKeepsItsMarksAndGainsPublished) {
    setField(db(), 1, "Status", statusbit::Registered | statusbit::Archived);
    compare();
    const SyncRunSummary summary = run();
    ASSERT_EQ(summary.failed, 0) << summary.text().toStdString();
    EXPECT_EQ(objectField(1, "Status").toInt(),
              statusbit::Registered | statusbit::Archived | statusbit::Published);
    EXPECT_EQ(objectField(1, "Published"), "Yes");
}

// An item whose document was migrated off-line: its record goes without the document, and the
// next comparison has nothing left checked for it.
TEST_F(SyncRunTest, AnItemWhoseDocumentWasMigratedOffLineGoesWithoutIt) {
    for (const int status : {statusbit::Migrated, statusbit::Archived}) {
        SCOPED_TRACE(status);
        db()->Execute("delete from Object where ObjectID = 60");
        freshOther();
        addFile(60, "Away.doc", "docs/Old/Away.doc", "", "", 0, {{"Status", status}, {"Modified", kOld}});
        compare();
        const SyncRunSummary summary = run();
        EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
        QString away = at("docs/Old/Away.doc");
        EXPECT_EQ(otherRow("Away.doc", {"FilePath"}), MakeStoredPath(otherPath, away, false));
        compare();
        for (int i = 0; i < model.rowCount(); ++i) {
            const DiffRow& r = model.rowAt(i);
            if (r.source.text.contains("Away.doc")) {
                EXPECT_FALSE(model.isChecked(i)) << int(r.kind);
            }
        }
    }
}

// The summary stays a box whose OK button can be reached: past a dozen reasons the rest are
// counted, never dropped silently.
TEST(SyncRunSummaryText, NamesAtMostADozenReasonsAndCountsTheRest) {
    struct Case {
        int reasons;
        int linesShown;
        QString last;
    };
    for (const Case& c : {Case{0, 1, "Synchronized: 5 done, 1 skipped, 0 failed."}, Case{12, 13, "reason 12"},
                          Case{13, 14, "... and 1 more."}, Case{53, 14, "... and 41 more."}}) {
        SyncRunSummary summary;
        summary.done = 5;
        summary.skipped = 1;
        summary.failed = c.reasons;
        for (int i = 1; i <= c.reasons; ++i) summary.messages << QStringLiteral("reason %1").arg(i);
        const QStringList lines = summary.text().split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.size(), c.linesShown) << c.reasons;
        EXPECT_EQ(lines.last(), c.last) << c.reasons;
        EXPECT_EQ(lines.first(),
                  QStringLiteral("Synchronized: 5 done, 1 skipped, %1 failed.").arg(c.reasons));
    }
}
