// Executing the checked differences between two catalogues on fake media: records, documents
// and annotations each way, the summary, a second comparison that finds nothing, destinations
// that are refused, a full or read-only destination, a vanished origin and a killed run.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/mount.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <optional>

#include "app/common/LongOperation.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/database/settings/KlvSettings.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "app/sync/CompareCatalogues.h"
#include "app/sync/DifferenceModel.h"
#include "app/sync/run/DocumentCopy.h"
#include "app/sync/run/SyncRun.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/TextIndex.h"
#include "support/BlockedRead.h"
#include "support/ForkChild.h"
#include "support/SmallDisk.h"
#include "tests/app/archive/ArchiveSupport.h"
#include "tests/platform/dao/FlushLog.h"

using namespace klv;

namespace {

const QDateTime kOld(QDate(2024, 3, 1), QTime(9, 0));
const QDateTime kNew(QDate(2024, 6, 1), QTime(9, 0));
const QDateTime kFuture(QDate(2030, 1, 1), QTime(9, 0));

class SyncRunTest : public archivetest::ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        mount("other", DriveType::Fixed, "OTHER");
        otherPath = at("other/other.klv");
        dbclass().createDB(otherPath);
        // Both sides file their items in the cabinet Cab.
        addRow("Object",
               {{"ObjectID", 10}, {"masterID", 10}, {"ObjectName", "Cab"}, {"ObjectType", "Cabinet"}});
        put(other(), {{"ObjectID", 1}, {"masterID", 1}, {"ObjectName", "Cab"}, {"ObjectType", "Cabinet"}});
    }
    void TearDown() override {
        otherDb.reset();
        ArchiveTest::TearDown();
    }

    // The other side as it was at the start: a new catalogue with the cabinet, no documents.
    void freshOther() {
        closeOther();
        QDir(at("other")).removeRecursively();
        QDir().mkpath(at("other"));
        dbclass().createDB(otherPath);
        put(other(), {{"ObjectID", 1}, {"masterID", 1}, {"ObjectName", "Cab"}, {"ObjectType", "Cabinet"}});
    }
    const dao::DatabasePtr& other() {
        if (!otherDb) otherDb = dao::DBEngine::OpenDatabase(otherPath, false, false, DatabaseConnectText());
        return otherDb;
    }
    void closeOther() {
        if (otherDb) otherDb->Close();
        otherDb.reset();
    }
    static void put(const dao::DatabasePtr& db, const QVariantMap& values, const QString& table = "Object") {
        dao::RecordsetPtr rs = db->OpenRecordset(table);
        rs->AddNew();
        for (auto it = values.begin(); it != values.end(); ++it) rs->SetField(it.key(), it.value());
        rs->Update();
    }
    // A note memo's row, filed "at the desk".
    static QVariantMap noteRow(int id, int master, const QString& name, const QString& container,
                               const QVariantMap& more = {}) {
        QVariantMap row{{"ObjectID", id},       {"masterID", master}, {"ObjectName", name},
                        {"ObjectType", "Memo"}, {"Type", "Notes"},    {"ObjectContainer", container},
                        {"FilePath", "desk"}};
        row.insert(more);
        return row;
    }
    // A document of the other catalogue, its file below other/.
    void putOtherFile(int id, const QString& container, const QString& name, const QString& relative,
                      const QByteArray& bytes, const QDateTime& modified = QDateTime()) {
        writeFile(relative, bytes);
        QString p = at(relative);
        put(other(), {{"ObjectID", id},
                      {"masterID", id},
                      {"ObjectName", name},
                      {"ObjectType", "Electronic Files"},
                      {"ObjectContainer", container},
                      {"FilePath", MakeStoredPath(otherPath, p, false)},
                      {"Modified", modified.isValid() ? QVariant(modified) : QVariant()},
                      {"Status", 1}});
    }
    // The other catalogue's document row 4 in Cab, named name, its FilePath as stored.
    void putOtherDocument(const QString& name, const QString& filePath, const QDateTime& modified) {
        put(other(), {{"ObjectID", 4},
                      {"masterID", 4},
                      {"ObjectName", name},
                      {"ObjectType", "Electronic Files"},
                      {"ObjectContainer", "Cab\\"},
                      {"FilePath", filePath},
                      {"Modified", modified}});
    }
    // The other catalogue's report.doc, its row naming place and changed before this side's.
    void putOtherReport(QString place) {
        putOtherDocument("report.doc", MakeStoredPath(otherPath, place, false), kOld);
    }
    // The report and the plan on both sides, this side's copies the newer.
    void bothDocumentsNewerHere() {
        putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
        setTime("other/Mail/report.doc", kOld);
        putOtherFile(6, "Cab\\", "Plan.doc", "other/Work/Plan.doc", "their plan", kOld);
        setTime("other/Work/Plan.doc", kOld);
        setTime("docs/Work/Plan.doc", kNew);
        setTime("docs/Mail/report.doc", kNew);
    }
    static void setField(const dao::DatabasePtr& db, int id, const QString& field, const QVariant& value) {
        dao::RecordsetPtr rs = db->OpenRecordset(QString("select * from Object where ObjectID = %1").arg(id));
        ASSERT_FALSE(rs->IsEOF());
        rs->Edit();
        rs->SetField(field, value);
        rs->Update();
    }
    // Columns of the other catalogue's row with this name, joined with "|".
    QString otherRow(const QString& name, const QStringList& fields) {
        dao::RecordsetPtr rs =
            other()->OpenRecordset("select * from Object where ObjectName = '" + name + "'");
        if (rs->IsEOF()) return "<no row>";
        QStringList out;
        for (const QString& f : fields) out << rs->Field(f).toString();
        return out.join('|');
    }
    void setTime(const QString& relative, const QDateTime& when) {
        QFile f(at(relative));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }

    SyncSides sides() const {
        SyncSides s;
        s.source = {dbPath, at("docs"), "DATA", "", false, true};
        s.target = {otherPath, at("other"), "OTHER", "Shelf", false, true};
        return s;
    }
    // Compares the cabinet Cab of both sides into a fresh list with the default checks.
    void compare() {
        closeOther();
        model.clear();
        ASSERT_TRUE(db());  // the current catalogue's connection, let go by an integrity check
        const SyncComparison cmp = CompareWithCatalogue(otherPath, {10}, {});
        ASSERT_TRUE(cmp.opened) << cmp.refusal.toStdString();
        model.append(cmp.result.entries);
    }
    SyncRunSummary run(const SyncSides& s) {
        closeOther();
        return RunSyncRows(s, model);
    }
    SyncRunSummary run() { return run(sides()); }
    // The rows that would still copy something, as "kind direction name".
    QStringList differences() const {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i) {
            const DiffRow& r = model.rowAt(i);
            if (r.direction != SyncDirection::ToTarget && r.direction != SyncDirection::ToSource) continue;
            out << QString("%1 %2 %3")
                       .arg(int(r.kind))
                       .arg(DirectionMark(r.direction),
                            r.source.text.isEmpty() ? r.target.text : r.source.text);
        }
        return out;
    }
    // Checks the executable rows of the entries whose records name these items, on either side,
    // and unchecks every other row: only those items run.
    void checkOnly(const QStringList& names) {
        bool entry = false;
        for (int i = 0; i < model.rowCount(); ++i) {
            const DiffRow& r = model.rowAt(i);
            if (r.kind == DiffKind::Separator) continue;
            if (r.kind == DiffKind::Record) {
                const QString& text = r.source.held ? r.source.text : r.target.text;
                entry = names.contains(text.section('\\', -1));
            }
            model.setData(model.index(i, 0), entry && model.isExecutable(i) ? Qt::Checked : Qt::Unchecked,
                          Qt::CheckStateRole);
        }
    }
    QString otherField(const QString& sql) {
        dao::RecordsetPtr rs = other()->OpenRecordset(sql);
        return rs->IsEOF() ? QString("<no row>") : rs->Field(0).toString();
    }
    qint64 mtime(const QString& relative) const {
        return QFileInfo(at(relative)).lastModified().toSecsSinceEpoch();
    }

    QString otherPath;
    dao::DatabasePtr otherDb;
    DifferenceModel model;
};

// A row written by hand, for what a comparison made earlier may hand the run.
DiffRow recordRow(SyncDirection d, qint32 sourceId, qint32 targetId) {
    DiffRow r;
    r.kind = DiffKind::Record;
    r.direction = d;
    r.source.held = sourceId != 0;
    r.source.objectId = r.source.masterId = sourceId;
    r.target.held = targetId != 0;
    r.target.objectId = r.target.masterId = targetId;
    r.source.text = r.target.text = "item";
    return r;
}

}  // namespace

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
    DriveWithRunner(runner, sync);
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

TEST_F(SyncRunTest, DestinationsThatAreNotTheDocumentsPlaceAreRefusedAndLeftAlone) {
    // Each case: what the other catalogue's report row names, and the file that must stay as it is.
    writeFile("home/notes.txt", "the user's own notes");
    writeFile("other/Mail/report.doc", "their report");
    QDir().mkpath(at("other/Out"));
    QFile::link(at("home"), at("other/Out/home"));
    struct Case {
        const char* what;
        QString file;     // what the row names
        QString guarded;  // the file that must not change
    };
    setTime("home/notes.txt", kOld);
    const Case cases[] = {
        {"outside the root", at("home/notes.txt"), at("home/notes.txt")},
        {"through a link out of the root", at("other/Out/home/notes.txt"), at("home/notes.txt")},
        {"the other catalogue itself", otherPath, otherPath},
        {"the open catalogue", dbPath, dbPath},
    };
    setField(db(), 3, "Modified", kNew);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other()->Execute("delete from Object where ObjectID = 4");
        putOtherReport(c.file);
        setTime("docs/Mail/report.doc", kFuture);
        compare();
        const QByteArray before = readFile(c.guarded.mid(t.size() + 1));
        const SyncRunSummary summary = run();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        const QByteArray after = readFile(c.guarded.mid(t.size() + 1));
        EXPECT_NE(after, contents[3]);
        // A catalogue's own rows may change in the run; the user's file may not.
        if (c.guarded != otherPath && c.guarded != dbPath) {
            EXPECT_EQ(after, before);
        }
        EXPECT_EQ(integrity(), "ok");
        EXPECT_EQ(integrity(otherPath), "ok");
    }
    // A row that names a file of the root which is not the document's place: refused as well.
    SyncRun sync(sides(), QList<DiffRow>{[&] {
                     DiffRow r;
                     r.kind = DiffKind::File;
                     r.direction = SyncDirection::ToTarget;
                     r.source = {true, true, at("docs/Mail/report.doc"), kNew, 3, 3, 0};
                     r.target = {true, true, at("other/Mail/report.doc"), kOld, 4, 4, 0};
                     return r;
                 }()});
    closeOther();
    ASSERT_EQ(sync.open(), "");
    sync.runFrom(0);
    sync.close();
    EXPECT_EQ(sync.summary().failed, 1);
    EXPECT_TRUE(sync.summary().messages.value(0).contains("is not the place of a document"))
        << sync.summary().text().toStdString();
    EXPECT_EQ(readFile("other/Mail/report.doc"), "their report");
}

