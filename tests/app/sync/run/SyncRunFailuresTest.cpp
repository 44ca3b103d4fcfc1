// What a run does when something fails: a row that cannot run, a full or read-only side, a medium
// gone or swapped, a transaction the engine ended or a commit that failed, and a killed run.
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStorageInfo>
#include <atomic>

#include "support/ForkChild.h"
#include "support/SmallDisk.h"
#include "tests/platform/dao/FlushLog.h"

#include "tests/app/sync/run/SyncRunSupport.h"

using namespace klv;
using namespace synctest;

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
        const SyncRunSummary summary = klvtest::RunSyncRows(sides(), model);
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
        const pid_t child = klvtest::ForkChild([&] { klvtest::RunSyncRows(sides(), model); });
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