// A row of the other catalogue may name any file the user can read. An item new here whose
// document lies outside that catalogue's own folder (a link leading out counted) starts
// unchecked and says why; checked by the user, it is copied all the same.
TEST_F(SyncRunTest, ANewItemWhoseDocumentLiesOutsideTheOtherCataloguesFolderStartsUnchecked) {
    db()->Execute("delete from Object where ObjectType = 'Electronic Files'");
    writeFile("home/Out.doc", "the user's own file");
    QDir().mkpath(at("other/Out"));
    QFile::link(at("home"), at("other/Out/home"));
    writeFile("home/Linked.doc", "reached through a link");
    putOtherFile(2, "Cab\\", "In.doc", "other/Work/In.doc", "filed there");
    putOtherFile(5, "Cab\\", "Out.doc", "home/Out.doc", "the user's own file");
    putOtherFile(7, "Cab\\", "Linked.doc", "other/Out/home/Linked.doc", "reached through a link");
    compare();
    QMap<QString, QList<bool>> checks;  // name -> record and file row checked
    for (int i = 0; i < model.rowCount(); ++i) {
        const DiffRow& r = model.rowAt(i);
        if (r.kind != DiffKind::Record && r.kind != DiffKind::File) continue;
        const QString name = QFileInfo(r.target.text).fileName().section('\\', -1);
        checks[name] << model.isChecked(i);
        const QString tip =
            model.data(model.index(i, DifferenceModel::TargetName), Qt::ToolTipRole).toString();
        // The reason is seen in the row itself, not only in its tip.
        const QString shown =
            model.data(model.index(i, DifferenceModel::TargetName), Qt::DisplayRole).toString();
        if (name == "In.doc") {
            EXPECT_EQ(tip, "") << int(r.kind);
            EXPECT_EQ(shown, r.target.text);
        } else {
            EXPECT_TRUE(tip.startsWith("Not checked: its document ")) << tip.toStdString();
            EXPECT_TRUE(tip.endsWith(" lies outside the folder of " + otherPath + ".")) << tip.toStdString();
            EXPECT_EQ(shown,
                      r.target.text + "  (not checked: its document lies outside the folder of other.klv)");
        }
    }
    EXPECT_EQ(checks.value("In.doc"), (QList<bool>{true, true}));
    EXPECT_EQ(checks.value("Out.doc"), (QList<bool>{false, false}));
    EXPECT_EQ(checks.value("Linked.doc"), (QList<bool>{false, false}));
    for (int i = 0; i < model.rowCount(); ++i)
        if (model.rowAt(i).kind == DiffKind::Record && model.rowAt(i).target.text.endsWith("Out.doc"))
            model.setData(model.index(i, DifferenceModel::KindColumn), Qt::Checked, Qt::CheckStateRole);
    const SyncRunSummary summary = run();
    EXPECT_EQ(summary.done, 2) << summary.text().toStdString();
    EXPECT_EQ(readFile("docs/Work/In.doc"), "filed there");
    const auto placeHere = [&](const QString& name) {
        const dao::RecordsetPtr rs =
            db()->OpenRecordset("select FilePath from Object where ObjectName = '" + name + "'");
        return rs->IsEOF() ? QString("<no row>") : ResolvePath(dbPath, rs->Field(0).toString());
    };
    QFile out(placeHere("Out.doc"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << out.fileName().toStdString();
    EXPECT_EQ(out.readAll(), "the user's own file");
    EXPECT_EQ(placeHere("Linked.doc"), "<no row>");
}

// Every copy from the other catalogue is judged on the file itself, links followed to the end:
// a file outside that catalogue's folder, one reached through a link (even back into it), one
// with a hidden name on its way, and anything a catalogue kept in the home folder itself names,
// is not proposed, for an item new here as for a newer copy of a document of this side, also
// when the user turns a row to copy that way. Each such row says why; by default the user's
// document stays as it is, and an item new here is not made.
TEST_F(SyncRunTest, ADocumentTheOtherCatalogueNamesIsProposedOnlyWhenItIsAFileOfItsOwnFolder) {
    writeFile("home/secret.txt", "the user's private file");
    writeFile("other/Mail/theirs.doc", "their report");
    writeFile("other/.ssh/id_rsa", "a private key");
    writeFile("other/.netrc", "a password");
    QDir().mkpath(at("other/Out"));
    ASSERT_TRUE(QFile::link(at("home"), at("other/Out/home")));
    ASSERT_TRUE(QFile::link(at("home/secret.txt"), at("other/Mail/secret.doc")));
    ASSERT_TRUE(QFile::link(at("other/Mail"), at("other/Alias")));
    ASSERT_TRUE(QFile::link(at("other/Mail/theirs.doc"), at("other/Mail/alias.doc")));
    writeFile("home/named.txt", "another private file");
    ASSERT_EQ(::link(QFile::encodeName(at("home/named.txt")).constData(),
                     QFile::encodeName(at("other/Mail/named.doc")).constData()),
              0);
    const QByteArray homeBefore = qgetenv("HOME");
    struct Case {
        const char* what;
        QString stored;     // the FilePath of the other catalogue's row
        QString file;       // the file it names, as the test reaches it
        const char* why;    // what the row's reason says; empty: proposed
        bool home = false;  // the other catalogue lies in the home folder itself
    };
    const auto absolute = [&](const QString& relative) {
        QString p = at(relative);
        return MakeStoredPath(otherPath, p, false);
    };
    const Case cases[] = {
        {"a file of its folder", absolute("other/Mail/theirs.doc"), "other/Mail/theirs.doc", ""},
        {"the same, stored relative", "Mail/theirs.doc", "other/Mail/theirs.doc", ""},
        {"a file outside its folder", absolute("home/secret.txt"), "home/secret.txt",
         " lies outside the folder of "},
        {"a link in its folder leading out", absolute("other/Mail/secret.doc"), "home/secret.txt",
         " lies outside the folder of "},
        {"a linked folder leading out", "Out/home/secret.txt", "home/secret.txt",
         " lies outside the folder of "},
        {"a linked folder leading back in", absolute("other/Alias/theirs.doc"), "other/Mail/theirs.doc",
         " is reached through a link, to "},
        {"a link leading back in", absolute("other/Mail/alias.doc"), "other/Mail/theirs.doc",
         " is reached through a link, to "},
        {"a hidden folder", ".ssh/id_rsa", "other/.ssh/id_rsa", " is hidden in the folder of "},
        {"a hidden file", ".netrc", "other/.netrc", " is hidden in the folder of "},
        {"another name of a file outside its folder", absolute("other/Mail/named.doc"),
         "other/Mail/named.doc", " has more than one name (a hard link), so it may be any file of yours."},
        {"a file of a catalogue kept in the home folder", "Mail/theirs.doc", "other/Mail/theirs.doc",
         " lies in your home folder itself, so its document ", true},
    };
    enum Shape { HeldNewerThere, HeldTurned, NewHere };
    for (const Case& c : cases) {
        for (const Shape shape : {HeldNewerThere, HeldTurned, NewHere}) {
            SCOPED_TRACE(std::string(c.what) + " / " + std::to_string(int(shape)));
            qputenv("HOME", c.home ? at("other").toUtf8() : homeBefore);
            other()->Execute("delete from Object where ObjectID > 1");
            db()->Execute("delete from Object where ObjectName = 'stray.doc'");
            // What an earlier case placed here goes: only the plan and the report stay.
            for (const QString& f : files("docs"))
                if (f != "Work/Plan.doc" && f != "Mail/report.doc") QFile::remove(at("docs/" + f));
            writeFile("docs/Mail/report.doc", "a report");
            setField(db(), 3, "Modified", kOld);
            const QByteArray theirs = readFile(c.file);
            // Theirs newer, or ours newer for the user to turn.
            setTime(c.file, shape == HeldTurned ? kOld : kFuture);
            setTime("docs/Mail/report.doc", shape == HeldTurned ? kFuture : kOld);
            putOtherDocument(shape == NewHere ? "stray.doc" : "report.doc", c.stored, kOld);
            // The rows that would copy the other side's document here: the report's file row, or
            // the new item's record and file rows.
            const auto copyingHere = [&] {
                QList<int> out;
                bool strayEntry = false;
                for (int i = 0; i < model.rowCount(); ++i) {
                    const DiffRow& r = model.rowAt(i);
                    if (r.kind == DiffKind::Record) strayEntry = r.target.text.endsWith("\\stray.doc");
                    if (shape == NewHere
                            ? strayEntry && r.kind != DiffKind::Separator
                            : r.kind == DiffKind::File && r.source.text == at("docs/Mail/report.doc"))
                        out << i;
                }
                return out;
            };
            // Only those rows run.
            const auto runOnly = [&](const QList<int>& rows, bool checkThem) {
                for (int i = 0; i < model.rowCount(); ++i) {
                    if (model.rowAt(i).kind == DiffKind::Separator) continue;
                    const bool on = rows.contains(i) && (checkThem || model.isChecked(i));
                    model.setData(model.index(i, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
                }
                return run();
            };
            compare();
            const QList<int> copying = copyingHere();
            ASSERT_EQ(copying.size(), shape == NewHere ? 2 : 1);
            if (shape == HeldTurned) {
                ASSERT_EQ(model.rowAt(copying[0]).direction, SyncDirection::ToTarget);
                ASSERT_TRUE(model.isChecked(copying[0]));
                ASSERT_TRUE(model.flipDirection(copying[0]));
            }
            for (int i : copying) {
                const DiffRow& r = model.rowAt(i);
                ASSERT_EQ(r.direction, SyncDirection::ToSource) << int(r.kind);
                const QString tip =
                    model.data(model.index(i, DifferenceModel::SourceName), Qt::ToolTipRole).toString();
                EXPECT_EQ(model.isChecked(i), !*c.why) << int(r.kind) << " " << tip.toStdString();
                if (*c.why) {
                    EXPECT_TRUE(tip.startsWith("Not checked: ")) << tip.toStdString();
                    EXPECT_TRUE(tip.contains(c.why)) << tip.toStdString();
                } else {
                    EXPECT_EQ(tip, "") << int(r.kind);
                }
            }
            const auto strayHere = [&] {
                return db()->OpenRecordset("select count(*) from Object where ObjectName = 'stray.doc'")
                           ->Field(0)
                           .toInt() > 0;
            };
            const bool proposed = !*c.why;
            const SyncRunSummary summary = runOnly(copying, false);
            EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
            if (shape == NewHere)
                EXPECT_EQ(strayHere(), proposed);
            else
                EXPECT_EQ(readFile("docs/Mail/report.doc"), proposed ? theirs : QByteArray("a report"));
            // The user may still ask for it.
            if (proposed || shape == HeldTurned) continue;
            compare();
            const SyncRunSummary asked = runOnly(copyingHere(), true);
            EXPECT_EQ(asked.failed, 0) << asked.text().toStdString();
            if (shape == NewHere)
                EXPECT_TRUE(strayHere());
            else
                EXPECT_EQ(readFile("docs/Mail/report.doc"), theirs);
        }
    }
    qputenv("HOME", homeBefore);
}

// What cannot be a document is never copied as one, whatever a row names: a file of the kernel's
// or the devices', either catalogue or a file the engine keeps beside one. Nothing is made for it:
// no row, no folder, no temporary; a document it would have replaced stays.
TEST_F(SyncRunTest, OriginsThatAreNoDocumentsAreRefused) {
    // This side's report older than the open catalogue, which a row there names as its newer edition.
    setTime("docs/Mail/report.doc", kOld);
    struct Case {
        const char* what;
        QString origin;
        bool newHere;  // else it names the origin of a newer edition of this side's report
    };
    const Case cases[] = {
        {"a file of the kernel's", "/proc/self/environ", true},
        {"a device", "/dev/zero", true},
        {"the other catalogue", otherPath, true},
        {"the open catalogue", dbPath, true},
        {"a file the engine keeps beside the other catalogue", otherPath + "-shm", true},
        {"the open catalogue, as a newer edition", dbPath, false},
        // Links in the other catalogue's folder, followed to the end.
        {"a link to a device", at("other/zero.doc"), true},
        {"a link to a file of the kernel's", at("other/environ.doc"), true},
        {"a link to a device, as a newer edition", at("other/zero.doc"), false},
    };
    ASSERT_TRUE(QFile::link("/dev/zero", at("other/zero.doc")));
    ASSERT_TRUE(QFile::link("/proc/self/environ", at("other/environ.doc")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other()->Execute("delete from Object where ObjectID > 1");
        if (c.origin.endsWith("-shm")) writeFile("other/" + QFileInfo(c.origin).fileName(), "shared memory");
        QString origin = c.origin;
        putOtherDocument(c.newHere ? "stray.doc" : "report.doc", MakeStoredPath(otherPath, origin, false),
                         kFuture);
        compare();
        // Checked, whatever the list proposed.
        for (int i = 0; i < model.rowCount(); ++i)
            if (model.isExecutable(i))
                model.setData(model.index(i, DifferenceModel::KindColumn), Qt::Checked, Qt::CheckStateRole);
        const QByteArray report = readFile("docs/Mail/report.doc");
        const SyncRunSummary summary = run();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains(c.origin + " is not a document: it "))
            << summary.text().toStdString();
        EXPECT_EQ(readFile("docs/Mail/report.doc"), report);
        EXPECT_EQ(db()->OpenRecordset("select count(*) from Object where ObjectName = 'stray.doc'")
                      ->Field(0)
                      .toInt(),
                  0);
        for (const char* folder : {"docs/proc", "docs/dev", "docs/other"})
            EXPECT_FALSE(QFileInfo::exists(at(folder))) << folder;
        EXPECT_EQ(files("docs").filter(".tmp"), QStringList{});
        EXPECT_EQ(integrity(), "ok");
    }
}

// The kernel's file systems hold no documents wherever they are mounted: a file of proc, sysfs
// or devpts mounted in the other catalogue's own folder is refused as an origin, told by the
// file system itself.
TEST_F(SyncRunTest, KernelFileSystemsHoldNoDocumentsWhereverTheyAreMounted) {
    struct Case {
        const char* type;
        const char* file;  // below the mount point
    };
    const Case cases[] = {{"proc", "self/environ"}, {"sysfs", "kernel/address_bits"}, {"devpts", "ptmx"}};
    int mounted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QString where = at(QString("other/") + c.type);
        QDir().mkpath(where);
        if (::mount(c.type, QFile::encodeName(where).constData(), c.type, MS_NOSUID | MS_NOEXEC, nullptr) !=
            0)
            continue;
        ++mounted;
        QString origin = where + "/" + c.file;
        other()->Execute("delete from Object where ObjectID > 1");
        putOtherDocument("stray.doc", MakeStoredPath(otherPath, origin, false), kFuture);
        compare();
        checkOnly({"stray.doc"});
        const SyncRunSummary summary = run();
        ::umount2(QFile::encodeName(where).constData(), MNT_DETACH);
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains(
            " is not a document: it lies among the system's own files, which hold no documents."))
            << summary.text().toStdString();
        EXPECT_EQ(db()->OpenRecordset("select count(*) from Object where ObjectName = 'stray.doc'")
                      ->Field(0)
                      .toInt(),
                  0);
        EXPECT_EQ(files("docs").filter(".tmp"), QStringList{});
    }
    if (mounted == 0) GTEST_SKIP() << "no file system of the kernel's can be mounted here";
}

// A newer document whose place the other catalogue records where this computer cannot reach
// copies nothing and fails with the reason, instead of passing for done; a relative place whose
// file is gone is still a place, and takes the newer document.
TEST_F(SyncRunTest, ADocumentWhosePlaceThereNamesNothingHereFailsWithTheReason) {
    setField(db(), 3, "Modified", kNew);
    setTime("docs/Mail/report.doc", kFuture);
    struct Case {
        const char* what;
        QString stored;
        bool copied;
    };
    const Case cases[] = {
        {"a relative path climbing out of its folder", "../../elsewhere/report.doc", false},
        {"another computer's path", "file://otherhost/home/u/report.doc", false},
        {"a relative path whose file is gone", "Mail/report.doc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other()->Execute("delete from Object where ObjectID = 4");
        // The file is gone; its folder stays.
        QFile::remove(at("other/Mail/report.doc"));
        QDir().mkpath(at("other/Mail"));
        putOtherDocument("report.doc", c.stored, kOld);
        compare();
        const SyncRunSummary summary = run();
        if (c.copied) {
            EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
            EXPECT_EQ(readFile("other/Mail/report.doc"), contents[3]);
        } else {
            EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
            EXPECT_TRUE(summary.messages.contains("report.doc - its document's place in " + otherPath + ", " +
                                                  c.stored +
                                                  ", names no place on this computer; the document was "
                                                  "not copied."))
                << summary.text().toStdString();
            EXPECT_FALSE(QFile::exists(at("other/Mail/report.doc")));
        }
    }
}

TEST_F(SyncRunTest, AFailingRowLeavesItsDestinationWholeAndTheRunGoesOn) {
    bothDocumentsNewerHere();
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        QString reason;  // what the row says after the destination's path
    };
    const Case cases[] = {
        {"a read-only destination", [&] { attributes.setAttributes(at("other/Mail/report.doc"), 1); },
         [&] { attributes.setAttributes(at("other/Mail/report.doc"), 0); }, ": Permission denied."},
        {"an origin removed after the comparison",
         [&] { QFile::rename(at("docs/Mail/report.doc"), at("aside")); },
         [&] { QFile::rename(at("aside"), at("docs/Mail/report.doc")); },
         " was left as it is: " + at("docs/Mail/report.doc") + " no longer exists."},
        {"the destination's folder removed after the comparison",
         [&] { QDir().rename(at("other/Mail"), at("other/Mail away")); },
         [&] { QDir().rename(at("other/Mail away"), at("other/Mail")); },
         " was left as it is: its folder " + at("other/Mail") + " no longer exists."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        compare();
        c.breakIt();
        const SyncRunSummary summary = run();
        c.mendIt();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_EQ(summary.messages.value(0), at("other/Mail/report.doc") + c.reason)
            << summary.text().toStdString();
        EXPECT_EQ(readFile("other/Mail/report.doc"), "their report");
        // The plan's file row after it was still executed.
        EXPECT_EQ(readFile("other/Work/Plan.doc"), contents[1]);
        writeFile("other/Work/Plan.doc", "their plan");
        setTime("other/Work/Plan.doc", kOld);
        EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
    }
}

TEST_F(SyncRunTest, AFullDestinationKeepsTheOldDocument) {
    klvtest::SmallDisk disk(1 << 20);
    fake.add(disk.path(), DriveType::Removable, "SMALL");
    const QString root = disk.path();
    const QString place = root + "/Mail/report.doc";
    QDir().mkpath(root + "/Mail");
    {
        QFile f(place);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("their report");
    }
    {
        QFile f(place);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(kOld, QFileDevice::FileModificationTime));
    }
    putOtherReport(place);
    writeFile("docs/Mail/report.doc", klvtest::IncompressibleBytes(2 << 20));
    setTime("docs/Mail/report.doc", kNew);
    setField(db(), 3, "Modified", kNew);
    compare();
    SyncSides s = sides();
    s.target.rootDirectory = root;
    disk.beginFull();
    const SyncRunSummary summary = run(s);
    disk.endLimit();
    EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
    // The rows beside it were still executed: the report's record (the report counts as failed,
    // its document did not go), the small plan made new there.
    EXPECT_EQ(summary.done, 1) << summary.text().toStdString();
    EXPECT_EQ(other()->OpenRecordset("select Modified from Object where ObjectID = 4")->Field(0).toDateTime(),
              kNew);
    QFile f(place);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "their report");
    EXPECT_EQ(QDir(root + "/Mail").entryList(QDir::Files | QDir::Hidden), QStringList{"report.doc"});
}

// A medium with no room left: each document says so under its own name, whether it replaces a
// copy there or goes with a new item, and nothing of it stays behind (no temporary, no folder
// made for it).
TEST_F(SyncRunTest, AFullMediumIsToldAsSuchUnderEachDocumentsOwnName) {
    setTime("docs/Mail/report.doc", kFuture);
    setField(db(), 3, "Modified", kNew);
    // Room for nothing at all, or for the small files a copy makes but not for its document.
    for (const qint64 left : {qint64(0), qint64(16 << 10)}) {
        SCOPED_TRACE(left);
        klvtest::SmallDisk disk(1 << 20);
        if (!disk.isTmpfs()) GTEST_SKIP() << "needs a small device of its own";
        fake.add(disk.path(), DriveType::Removable, "SMALL");
        const QString place = disk.path("Mail/report.doc");
        QDir().mkpath(disk.path("Mail"));
        {
            QFile f(place);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("their report");
        }
        other()->Execute("delete from Object where ObjectID > 1");
        putOtherReport(place);
        compare();
        SyncSides s = sides();
        s.target.rootDirectory = disk.path();
        if (left == 0) {
            disk.fillUp();
        } else {
            QFile filler(disk.path(".filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (QStorageInfo(disk.path()).bytesAvailable() > left && filler.write(block) > 0)
                filler.flush();
        }
        const SyncRunSummary summary = run(s);
        const QString said = summary.messages.join("\n");
        EXPECT_EQ(summary.failed, 2) << said.toStdString();
        EXPECT_TRUE(said.contains("No space left on device: " + place)) << said.toStdString();
        EXPECT_TRUE(said.contains("No space left on device: " + disk.path("Work/Plan.doc")))
            << said.toStdString();
        EXPECT_FALSE(said.contains("Permission denied")) << said.toStdString();
        EXPECT_FALSE(said.contains(".tmp")) << said.toStdString();
        QFile f(place);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "their report");
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{".filler", "Mail"}));
        EXPECT_EQ(QDir(disk.path("Mail")).entryList(QDir::Files | QDir::Hidden), QStringList{"report.doc"});
        fake.remove(disk.path());
    }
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

TEST_F(SyncRunTest, ARootThatCannotBeOpenedFailsWithoutFallingBackToItsParent) {
    compare();  // Plan.doc and report.doc are new there
    SyncSides s = sides();
    s.target.rootDirectory = at("other/gone");
    const SyncRunSummary summary = run(s);
    EXPECT_EQ(summary.failed, 2) << summary.text().toStdString();
    EXPECT_EQ(summary.messages.value(0).left(19), "Plan.doc - Cannot P");
    EXPECT_FALSE(QFile::exists(at("other/Work/Plan.doc")));
    EXPECT_EQ(otherField("select count(*) from Object"), "1");
    EXPECT_NE(objectField(1, "Published"), "Yes");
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

// A catalogue that may be written in a folder that may not (no journal can be made there) is a
// side that cannot be written: every row toward it is refused before anything is tried, and no
// document of that side changes.
TEST_F(SyncRunTest, ASideWhoseFolderCannotBeWrittenIsRefusedForEveryRow) {
    bothDocumentsNewerHere();
    // Both records newer here too: every row goes toward the other side.
    for (int id : {1, 3}) setField(db(), id, "Modified", kNew);
    writeFile("docs/Extra/extra.doc", "new there");
    addFile(40, "extra.doc", "docs/Extra/extra.doc");
    compare();
    closeOther();
    const QStringList before = files("other");
    const QByteArray report = readFile("other/Mail/report.doc");
    // Anyone may use this side and read its documents; the other catalogue may be written, but
    // its folder only by its owner.
    for (const QString& folder : {t, at("docs"), at("docs/Work"), at("docs/Mail"), at("docs/Extra")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), folder == t ? 0777 : 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dbPath).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(at("other")).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(otherPath).constData(), 0666), 0);
    if (::geteuid() != 0 && ::access(QFile::encodeName(at("other")).constData(), W_OK) == 0)
        GTEST_SKIP() << "the folder stays writable for this user";
    // Run by a process of a user without privilege: permission bits bind it, and the system's
    // own answers to "may I write here?" are that user's.
    const QString said = t + "/summary.txt";
    ReleaseConnection();
    const pid_t child = klvtest::ForkChild([&] {
        constexpr unsigned kNobody = 65534;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(124);
        const SyncRunSummary summary = RunSyncRows(sides(), model);
        QFile out(said);
        if (!out.open(QIODevice::WriteOnly)) ::_exit(123);
        QStringList lines{QString("%1 %2 %3").arg(summary.done).arg(summary.skipped).arg(summary.failed)};
        lines << summary.messages;
        out.write(lines.join('\n').toUtf8());
    });
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    QStringList lines = QString::fromUtf8(readFile("summary.txt")).split('\n');
    // The plan, the report and the extra document, each refused.
    EXPECT_EQ(lines.takeFirst(), "0 0 3") << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.isEmpty());
    for (const QString& m : lines)
        EXPECT_TRUE(m.endsWith(otherPath + " cannot be written.")) << m.toStdString();
    EXPECT_EQ(files("other"), before);
    EXPECT_EQ(readFile("other/Mail/report.doc"), report);
    EXPECT_EQ(otherField("select count(*) from Object where ObjectName = 'extra.doc'"), "0");
}

TEST_F(SyncRunTest, AKilledRunLeavesSoundCataloguesAndEachDocumentOldOrWholeNew) {
    const QByteArray old = klvtest::IncompressibleBytes(3 << 20, 3);
    const QByteArray fresh = klvtest::IncompressibleBytes(3 << 20, 4);
    QMap<QString, QByteArray> before;
    for (int i = 0; i < 4; ++i) {
        const QString name = QString("doc%1.bin").arg(i);
        putOtherFile(20 + i, "Cab\\", name, "other/Set/" + name, old, kOld);
        setTime("other/Set/" + name, kOld);
        writeFile("docs/Set/" + name, fresh);
        setTime("docs/Set/" + name, kNew);
        addFile(30 + i, name, "docs/Set/" + name, "", "", 0, {{"Modified", kNew}});
        before["other/Set/" + name] = old;
    }
    for (int delayMs : {0, 3, 10, 25, 60, 150}) {
        SCOPED_TRACE(delayMs);
        compare();
        ReleaseConnection();
        const pid_t child = klvtest::ForkChild([&] { RunSyncRows(sides(), model); });
        ASSERT_TRUE(klvtest::EndChild(child, delayMs));
        EXPECT_EQ(integrity(), "ok");
        EXPECT_EQ(integrity(otherPath), "ok");
        for (auto it = before.begin(); it != before.end(); ++it) {
            const QByteArray there = readFile(it.key());
            EXPECT_TRUE(there == old || there == fresh) << it.key().toStdString();
        }
        // Every document row of either side names a file that is there.
        for (const auto& [path, conn] : {std::pair{dbPath, db()}, std::pair{otherPath, other()}}) {
            for (dao::RecordsetPtr rs =
                     conn->OpenRecordset("select FilePath from Object where ObjectType = 'Electronic Files'");
                 !rs->IsEOF(); rs->MoveNext())
                EXPECT_FALSE(FindStoredFile(ResolvePath(path, rs->Field(0).toString())).isEmpty())
                    << rs->Field(0).toString().toStdString();
        }
        closeOther();
        // Put the old editions back for the next kill.
        for (auto it = before.begin(); it != before.end(); ++it) {
            writeFile(it.key(), old);
            setTime(it.key(), kOld);
        }
    }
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

// Neither catalogue, nor a file the engine keeps beside one, is a document's place: not as the
// place a row of the other catalogue names, and not as the place a new item's document would get.
TEST_F(SyncRunTest, NoFileOfEitherCatalogueIsEverADestination) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        for (const bool named : {true, false}) {
            SCOPED_TRACE(std::string(suffix) + (named ? " named by a row there" : " as a new item's place"));
            QString place = otherPath + suffix;
            freshOther();
            db()->Execute("delete from Object where ObjectID >= 40");
            if (named) {
                // The report there names the catalogue's companion file; this side's is newer.
                putOtherReport(place);
                setTime("docs/Mail/report.doc", kFuture);
            } else {
                // A document of this side whose place there would be the companion file.
                const QString name = QFileInfo(place).fileName();
                writeFile("docs/" + name, "not a journal");
                addFile(40, name, "docs/" + name);
            }
            compare();
            const SyncRunSummary summary = run();
            EXPECT_FALSE(QFile::exists(place)) << "nothing was written there";
            EXPECT_EQ(integrity(otherPath), "ok");
            // The item that would have written there failed; the others went.
            const QString name = named ? "report.doc" : QFileInfo(place).fileName();
            EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
            EXPECT_TRUE(summary.messages.join("\n").contains(place)) << summary.text().toStdString();
            EXPECT_NE(readFile(QFileInfo(place).fileName().prepend("other/")), "not a journal");
            EXPECT_EQ(otherField("select count(*) from Object where ObjectName = 'Plan.doc'"), "1");
            if (!named) {
                EXPECT_EQ(otherRow(name, {"ObjectName"}), "<no row>");
            }
        }
    }
}

// Each catalogue's commit is on the medium when the run reports its items: the journal's removal
// is flushed with the catalogue's folder, on this side and on the other.
TEST_F(SyncRunTest, BothCataloguesCommitsReachTheMedium) {
    addRow("Object", noteRow(20, 20, "Mine", "Cab\\", {{"Modified", kNew}}));
    put(other(), noteRow(7, 7, "Theirs", "Cab\\", {{"Modified", kNew}}));
    db()->Execute("delete from Object where ObjectType = 'Electronic Files'");
    compare();
    const daotest::FlushLog flushes;
    const SyncRunSummary summary = run();
    ASSERT_EQ(summary.done, 2) << summary.text().toStdString();
    // Of what each catalogue flushed (its file, its journal, its folder), the folder came last:
    // after the journal went.
    const QStringList seen = flushes.paths();
    for (const QString& file : {dbPath, otherPath}) {
        const QString catalogue = QFileInfo(file).canonicalFilePath();
        const QString folder = QFileInfo(catalogue).path();
        QStringList own;
        for (const QString& p : seen)
            if (p == catalogue || p == catalogue + "-journal" || p == folder) own << p;
        ASSERT_FALSE(own.isEmpty()) << seen.join('\n').toStdString();
        EXPECT_EQ(own.last(), folder) << own.join('\n').toStdString();
    }
}

// A document is on the medium, its new name with its folder, before the commit that names or
// dates it: the folder of each placed document is flushed before the other catalogue's commit.
TEST_F(SyncRunTest, PlacedDocumentsFoldersReachTheMediumBeforeTheCommit) {
    bothDocumentsNewerHere();
    setField(db(), 3, "Modified", kNew);
    compare();
    const daotest::FlushLog flushes;
    const SyncRunSummary summary = run();
    ASSERT_EQ(summary.failed, 0) << summary.text().toStdString();
    const QStringList seen = flushes.paths();
    const QString catalogue = QFileInfo(otherPath).canonicalFilePath();
    const qsizetype commit = seen.lastIndexOf(catalogue);
    ASSERT_GE(commit, 0) << seen.join('\n').toStdString();
    for (const char* folder : {"other/Mail", "other/Work"}) {
        const qsizetype flushed = seen.indexOf(QFileInfo(at(folder)).canonicalFilePath());
        EXPECT_GE(flushed, 0) << folder << "\n" << seen.join('\n').toStdString();
        EXPECT_LT(flushed, commit) << folder << "\n" << seen.join('\n').toStdString();
    }
}

// Each document a run places (a newer copy over the old one, a new item's, or one a stopped run
// left that is taken up as it is) reaches the medium, and then its name with its folder, before
// the commit that names it; a flush that fails, of the document or of its folder, fails its item
// and no row names it.
TEST_F(SyncRunTest, EveryPlacedDocumentReachesTheMediumWithItsFolderBeforeItsRowOrItsItemFails) {
    enum Shape { NewerCopy, NewItem, TakenUp };
    enum Failing { Nothing, TheDocument, ItsFolder };
    struct Case {
        Shape shape;
        Failing failing;
    };
    QList<Case> cases;
    for (const Shape shape : {NewerCopy, NewItem, TakenUp})
        for (const Failing failing : {Nothing, TheDocument, ItsFolder}) cases.append({shape, failing});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.shape)) + " failing " + std::to_string(int(c.failing)));
        freshOther();
        setField(db(), 3, "Published", "No");
        // The report is held there in an older edition, its record too, or it is new there.
        setField(db(), 3, "Modified", kNew);
        setTime("docs/Mail/report.doc", kNew);
        if (c.shape == NewerCopy) {
            putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
            setTime("other/Mail/report.doc", kOld);
        }
        // As a stopped run leaves it: the copy in place, no row naming it.
        if (c.shape == TakenUp) writeFile("other/Mail/report.doc", contents[3]);
        compare();
        checkOnly({"report.doc"});
        const QString placed = at("other/Mail/report.doc");
        const QString catalogue = QFileInfo(otherPath).canonicalFilePath();
        daotest::FlushLog log;
        // A medium that fails its writes: the copy's own flush, or its folder's.
        std::optional<klv::ScopedDocumentFileCalls> calls;
        if (c.failing == TheDocument) {
            if (c.shape == TakenUp)
                log.failFlushesOf(placed, EIO);
            else
                calls.emplace(
                    klv::DocumentFileCalls{{}, {}, [](int, const QString&, const QString&) { return EIO; }});
        }
        if (c.failing == ItsFolder) log.failFlushesOf(at("other/Mail"), EIO);
        const SyncRunSummary summary = run();
        const QStringList seen = log.paths();
        calls.reset();
        const QString reportRow = otherRow("report.doc", {"ObjectID"});
        if (c.failing == Nothing) {
            EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
            EXPECT_EQ(summary.done, 1) << summary.text().toStdString();
            EXPECT_EQ(readFile("other/Mail/report.doc"), contents[3]);
            EXPECT_TRUE(
                archivetest::FlushedBeforeCommit(seen, QFileInfo(placed).canonicalFilePath(), catalogue,
                                                 c.shape == TakenUp ? QString() : log.renamedFrom(placed)));
            continue;
        }
        EXPECT_EQ(summary.done, 0) << summary.text().toStdString();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains("Input/output error"))
            << summary.text().toStdString();
        // No row there names a document that may not survive; an item new there is not marked
        // published here.
        if (c.shape == NewerCopy)
            EXPECT_EQ(reportRow, "4");
        else
            EXPECT_EQ(reportRow, "<no row>");
        EXPECT_NE(objectField(3, "Published"), "Yes");
        // A copy whose own flush failed never took the place.
        if (c.failing == TheDocument && c.shape != TakenUp) {
            EXPECT_EQ(readFile("other/Mail/report.doc"),
                      c.shape == NewerCopy ? QByteArray("their report") : QByteArray("<none>"));
        }
        EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
    }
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

// The rows of a piece go into both catalogues together: when the engine ends the transaction of
// either (a full disk), the other keeps none of the piece either, and no item of it is done.
TEST_F(SyncRunTest, APieceEitherCatalogueLostIsKeptByNeither) {
    db()->Execute("delete from Object where ObjectType = 'Electronic Files'");
    addRow("Object", noteRow(20, 20, "Mine", "Cab\\"));
    struct Case {
        const char* what;
        bool here;  // the catalogue whose transaction the engine ends
    };
    for (const Case& c : {Case{"this catalogue", true}, Case{"the other catalogue", false}}) {
        SCOPED_TRACE(c.what);
        freshOther();
        put(other(), noteRow(7, 7, "Theirs", "Cab\\"));
        setField(db(), 20, "Published", "No");
        closeOther();
        // Mine goes there first, with its mark here; then Theirs comes here, with its mark there.
        const QString losing = c.here ? dbPath : otherPath;
        rawExec(QString("create trigger full before insert on Object when new.ObjectName = '%1' "
                        "begin select raise(rollback, 'database or disk is full'); end")
                    .arg(c.here ? "Theirs" : "Mine"),
                losing);
        compare();
        const SyncRunSummary summary = run();
        rawExec("drop trigger full", losing);
        EXPECT_EQ(summary.done, 0) << summary.text().toStdString();
        EXPECT_EQ(summary.failed, 2) << summary.text().toStdString();
        EXPECT_EQ(otherField("select count(*) from Object where ObjectName = 'Mine'"), "0");
        EXPECT_NE(otherField("select Published from Object where ObjectName = 'Theirs'"), "Yes");
        EXPECT_EQ(
            db()->OpenRecordset("select count(*) from Object where ObjectName = 'Theirs'")->Field(0).toInt(),
            0);
        EXPECT_NE(objectField(20, "Published"), "Yes");
        EXPECT_EQ(integrity(), "ok");
        EXPECT_EQ(integrity(otherPath), "ok");
    }
}

// A catalogue open read-only, or through a working copy in its place (whatever is written there
// is lost when it closes), takes nothing: each row toward it fails with the reason, nothing is
// reported done, and the other side is not marked.
TEST_F(SyncRunTest, ACatalogueOpenReadOnlyOrThroughAWorkingCopyTakesNothing) {
    db()->Execute("delete from Object where ObjectType = 'Electronic Files'");
    const QString copy = at("copy/cat.klv");
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"a read-only file in a read-only folder, opened through a working copy",
         [&] {
             ReleaseConnection();
             attributes.setAttributes(dbPath, attr::ReadOnly);
             attributes.setAttributes(t, attr::ReadOnly);
             ASSERT_TRUE(db());
             ASSERT_TRUE(dbstate().DbReadOnly);
             ASSERT_NE(dbstate().WorkingDbPath, dbPath);
         }},
        {"a working copy open for writing in its place",
         [&] {
             ReleaseConnection();
             QDir().mkpath(at("copy"));
             ASSERT_TRUE(QFile::copy(dbPath, copy));
             dbstate().WorkingDbPath = copy;
             dbstate().CurrentDb = dao::DBEngine::OpenDatabase(copy, false, false, DatabaseConnectText());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshOther();
        put(other(), noteRow(7, 7, "Theirs", "Cab\\"));
        compare();
        checkOnly({"Theirs"});
        c.open();
        const SyncRunSummary summary = run();
        ReleaseConnection();
        dbstate().DbReadOnly = false;
        attributes.clear(dbPath);
        attributes.clear(t);
        EXPECT_EQ(summary.done, 0) << summary.text().toStdString();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains(dbPath + " is open read-only."))
            << summary.text().toStdString();
        for (const QString& file : {dbPath, copy}) {
            if (!QFile::exists(file)) continue;
            const dao::DatabasePtr side =
                dao::DBEngine::OpenDatabase(file, false, true, DatabaseConnectText());
            EXPECT_EQ(side->OpenRecordset("select count(*) from Object where ObjectName = 'Theirs'")
                          ->Field(0)
                          .toInt(),
                      0)
                << file.toStdString();
            side->Close();
        }
        EXPECT_NE(otherField("select Published from Object where ObjectName = 'Theirs'"), "Yes");
        QFile::remove(copy);
    }
}

// A row that finds the medium of its side's folder gone stops the run there, whether it copies a
// newer document or brings a new item's: it fails, and nothing after it is written.
TEST_F(SyncRunTest, ARowThatFindsItsMediumGoneStopsTheRun) {
    addRow("Object", noteRow(20, 20, "Later", "Cab\\"));
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "a newer copy of a document held there" : "a new item's document");
        freshOther();
        setField(db(), 3, "Modified", kNew);
        setTime("docs/Mail/report.doc", kNew);
        if (held) {
            putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
            setTime("other/Mail/report.doc", kOld);
        }
        compare();
        // The report, then the note after it.
        checkOnly({"report.doc", "Later"});
        SyncRun sync(sides(), model);
        closeOther();
        ASSERT_EQ(sync.open(), "");
        fake.remove(at("other"));
        for (int position = 0; position < sync.count();) position = sync.runFrom(position);
        sync.close();
        fake.add(at("other"), DriveType::Fixed, "OTHER");
        const SyncRunSummary summary = sync.summary();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_EQ(summary.done, 0) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains("The run stops.")) << summary.text().toStdString();
        EXPECT_EQ(readFile("other/Mail/report.doc"),
                  held ? QByteArray("their report") : QByteArray("<none>"));
        EXPECT_EQ(otherField("select count(*) from Object where ObjectName = 'Later'"), "0");
    }
}

// A catalogue whose medium fills up in mid-run: the engine ends the piece's transaction by
// itself, and then no item of the piece is reported done, nothing more is written there outside
// a transaction, and each item reported done is there.
TEST_F(SyncRunTest, AFullCatalogueFailsTheItemsOfItsPieceAndWritesNothingOutsideIt) {
    klvtest::SmallDisk disk(10 << 20);
    if (!disk.isTmpfs()) GTEST_SKIP() << "needs a small device of its own";
    closeOther();
    otherPath = disk.path("other.klv");
    dbclass().createDB(otherPath);
    put(other(), {{"ObjectID", 1}, {"masterID", 1}, {"ObjectName", "Cab"}, {"ObjectType", "Cabinet"}});
    closeOther();
    // Notes new there, each with a large annotation: more than the medium holds.
    const QString body = QString::fromLatin1(klvtest::IncompressibleBytes(96 * 1024, 7).toBase64());
    db()->BeginTrans();
    for (int i = 0; i < 100; ++i) {
        addRow("Object", noteRow(100 + i, 100 + i, QString("Note %1").arg(i, 3, 10, QChar('0')), "Cab\\"));
        addRow("Annotation", {{"ObjectID", 100 + i},
                              {"AnnoID", i + 1},
                              {"AnnoCreation", kOld},
                              {"AnnoModification", kOld},
                              {"Annotation", body}});
    }
    db()->CommitTrans();
    db()->Execute("delete from Object where ObjectType = 'Electronic Files'");
    compare();
    const SyncRunSummary summary = run();
    EXPECT_GT(summary.failed, 0) << summary.text().toStdString();
    EXPECT_EQ(summary.done + summary.failed, 100) << summary.text().toStdString();
    EXPECT_FALSE(summary.text().contains("without first beginning")) << summary.text().toStdString();
    EXPECT_EQ(integrity(otherPath), "ok");
    // Each item reported done is there, with its note; none other is.
    EXPECT_EQ(otherField("select count(*) from Object where ObjectName like 'Note *'"),
              QString::number(summary.done));
    EXPECT_EQ(otherField("select count(*) from Annotation"), QString::number(summary.done));
}

// A statement after which the engine ends the transaction by itself (as a full disk or an I/O
// error may) fails every item of its piece: the rows written before it went with the
// transaction, nothing after it is written outside one, and neither side commits any of it.
TEST_F(SyncRunTest, AStatementAfterWhichTheEngineEndedThePieceFailsItAllOnBothSides) {
    db()->Execute("delete from Object where ObjectType = 'Electronic Files'");
    db()->BeginTrans();
    for (int i = 0; i < 6; ++i)
        addRow("Object", noteRow(100 + i, 100 + i, QString("Note %1").arg(i), "Cab\\"));
    db()->CommitTrans();
    // After the notes, a document both sides hold, newer here: its file row comes after the
    // statement that ends the piece.
    writeFile("docs/Late/late.doc", "the newer edition");
    setTime("docs/Late/late.doc", kNew);
    addFile(200, "late.doc", "docs/Late/late.doc");
    putOtherFile(9, "Cab\\", "late.doc", "other/Late/late.doc", "their edition");
    setTime("other/Late/late.doc", kOld);
    closeOther();
    rawExec(
        "create trigger full before insert on Object when new.ObjectName = 'Note 2' "
        "begin select raise(rollback, 'database or disk is full'); end",
        otherPath);
    compare();
    const SyncRunSummary summary = run();
    EXPECT_EQ(summary.done, 0) << summary.text().toStdString();
    EXPECT_EQ(summary.failed, 7) << summary.text().toStdString();
    EXPECT_FALSE(summary.text().contains("without first beginning")) << summary.text().toStdString();
    EXPECT_EQ(otherField("select count(*) from Object where ObjectName like 'Note *'"), "0");
    EXPECT_EQ(integrity(otherPath), "ok");
    for (int i = 0; i < 6; ++i) EXPECT_NE(objectField(100 + i, "Published"), "Yes") << i;
    // Nothing more of the piece was written, not even a document, and its row says why.
    EXPECT_EQ(readFile("other/Late/late.doc"), "their edition");
    EXPECT_TRUE(summary.messages.contains(at("docs/Late/late.doc") + " - " + otherPath +
                                          " - the database engine ended the transaction after an error; "
                                          "nothing more was written to it."))
        << summary.text().toStdString();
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
    DriveWithRunner(runner, sync);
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

// A document is written to the medium the run identified at its start, or not at all: once a
// side's root lies on another file system or volume, the item fails and the run stops.
TEST_F(SyncRunTest, ARootThatLeftItsMediumStopsTheRunBeforeTheNextDocument) {
    for (int i = 0; i < 3; ++i) {
        const QString name = QString("d%1.doc").arg(i);
        writeFile("docs/Set/" + name, "document " + name.toUtf8());
        addFile(50 + i, name, "docs/Set/" + name);
    }
    struct Case {
        const char* what;
        bool tmpfs;  // the root on a small device of its own that is unmounted meanwhile
    };
    for (const Case& c : {Case{"the volume is gone from the table", false},
                          Case{"the file system under the root changed", true}}) {
        SCOPED_TRACE(c.what);
        klvtest::SmallDisk disk(8 << 20);
        if (c.tmpfs && !disk.isTmpfs()) continue;
        const QString root = c.tmpfs ? disk.path() : at("stick");
        if (!c.tmpfs) QDir().mkpath(root);
        fake.add(root, DriveType::Removable, "STICK");
        compare();
        SyncSides s = sides();
        s.target.rootDirectory = root;
        std::atomic<int> reads{0};
        klv::ScopedDocumentFileCalls calls({{},
                                            [&](int fd, void* buffer, std::size_t size) {
                                                // The medium goes while the first document is read.
                                                if (reads++ == 0) {
                                                    if (c.tmpfs)
                                                        ::umount2(QFile::encodeName(root).constData(),
                                                                  MNT_DETACH);
                                                    else
                                                        fake.remove(root);
                                                }
                                                return ::read(fd, buffer, size);
                                            },
                                            {}});
        const SyncRunSummary summary = run(s);
        if (!c.tmpfs) fake.add(root, DriveType::Removable, "STICK");
        // The item read meanwhile went (or failed, its place gone with the medium), the next one
        // failed and the run stopped: nothing after it was written, in the folder the medium left
        // behind or in the catalogue.
        EXPECT_EQ(summary.done + summary.failed, 2) << summary.text().toStdString();
        EXPECT_GE(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains("The run stops")) << summary.text().toStdString();
        EXPECT_FALSE(QFileInfo::exists(root + "/Set"));
        EXPECT_EQ(otherField("select count(*) from Object where ObjectName like 'd?.doc'"), "0");
        freshOther();
    }
}

// The medium is checked again before a staged copy takes its place: a destination swapped while
// the document was read gets nothing, and its item fails with the medium's message.
TEST_F(SyncRunTest, ADestinationSwappedWhileItsCopyIsStagedGetsNothing) {
    bothDocumentsNewerHere();
    compare();
    std::atomic<bool> swapped{false};
    klv::ScopedDocumentFileCalls calls({{},
                                        [&](int fd, void* buffer, std::size_t size) {
                                            // Another medium at the same mount point, while the
                                            // first document is read.
                                            if (!swapped.exchange(true)) {
                                                fake.remove(at("other"));
                                                fake.add(at("other"), DriveType::Fixed, "SWAPPED");
                                            }
                                            return ::read(fd, buffer, size);
                                        },
                                        {}});
    const SyncRunSummary summary = run();
    ASSERT_TRUE(swapped);
    EXPECT_EQ(summary.done, 0) << summary.text().toStdString();
    EXPECT_EQ(summary.failed, 2) << summary.text().toStdString();
    EXPECT_TRUE(summary.messages.contains(at("other/Mail/report.doc") + " was left as it is: " + at("other") +
                                          " is no longer the medium this run began on: it was removed or "
                                          "replaced. The run stops."))
        << summary.text().toStdString();
    EXPECT_EQ(readFile("other/Mail/report.doc"), "their report");
    EXPECT_EQ(readFile("other/Work/Plan.doc"), "their plan");
    EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
}

// A copy is the user's alone while it is written and flushed, and it is flushed before it takes
// its place; in place it has the mode of the file it replaced, or of its origin.
TEST_F(SyncRunTest, CopiesAreFlushedPrivateBeforeTheyTakeTheirPlaceWithTheRightMode) {
    putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
    setTime("other/Mail/report.doc", kOld);
    ASSERT_EQ(::chmod(QFile::encodeName(at("other/Mail/report.doc")).constData(), 0604), 0);
    setTime("docs/Mail/report.doc", kNew);
    ASSERT_EQ(::chmod(QFile::encodeName(at("docs/Work/Plan.doc")).constData(), 0640), 0);
    compare();
    struct Flush {
        QString placed;
        mode_t mode;
        QByteArray there;  // what the place held at the time
        qint64 size;
    };
    QList<Flush> flushes;
    klv::ScopedDocumentFileCalls calls(
        {{}, {}, [&](int fd, const QString&, const QString& placed) {
             struct stat st {};
             ::fstat(fd, &st);
             QFile f(placed);
             flushes << Flush{placed, mode_t(st.st_mode & 07777),
                              f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>"),
                              qint64(st.st_size)};
             return ::fdatasync(fd) == 0 ? 0 : errno;
         }});
    const SyncRunSummary summary = run();
    ASSERT_EQ(summary.failed, 0) << summary.text().toStdString();
    ASSERT_EQ(flushes.size(), 2);
    std::sort(flushes.begin(), flushes.end(),
              [](const Flush& a, const Flush& b) { return a.placed < b.placed; });
    EXPECT_EQ(flushes[0].placed, at("other/Mail/report.doc"));
    EXPECT_EQ(flushes[0].there, "their report") << "flushed before the rename";
    EXPECT_EQ(flushes[0].size, contents[3].size());
    EXPECT_EQ(flushes[1].placed, at("other/Work/Plan.doc"));
    EXPECT_EQ(flushes[1].there, "<none>");
    for (const Flush& f : flushes) EXPECT_EQ(f.mode, 0600) << f.placed.toStdString();
    const auto mode = [&](const QString& relative) {
        struct stat st {};
        ::stat(QFile::encodeName(at(relative)).constData(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode("other/Mail/report.doc"), 0604u) << "the replaced file's";
    EXPECT_EQ(mode("other/Work/Plan.doc"), 0640u) << "the origin's";
    EXPECT_EQ(readFile("other/Mail/report.doc"), contents[3]);
}

// A place holds one item's document. Items new on each side whose documents would take the place
// of another item's there take the first free name beside it instead, with no question, and the
// summary says so: afterwards each file is named by one item on each side.
TEST_F(SyncRunTest, ANewItemsDocumentNeverTakesThePlaceOfAnotherItemsDocument) {
    // There: letter.doc where this side's report.doc would go, and a file no row names at the
    // first numbered name. Each is new on the other side.
    putOtherFile(4, "Cab\\", "letter.doc", "other/Mail/report.doc", "their letter", kOld);
    writeFile("other/Mail/report (2).doc", "a file of theirs");
    compare();
    const SyncRunSummary summary = run();
    EXPECT_EQ(prompt.messageTexts(), QStringList{});
    EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
    EXPECT_EQ(summary.done, 3) << summary.text().toStdString();
    // There: the letter and the stray file as they were; the report beside them.
    EXPECT_EQ(readFile("other/Mail/report.doc"), "their letter");
    EXPECT_EQ(readFile("other/Mail/report (2).doc"), "a file of theirs");
    EXPECT_EQ(readFile("other/Mail/report (3).doc"), contents[3]);
    QString there = at("other/Mail/report (3).doc");
    EXPECT_EQ(otherRow("report.doc", {"FilePath"}), MakeStoredPath(otherPath, there, false));
    // Here: the report as it was, the letter beside it.
    EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    EXPECT_EQ(readFile("docs/Mail/report (2).doc"), "their letter");
    QString here = at("docs/Mail/report (2).doc");
    EXPECT_EQ(db()->OpenRecordset("select FilePath from Object where ObjectName = 'letter.doc'")
                  ->Field(0)
                  .toString(),
              MakeStoredPath(dbPath, here, false));
    const QString said = summary.messages.join("\n");
    EXPECT_TRUE(said.contains("report.doc - its document was placed as " + there + ": " +
                              at("other/Mail/report.doc") + " is the document of letter.doc."))
        << said.toStdString();
    EXPECT_TRUE(said.contains("letter.doc - its document was placed as " + here + ": " +
                              at("docs/Mail/report.doc") + " is the document of report.doc."))
        << said.toStdString();
    for (const auto& [path, conn] : {std::pair{dbPath, db()}, std::pair{otherPath, other()}}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(conn->OpenRecordset("select count(*) from (select FilePath from Object where ObjectType = "
                                      "'Electronic Files' and ObjectID = masterID group by FilePath having "
                                      "count(*) > 1)")
                      ->Field(0)
                      .toInt(),
                  0);
    }
}

// When the other catalogue's commit fails (its medium fails a write), neither side keeps the
// piece: no item is marked published that the other side lacks, and none is counted done. The
// copies the failed run placed stay; the next run takes them up without a question, and then
// every item is there with its mark.
TEST_F(SyncRunTest, AFailedCommitThereKeepsNothingHereAndTheNextRunTakesUpItsCopies) {
    putOtherFile(2, "Cab\\", "Budget.xls", "other/Finance/Budget.xls", "the budget", kOld);
    compare();
    {
        daotest::FlushLog flushes;
        flushes.failFlushesOf(otherPath, EIO);
        const SyncRunSummary failed = run();
        EXPECT_EQ(failed.done, 0) << failed.text().toStdString();
        EXPECT_EQ(failed.failed, 3) << failed.text().toStdString();
        EXPECT_TRUE(failed.messages.join("\n").contains(otherPath + " - the changes could not be saved"))
            << failed.text().toStdString();
    }
    closeOther();
    EXPECT_EQ(integrity(otherPath), "ok");
    EXPECT_EQ(otherField("select count(*) from Object"), "2");
    for (int id : {1, 3}) EXPECT_NE(objectField(id, "Published"), "Yes") << id;
    EXPECT_EQ(
        db()->OpenRecordset("select count(*) from Object where ObjectName = 'Budget.xls'")->Field(0).toInt(),
        0);
    EXPECT_EQ(readFile("other/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(readFile("other/Mail/report.doc"), contents[3]);
    EXPECT_EQ(readFile("docs/Finance/Budget.xls"), "the budget");

    compare();
    const SyncRunSummary again = run();
    EXPECT_EQ(prompt.messageTexts(), QStringList{});
    EXPECT_EQ(again.failed, 0) << again.text().toStdString();
    EXPECT_EQ(again.done, 3) << again.text().toStdString();
    for (int id : {1, 3}) EXPECT_EQ(objectField(id, "Published"), "Yes") << id;
    EXPECT_EQ(otherField("select Published from Object where ObjectID = 2"), "Yes");
    QString plan = at("other/Work/Plan.doc");
    EXPECT_EQ(otherRow("Plan.doc", {"FilePath"}), MakeStoredPath(otherPath, plan, false));
    EXPECT_EQ(files("other").filter("(2)"), QStringList{});
    EXPECT_EQ(files("docs").filter("(2)"), QStringList{});
    compare();
    EXPECT_EQ(differences(), QStringList{});
}

// A document row replaces the other side's copy only where no other item's document lies: a
// place that another item or a version there also names is left as it is.
TEST_F(SyncRunTest, ACopyThatIsAlsoAnotherItemsDocumentIsNotReplaced) {
    bothDocumentsNewerHere();
    struct Case {
        const char* what;
        std::function<void()> share;
    };
    const Case cases[] = {
        {"another item",
         [&] {
             put(other(), {{"ObjectID", 9},
                           {"masterID", 9},
                           {"ObjectName", "letter.doc"},
                           {"ObjectType", "Electronic Files"},
                           {"ObjectContainer", "Elsewhere\\"},
                           {"FilePath", otherField("select FilePath from Object where ObjectID = 4")}});
         }},
        {"a version's copy",
         [&] {
             QString folder = at("other/Mail");
             put(other(),
                 {{"ObjectID", 6},
                  {"Type", "A"},
                  {"Version", "Ver1"},
                  {"Destination", MakeStoredPath(otherPath, folder, false) + "/"},
                  {"UniqueName", "report.doc"},
                  {"Source", "report.doc"}},
                 "Migration");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other()->Execute("delete from Object where ObjectID = 9");
        other()->Execute("delete from Migration");
        c.share();
        compare();
        const SyncRunSummary summary = run();
        EXPECT_EQ(readFile("other/Mail/report.doc"), "their report");
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(
            summary.messages.value(0).startsWith(at("other/Mail/report.doc") + " is also the document of "))
            << summary.text().toStdString();
        // The plan's copy there, which no one else names, was replaced.
        EXPECT_EQ(readFile("other/Work/Plan.doc"), contents[1]);
        writeFile("other/Work/Plan.doc", "their plan");
        setTime("other/Work/Plan.doc", kOld);
    }
}

// A newer copy takes the old one's place with no folder chosen for that side. The other
// catalogue's place is taken only under its own folder or the folder chosen for its documents;
// this catalogue's places are the user's own.
TEST_F(SyncRunTest, ANewerCopyTakesTheOldOnesPlaceWhereThatSideMayBeWritten) {
    mount("home", DriveType::Fixed, "HOME");
    // A folder of the user's beside this catalogue's, not below it.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    fake.add(elsewhere.path(), DriveType::Fixed, "ELSEWHERE");
    struct Case {
        const char* what;
        bool toHere;
        const char* theirPlace;
        const char* folderThere;  // chosen for the other side's documents, or none
        bool replaced;
        bool oursElsewhere = false;  // this catalogue's document outside its own folder
    };
    const Case cases[] = {
        {"there, in its catalogue's folder", false, "other/Mail/report.doc", "", true},
        {"there, outside its catalogue's folder", false, "home/Mail/report.doc", "", false},
        {"there, outside its catalogue's folder but in the folder chosen", false, "home/Mail/report.doc",
         "home", true},
        {"here", true, "other/Mail/report.doc", "", true},
        {"here, outside this catalogue's folder", true, "other/Mail/report.doc", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshOther();
        const QString ours = c.oursElsewhere ? elsewhere.filePath("report.doc") : at("docs/Mail/report.doc");
        writeFile(QDir(t).relativeFilePath(ours), "ours");
        setTime(QDir(t).relativeFilePath(ours), c.toHere ? kOld : kNew);
        QString place = ours;
        setField(db(), 3, "FilePath", MakeStoredPath(dbPath, place, false));
        putOtherFile(4, "Cab\\", "report.doc", c.theirPlace, "theirs", kOld);
        setTime(c.theirPlace, c.toHere ? kNew : kOld);
        compare();
        // Only the document's row runs.
        for (int i = 0; i < model.rowCount(); ++i) {
            const DiffRow& r = model.rowAt(i);
            const bool report = r.kind == DiffKind::File && r.source.text.endsWith("report.doc");
            if (r.kind != DiffKind::Separator && !report)
                model.setData(model.index(i, 0), Qt::Unchecked, Qt::CheckStateRole);
            if (report) {
                ASSERT_TRUE(model.isChecked(i));
            }
        }
        SyncSides s = sides();
        s.source.rootDirectory.clear();
        s.target.rootDirectory = *c.folderThere ? at(c.folderThere) : QString();
        const SyncRunSummary summary = run(s);
        const QString receiver = c.toHere ? QDir(t).relativeFilePath(ours) : c.theirPlace;
        const QByteArray held = c.toHere ? "ours" : "theirs";
        const QByteArray sent = c.toHere ? "theirs" : "ours";
        EXPECT_EQ(summary.failed, c.replaced ? 0 : 1) << summary.text().toStdString();
        EXPECT_EQ(readFile(receiver), c.replaced ? sent : held);
        if (!c.replaced) {
            EXPECT_TRUE(summary.messages.contains(at(c.theirPlace) + " lies outside the folder of " +
                                                  otherPath +
                                                  " and the folder for its documents; it was left as it is."))
                << summary.text().toStdString();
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

// A new item's document whose place there holds a file replaces it only when the user agrees;
// declined, the file stays and the item is skipped.
TEST_F(SyncRunTest, ANewItemsDocumentReplacesAFileThereOnlyWhenTheUserAgrees) {
    for (const MsgResult answer : {MsgResult::OK, MsgResult::Cancel}) {
        SCOPED_TRACE(int(answer));
        freshOther();
        writeFile("other/Work/Plan.doc", "a file of theirs");
        setTime("other/Work/Plan.doc", kFuture);
        compare();
        prompt.clear();
        prompt.answer(answer);
        const SyncRunSummary summary = run();
        ASSERT_FALSE(prompt.messageTexts().isEmpty());
        EXPECT_EQ(prompt.messageTexts().first(), at("other/Work/Plan.doc") + " is newer, replace it?");
        const bool agreed = answer == MsgResult::OK;
        EXPECT_EQ(readFile("other/Work/Plan.doc"), agreed ? contents[1] : QByteArray("a file of theirs"));
        EXPECT_EQ(otherField("select count(*) from Object where ObjectName = 'Plan.doc'"),
                  agreed ? "1" : "0");
        EXPECT_EQ(summary.skipped, agreed ? 0 : 1) << summary.text().toStdString();
    }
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
        DriveWithRunner(runner, sync);
        ReadWatch watch;
        // Long enough that a healthy read on a busy machine is not taken for a stalled one.
        watch.stall = std::chrono::milliseconds(stop ? 60000 : 1500);
        watch.stop = [&runner] { return runner.stopRequested(); };
        sync.setReadWatch(watch);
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
    SyncRun sync(sides(), model);
    closeOther();
    ASSERT_EQ(sync.open(), "");
    ReadWatch watch;
    watch.stall = stall;
    sync.setReadWatch(watch);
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
    ReadWatch watch;
    // Long enough that a healthy read on a busy machine is not taken for a stalled one.
    watch.stall = std::chrono::milliseconds(1500);
    sync.setReadWatch(watch);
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

// The medium of a side's root is the one noted when its folder was chosen: one gone or swapped
// before the run starts is not written to, and the run says the drive is not ready.
TEST_F(SyncRunTest, ARootWhoseMediumWentAfterItWasChosenIsNotWrittenTo) {
    // The test's folder is a disk of its own: its mount point stays behind as a folder on it.
    fake.add(t, DriveType::Fixed, "HOME");
    compare();
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    for (const Case& c :
         {Case{"unmounted", [&] { fake.remove(at("stick")); }},
          Case{"another medium there", [&] { fake.add(at("stick"), DriveType::Removable, "OTHER"); }}}) {
        SCOPED_TRACE(c.what);
        mount("stick", DriveType::Removable, "STICK");
        SyncSides s = sides();
        s.target.rootDirectory = at("stick");
        s.target.medium = NoteMedium(at("stick"));
        c.change();
        const SyncRunSummary summary = run(s);
        EXPECT_EQ(summary.done, 0) << summary.text().toStdString();
        EXPECT_EQ(summary.messages, QStringList{"Drive Not Ready"});
        EXPECT_TRUE(
            QDir(at("stick")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        EXPECT_EQ(otherField("select count(*) from Object where ObjectType = 'Electronic Files'"), "0");
    }
}

// Another item's document there is known by what it is, not by how its row spells it: a row
// reaching the file through a symlinked folder or a hard link, or naming the place in other
// letters on a medium that ignores letter case, keeps it; so does a folder at the first free name.
TEST_F(SyncRunTest, AnotherItemsDocumentReachedByAnotherPathKeepsItsPlace) {
    struct Case {
        const char* name;
        QString letter;  // the file the letter's row names, relative to the test's folder
        std::function<void()> lay;
        QString placed;  // where the report goes
    };
    const Case cases[] = {
        {"a symlinked folder", "other/maillink/report.doc",
         [&] {
             writeFile("other/Mail/report.doc", "their letter");
             ASSERT_TRUE(QFile::link(at("other/Mail"), at("other/maillink")));
         },
         "other/Mail/report (2).doc"},
        {"a hard link", "other/Letters/letter.doc",
         [&] {
             writeFile("other/Letters/letter.doc", "their letter");
             QDir().mkpath(at("other/Mail"));
             ASSERT_EQ(::link(QFile::encodeName(at("other/Letters/letter.doc")).constData(),
                              QFile::encodeName(at("other/Mail/report.doc")).constData()),
                       0);
         },
         "other/Mail/report (2).doc"},
        {"other letters on a medium that ignores them", "other/MAIL/REPORT.DOC",
         [&] {
             fake.add(at("other"), DriveType::Fixed, "OTHER").fsType = "vfat";
             writeFile("other/MAIL/REPORT.DOC", "their letter");
         },
         "other/Mail/report (2).doc"},
        {"a symlinked folder and other letters on a medium that ignores them", "fatlink/MAIL/REPORT.DOC",
         [&] {
             fake.add(at("other"), DriveType::Fixed, "OTHER").fsType = "vfat";
             writeFile("other/MAIL/REPORT.DOC", "their letter");
             // The same file as the medium finds it under the place's own letters.
             writeFile("other/Mail/report.doc", "their letter");
             QFile::remove(at("fatlink"));
             ASSERT_TRUE(QFile::link(at("other"), at("fatlink")));
         },
         "other/Mail/report (2).doc"},
        {"a folder at the first free name", "other/Mail/report.doc",
         [&] {
             writeFile("other/Mail/report.doc", "their letter");
             QDir().mkpath(at("other/Mail/report (2).doc"));
         },
         "other/Mail/report (3).doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshOther();
        mount("other", DriveType::Fixed, "OTHER");
        c.lay();
        put(other(), {{"ObjectID", 4},
                      {"masterID", 4},
                      {"ObjectName", "letter.doc"},
                      {"ObjectType", "Electronic Files"},
                      {"ObjectContainer", "Cab\\"},
                      {"FilePath", at(c.letter)},
                      {"Modified", kOld},
                      {"Status", 1}});
        compare();
        prompt.clear();
        const SyncRunSummary summary = run();
        EXPECT_EQ(prompt.messageTexts(), QStringList{});
        EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
        EXPECT_EQ(readFile(c.letter), "their letter");
        EXPECT_EQ(readFile(c.placed), contents[3]);
        QString placed = at(c.placed);
        EXPECT_EQ(otherRow("report.doc", {"FilePath"}), MakeStoredPath(otherPath, placed, false));
        EXPECT_TRUE(summary.messages.join("\n").contains(" is the document of letter.doc."))
            << summary.text().toStdString();
        // This side's own files are as they were.
        EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    }
}

// A document saved after the comparison is the user's now, on either side: a row that would
// replace it leaves it as it is and says why, whether the save came before the run reached the
// row or while the copy was made; a file that came where the comparison saw none stays too.
TEST_F(SyncRunTest, ADocumentSavedAfterTheComparisonIsLeftAsItIsAndTheRowSaysWhy) {
    enum When { BeforeTheRun, WhileItIsCopied };
    struct Save {
        const char* what;
        std::function<void(const QString& relative)> save;
        bool theirsOnly = false;  // made where the comparison saw none: their side only
    };
    const Save saves[] = {
        {"written in place", [&](const QString& relative) { writeFile(relative, "saved in place"); }},
        {"written anew by an editor",
         [&](const QString& relative) {
             writeFile(relative + ".new", "saved by an editor");
             ASSERT_TRUE(::rename(QFile::encodeName(at(relative + ".new")).constData(),
                                  QFile::encodeName(at(relative)).constData()) == 0);
         }},
        {"another file of the same size and time",
         [&](const QString& relative) {
             const QByteArray same = readFile(relative);
             const QDateTime when = QFileInfo(at(relative)).lastModified();
             writeFile(relative + ".new", same);
             setTime(relative + ".new", when);
             ASSERT_TRUE(::rename(QFile::encodeName(at(relative + ".new")).constData(),
                                  QFile::encodeName(at(relative)).constData()) == 0);
         }},
        {"made where there was none", [&](const QString& relative) { writeFile(relative, "made meanwhile"); },
         true},
    };
    for (const Save& s : saves) {
        for (const bool ours : {false, true}) {
            if (s.theirsOnly && ours) continue;
            for (const When when : {BeforeTheRun, WhileItIsCopied}) {
                SCOPED_TRACE(std::string(s.what) + (ours ? " / this side's" : " / theirs") +
                             (when == BeforeTheRun ? " / before the run" : " / while it is copied"));
                // The report on both sides, the newer one to be copied over the other.
                freshOther();
                putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
                writeFile("docs/Mail/report.doc", "a report");
                setField(db(), 3, "Modified", kOld);
                setTime("other/Mail/report.doc", ours ? kFuture : kOld);
                setTime("docs/Mail/report.doc", ours ? kOld : kNew);
                const QString replaced = ours ? "docs/Mail/report.doc" : "other/Mail/report.doc";
                if (s.theirsOnly) QFile::remove(at(replaced));
                compare();
                checkOnly({"report.doc"});
                std::atomic<bool> saved{false};
                QByteArray afterSave;
                const DocumentFileCalls before = CurrentDocumentFileCalls();
                std::optional<ScopedDocumentFileCalls> calls;
                if (when == BeforeTheRun) {
                    s.save(replaced);
                    afterSave = readFile(replaced);
                } else {
                    // Saved right before the copy would take its place.
                    calls.emplace(DocumentFileCalls{{},
                                                    {},
                                                    [&](int fd, const QString& temp, const QString& placed) {
                                                        if (!saved.exchange(true)) {
                                                            s.save(replaced);
                                                            afterSave = readFile(replaced);
                                                        }
                                                        return before.flush(fd, temp, placed);
                                                    },
                                                    {}});
                }
                const SyncRunSummary summary = run();
                calls.reset();
                if (when == WhileItIsCopied) {
                    EXPECT_TRUE(saved);
                }
                EXPECT_EQ(readFile(replaced), afterSave);
                EXPECT_NE(readFile(replaced), ours ? QByteArray("their report") : contents[3]);
                EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
                EXPECT_EQ(summary.skipped, 1) << summary.text().toStdString();
                EXPECT_TRUE(summary.messages.contains(at(replaced) +
                                                      " changed after the comparison; it was left as it is."))
                    << summary.text().toStdString();
                EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
                EXPECT_EQ(files("docs").filter(".tmp"), QStringList{});
            }
        }
    }
}

// The file a new item's document was to replace, once the user agreed, is replaced only while
// it is the file the question was about: saved while the copy is made, it stays, and the item is
// not added without its document.
TEST_F(SyncRunTest, AFileSavedAfterTheUserAgreedToReplaceItStays) {
    writeFile("other/Work/Plan.doc", "a file of theirs");
    setTime("other/Work/Plan.doc", kFuture);
    compare();
    checkOnly({"Plan.doc"});
    prompt.clear();
    prompt.answer(MsgResult::OK);
    std::atomic<bool> saved{false};
    const DocumentFileCalls before = CurrentDocumentFileCalls();
    ScopedDocumentFileCalls calls({{},
                                   {},
                                   [&](int fd, const QString& temp, const QString& placed) {
                                       if (!saved.exchange(true))
                                           writeFile("other/Work/Plan.doc", "saved meanwhile");
                                       return before.flush(fd, temp, placed);
                                   },
                                   {}});
    const SyncRunSummary summary = run();
    EXPECT_TRUE(saved);
    EXPECT_EQ(prompt.messageTexts().value(0), at("other/Work/Plan.doc") + " is newer, replace it?");
    EXPECT_EQ(readFile("other/Work/Plan.doc"), "saved meanwhile");
    EXPECT_EQ(otherField("select count(*) from Object where ObjectName = 'Plan.doc'"), "0");
    EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
    EXPECT_EQ(summary.skipped, 1) << summary.text().toStdString();
    EXPECT_TRUE(summary.messages.join("\n").contains(at("other/Work/Plan.doc") +
                                                     " changed after the comparison; it was left as it is."))
        << summary.text().toStdString();
    EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
}

// A document is read from the very file the comparison judged. The other catalogue's, swapped
// afterwards for a link, reached through a folder swapped for one, or replaced by another name of
// a private file, is not read: this side's document, or the item new here, stays as it was. This
// side's own document replaced by another file is not copied either.
TEST_F(SyncRunTest, ADocumentIsReadOnlyFromTheFileTheComparisonJudged) {
    writeFile("home/secret.txt", "the user's private file");
    writeFile("home/Mail/report.doc", "a private report");
    enum Shape { Theirs, NewHere, Ours };
    const auto replaceWith = [&](const QString& from, const QString& relative) {
        ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(at(relative)).constData()),
                  0);
    };
    struct Case {
        const char* what;
        Shape shape;
        std::function<void()> swap;
        QString said;  // in the row's reason
        bool failed;   // else passed over: it changed, nothing is wrong
    };
    const Case cases[] = {
        {"their document swapped for a link", Theirs,
         [&] {
             QFile::remove(at("other/Mail/report.doc"));
             ASSERT_TRUE(QFile::link(at("home/secret.txt"), at("other/Mail/report.doc")));
         },
         at("other/Mail/report.doc") + " is reached through a link; it was not read.", true},
        {"a folder on its way swapped for a link", Theirs,
         [&] {
             ASSERT_TRUE(QDir().rename(at("other/Mail"), at("other/Mail away")));
             ASSERT_TRUE(QFile::link(at("home/Mail"), at("other/Mail")));
         },
         at("other/Mail/report.doc") + " is reached through a link; it was not read.", true},
        {"their document replaced by another name of a private file", Theirs,
         [&] {
             ASSERT_EQ(::link(QFile::encodeName(at("home/secret.txt")).constData(),
                              QFile::encodeName(at("other/Mail/report.tmp")).constData()),
                       0);
             replaceWith(at("other/Mail/report.tmp"), "other/Mail/report.doc");
         },
         at("other/Mail/report.doc") + " is another file than the one compared.", false},
        {"a new item's document swapped for a link", NewHere,
         [&] {
             QFile::remove(at("other/Mail/stray.doc"));
             ASSERT_TRUE(QFile::link(at("home/secret.txt"), at("other/Mail/stray.doc")));
         },
         at("other/Mail/stray.doc") + " is reached through a link; it was not read.", true},
        {"this side's document replaced by another file", Ours,
         [&] {
             writeFile("docs/Mail/report.new", "another file");
             replaceWith(at("docs/Mail/report.new"), "docs/Mail/report.doc");
         },
         at("docs/Mail/report.doc") + " is another file than the one compared.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshOther();
        QFile::remove(at("docs/Mail/stray.doc"));
        db()->Execute("delete from Object where ObjectName = 'stray.doc'");
        writeFile("docs/Mail/report.doc", "a report");
        setField(db(), 3, "Modified", kOld);
        if (c.shape == NewHere) {
            putOtherFile(7, "Cab\\", "stray.doc", "other/Mail/stray.doc", "their stray", kOld);
        } else {
            putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
            setTime("other/Mail/report.doc", c.shape == Theirs ? kFuture : kOld);
            setTime("docs/Mail/report.doc", c.shape == Theirs ? kOld : kNew);
        }
        compare();
        checkOnly({c.shape == NewHere ? "stray.doc" : "report.doc"});
        const QByteArray theirs = readFile("other/Mail/report.doc");
        c.swap();
        const SyncRunSummary summary = run();
        EXPECT_EQ(summary.done, 0) << summary.text().toStdString();
        EXPECT_EQ(summary.failed, c.failed ? 1 : 0) << summary.text().toStdString();
        EXPECT_EQ(summary.skipped, c.failed ? 0 : 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains(c.said)) << summary.text().toStdString();
        EXPECT_EQ(readFile("docs/Mail/report.doc"), c.shape == Ours ? "another file" : "a report");
        if (c.shape == Ours) {
            EXPECT_EQ(readFile("other/Mail/report.doc"), theirs);
        }
        EXPECT_EQ(db()->OpenRecordset("select count(*) from Object where ObjectName = 'stray.doc'")
                      ->Field(0)
                      .toInt(),
                  0);
        for (const QString& f : files("docs"))
            EXPECT_NE(readFile("docs/" + f), "the user's private file") << f.toStdString();
        EXPECT_EQ(files("docs").filter(".tmp"), QStringList{});
        // What the swap left goes with the next case's fresh side.
        QFile::remove(at("other/Mail"));
    }
}

// An item new here whose document's place climbs out of the other catalogue's folder names no
// place here: neither of its rows is proposed, each says why, and asked for all the same, the
// item is not added, neither without its document nor with the file the place climbs to.
TEST_F(SyncRunTest, AnItemWhoseDocumentNamesNoPlaceIsNeitherProposedNorAddedWithoutIt) {
    writeFile("home/secret.txt", "the user's private file");
    for (const QString& stored : {QString("Mail/../../home/secret.txt"), QString("../home/secret.txt")}) {
        SCOPED_TRACE(stored.toStdString());
        freshOther();
        putOtherDocument("stray.doc", stored, kOld);
        compare();
        int rows = 0;
        bool entry = false;
        for (int i = 0; i < model.rowCount(); ++i) {
            const DiffRow& r = model.rowAt(i);
            if (r.kind == DiffKind::Record) entry = r.target.text.endsWith("\\stray.doc");
            if (!entry || r.kind == DiffKind::Separator) continue;
            ++rows;
            EXPECT_FALSE(model.isChecked(i)) << int(r.kind);
            EXPECT_TRUE(model.data(model.index(i, DifferenceModel::SourceName), Qt::ToolTipRole)
                            .toString()
                            .contains(stored + " names no place on this computer"))
                << int(r.kind);
            EXPECT_TRUE(model.data(model.index(i, DifferenceModel::TargetName), Qt::DisplayRole)
                            .toString()
                            .endsWith("(not checked: its document names no place here)"))
                << int(r.kind);
        }
        EXPECT_EQ(rows, 2);
        checkOnly({"stray.doc"});
        const SyncRunSummary summary = run();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.contains("stray.doc - its document's place " + stored +
                                              " names no place on this computer; the item was not added."))
            << summary.text().toStdString();
        EXPECT_EQ(db()->OpenRecordset("select count(*) from Object where ObjectName = 'stray.doc'")
                      ->Field(0)
                      .toInt(),
                  0);
        EXPECT_EQ(files("docs"), (QStringList{"Mail/report.doc", "Work/Plan.doc"}));
    }
}
