// Archiving and migrating one document onto fake media: the copy, its verification, the
// version rows and marks, the removal of the original, and what failures and kills leave.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDirIterator>
#include <QLockFile>
#include <atomic>
#include <optional>
#include <thread>

#include "FlushLog.h"
#include "app/archive/ArchMigRun.h"
#include "app/archive/DurableBatch.h"
#include "app/archive/VersionRecords.h"
#include "app/common/Temporaries.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/storage/files/ReadsBehind.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/layers/LayerComponents.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/com/ComFactory.h"
#include "platform/fso/FileActs.h"
#include "support/BlockedRead.h"
#include "support/ForkChild.h"
#include "support/SmallDisk.h"
#include "support/StalledLook.h"
#include "tests/app/archive/ArchiveSupport.h"
#include "tests/app/storage/FakeComponents.h"

using namespace klv;
using archivetest::ArchiveTest;
using archivetest::kKey;

namespace {

class Archive : public ArchiveTest {};

QDateTime modified(const QString& path) { return QFileInfo(path).lastModified(); }

// The document the copy on this reading thread opened last, for steps told on reading threads
// (two copies are under way in a run) to name their job by.
thread_local QString tCopying;

// Notes each document a copy opens under docs (not the copies it reads back) in tCopying, by its
// path below docs.
class NamedCopies {
public:
    explicit NamedCopies(QString docs)
        : calls_({.open = [docs = std::move(docs)](const QByteArray& path, int flags) {
              const QString name = QFile::decodeName(path);
              if (name.startsWith(docs + "/")) tCopying = name.mid(docs.size() + 1);
              return ::open(path.constData(), flags);
          }}) {}
    // The document whose copy told the step under way.
    static QString copying() { return tCopying; }

private:
    ScopedDocumentFileCalls calls_;
};

// A scripted prompt that also does something while a message is shown, as a user can.
class ActingPrompt : public ScriptedPrompt {
public:
    std::function<void(const QString& text)> whileShown;
    MsgResult message(const MessageRequest& request) override {
        if (whileShown) whileShown(request.text);
        return ScriptedPrompt::message(request);
    }
};

}  // namespace

TEST_F(Archive, NewVersionsKeepTheDocumentsPlaceOrTakeAGeneratedName) {
    struct Case {
        QString operation;
        bool compress;
        bool encrypt;
        QString suffixes;
    };
    const QList<Case> cases = {
        {"Archive", false, false, ""},    {"Archive", true, false, ".klc"},
        {"Archive", false, true, ".kle"}, {"Archive", true, true, ".klc.kle"},
        {"Migrate", false, false, ""},    {"Migrate", true, true, ".klc.kle"},
    };
    QFile::setPermissions(at("docs/Work/Plan.doc"), QFile::ReadOwner | QFile::WriteOwner);
    const QDateTime stamp = QDateTime::currentDateTime().addDays(-30);
    {
        QFile f(at("docs/Work/Plan.doc"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.operation + c.suffixes).toStdString());
        // Each round writes to a fresh medium of its own identity.
        const QString folder = QString("m%1").arg(++round);
        mount(folder, DriveType::Fixed, folder.toUpper());
        runKey = c.encrypt ? kKey : QString();
        ArchMigItem item = job(1, folder, folder.toUpper(), "Shelf", "Fixed");
        ASSERT_EQ(run(item, options(c.operation, c.compress)), 1);
        const bool archive = c.operation == "Archive";
        const QList<Version> all = versions(1);
        const Version v = all.last();
        EXPECT_EQ(v.kind, archive ? "A" : "M");
        const QString copy = archive ? at(folder + "/Work/Plan.doc") : at(folder + "/" + v.uniqueName);
        EXPECT_EQ(v.path, copy);
        EXPECT_EQ(files(folder),
                  QStringList{(archive ? "Work/" : "") + QFileInfo(copy).fileName() + c.suffixes});
        EXPECT_EQ(plainOf(copy), contents[1]);
        EXPECT_EQ(modified(FindStoredFile(copy)).toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
        EXPECT_EQ(bool(v.status & statusbit::Compressed), c.compress);
        EXPECT_EQ(v.volName, folder.toUpper());
        EXPECT_EQ(v.storeType, "Fixed");
        if (!archive) {
            EXPECT_TRUE(v.uniqueName.startsWith("Pnc")) << v.uniqueName.toStdString();
            EXPECT_EQ(item.ItemName, v.uniqueName);
        }
        // Numbered apart by kind; both rows of the master carry the marks.
        const int ofKind =
            int(std::count_if(all.begin(), all.end(), [&](const Version& x) { return x.kind == v.kind; }));
        EXPECT_EQ(v.version, QString("Ver%1").arg(ofKind));
        EXPECT_EQ(item.Version, v.version);
        for (int id : {1, 2}) {
            EXPECT_EQ(objectField(id, archive ? "Archived" : "Migrated"),
                      QString(archive ? "A-%1" : "M-%1").arg(ofKind));
            EXPECT_TRUE(objectField(id, "Status").toInt() &
                        (archive ? statusbit::Archived : statusbit::Migrated));
        }
        // Nothing asked of the user, the original untouched.
        EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.messageTexts().join("|").toStdString();
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    }
    expectNothingLost();
}

TEST_F(Archive, RemovingTheOriginalLeavesTheVerifiedVersionAsTheDocument) {
    for (const QString& operation : {QString("Archive"), QString("Migrate")}) {
        SCOPED_TRACE(operation.toStdString());
        const int id = operation == "Archive" ? 1 : 3;
        ArchMigItem item = job(id);
        ASSERT_EQ(run(item, options(operation, true, true)), 1);
        EXPECT_TRUE(item.Warning.isEmpty()) << item.Warning.toStdString();
        EXPECT_EQ(FindStoredFile(item.SourcePath), QString());
        EXPECT_EQ(plainOf(versions(id).value(0).path), contents[id]);
    }
    expectNothingLost();
}

// A page cache survives a killed run, so what reaches the medium is watched in the flushes.
TEST_F(Archive, ACopyWhoseOriginalGoesIsOnTheMediumBeforeItIsReadBackAndBeforeTheOriginalGoes) {
    const QString catalogue = QFileInfo(dbPath).canonicalFilePath();
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        writeFile("docs/Work/Plan.doc", contents[1]);
        daotest::FlushLog log;
        QStringList staged;
        bool stagedFlushed = false;
        bool originalThere = false;
        QStringList flushedWhenRecorded;
        ArchMigJob o = options("Archive", compress, true);
        o.onStep = [&](ArchiveStep s) {
            if (s == ArchiveStep::Copied) {
                // Only the staged copy lies on the medium yet; it is read back next.
                staged = files("usb");
                const QStringList flushed = log.paths();
                stagedFlushed = staged.size() == 1 &&
                                flushed.contains(QFileInfo(at("usb/" + staged[0])).canonicalFilePath());
            } else if (s == ArchiveStep::Recorded) {
                originalThere = QFile::exists(at("docs/Work/Plan.doc"));
                flushedWhenRecorded = log.paths();
            }
        };
        ArchMigItem item = job(1);
        ASSERT_EQ(run(item, o), 1);
        EXPECT_TRUE(stagedFlushed) << staged.join("|").toStdString() << "\n"
                                   << flushedWhenRecorded.join("\n").toStdString();
        // The version's copy under its own name, and its folder, before the commit; the original
        // still there then.
        EXPECT_TRUE(originalThere);
        EXPECT_TRUE(archivetest::FlushedBeforeCommit(
            flushedWhenRecorded, QFileInfo(FindStoredFile(versions(1).value(0).path)).canonicalFilePath(),
            catalogue));
        EXPECT_FALSE(QFile::exists(at("docs/Work/Plan.doc")));
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Archived = 'No'");
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
    }
}

TEST_F(Archive, ACopyWhoseOriginalStaysIsOnTheMediumWithItsFolderBeforeTheCommitThatNamesIt) {
    const QString catalogue = QFileInfo(dbPath).canonicalFilePath();
    daotest::FlushLog log;
    // The copy's flushes and its folder's are held until the run does something else: one that
    // was not waited for shows as unfinished when the next began, whichever thread came first.
    log.holdFlushesIn(QFileInfo(at("usb")).canonicalFilePath() + "/Work");
    ArchMigItem item = job(1);
    ASSERT_EQ(run(item, options("Archive")), 1);
    const QString copy = QFileInfo(FindStoredFile(versions(1).value(0).path)).canonicalFilePath();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(archivetest::FlushedBeforeCommit(log.paths(), copy, catalogue));
}

TEST_F(Archive, AReplacementOverwritesTheVersionWhereItsRowSays) {
    ArchMigItem first = job(1);
    ASSERT_EQ(run(first, options("Archive", true)), 1);
    const QList<Version> before = versions(1);
    ASSERT_EQ(before.size(), 1);

    contents[1] = Text("the plan, revised");
    writeFile("docs/Work/Plan.doc", contents[1]);
    ArchMigItem again = job(1);
    again.Replace = true;
    again.Version = "Ver1";
    ASSERT_EQ(run(again, options("Archive", false)), 1);
    const QList<Version> after = versions(1);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].version, "Ver1");
    EXPECT_EQ(after[0].destination, before[0].destination);
    // The plain copy took the compressed one's place: one stored form, the new content.
    EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc"});
    EXPECT_EQ(plainOf(after[0].path), contents[1]);
    EXPECT_FALSE(after[0].status & statusbit::Compressed);
    EXPECT_EQ(objectField(1, "Archived"), "A-1");
    expectNothingLost();
}

TEST_F(Archive, AReplacementWhoseCopyIsGoneFailsAndWritesNothing) {
    ArchMigItem first = job(1, "disk", "BACKUP", "Shelf", "Fixed");
    ASSERT_EQ(run(first, options("Migrate")), 1);
    const Version v = versions(1).value(0);
    ASSERT_TRUE(QFile::remove(v.path));

    ArchMigItem again = job(1, "disk", "BACKUP", "Shelf", "Fixed");
    again.Replace = true;
    again.Version = "Ver1";
    again.ItemName = v.uniqueName;
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(run(again, options("Migrate", false, true)), 0);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].startsWith("Version file not found: " + v.path));
    EXPECT_EQ(files("disk"), QStringList());
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(versions(1).size(), 1);
    expectNothingLost();
}

TEST_F(Archive, RefusalsBeforeTheCopyLeaveEverythingAsItWas) {
    writeFile("usb/Notes/memo.doc", Text("on the stick"));
    addFile(4, "memo.doc", "usb/Notes/memo.doc", "STICK", "Box 1", 0, {{"Status", 0}});
    contents[4] = Text("on the stick");
    // 99 archived versions already: the next mark, A-100, does not fit its column.
    addRow("Migration", {{"ObjectID", 3},
                         {"Source", "x"},
                         {"Destination", "y/"},
                         {"Type", "A"},
                         {"Version", "Ver99"},
                         {"Storetype", "Fixed"},
                         {"Attributes", "-"}});
    struct Case {
        QString name;
        int id;
        QString operation;
        std::function<void(ArchMigItem&)> change;
        QString message;  // how the message starts
    };
    const QList<Case> cases = {
        {"same removable medium",
         4,
         "Migrate",
         {},
         "Cannot Archive memo.doc. Source and destination media is same."},
        {"no source path", 1, "Archive", [](ArchMigItem& i) { i.SourcePath.clear(); },
         "Plan.doc File not Accessible."},
        {"A-100", 3, "Archive", {}, "Cannot Archive report.doc : Archived holds 4 characters: A-100"},
        {"long label", 1, "Archive", [](ArchMigItem& i) { i.Label = QString(101, 'L'); },
         "Cannot Archive Plan.doc : Label holds 100 characters"},
        {"no store type", 1, "Migrate", [](ArchMigItem& i) { i.StoreType.clear(); },
         "Cannot Migrate Plan.doc : Storetype cannot be empty"},
        {"the open catalogue", 1, "Archive", [this](ArchMigItem& i) { i.SourcePath = dbPath; },
         "Cannot Archive Plan.doc : it is the open catalogue."},
        // Reading it would wait for a writer for ever.
        {"a FIFO", 1, "Archive",
         [this](ArchMigItem& i) {
             i.SourcePath = at("docs/Work/pipe.doc");
             ASSERT_EQ(::mkfifo(QFile::encodeName(i.SourcePath).constData(), 0600), 0);
         },
         "Cannot Archive Plan.doc : it is a FIFO, not a regular file."},
        {"missing folder", 1, "Migrate",
         [this](ArchMigItem& i) {
             QString gone = at("usb/none");
             i.Destination = MakeStoredPath(dbPath, gone, false) + "/";
         },
         "Path not accessible."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ArchMigItem item = job(c.id);
        if (c.change) c.change(item);
        EXPECT_EQ(run(item, options(c.operation, true, true)), 0);
        ASSERT_EQ(prompt.messageTexts().size(), 1);
        EXPECT_TRUE(prompt.messageTexts()[0].startsWith(c.message)) << prompt.messageTexts()[0].toStdString();
        EXPECT_EQ(files("usb"), QStringList{"Notes/memo.doc"});
        EXPECT_EQ(versions(c.id).size(), c.id == 3 ? 1 : 0);
    }
    expectNothingLost();
}

// An original that cannot be removed refuses a job that is to remove it before anything is
// copied, saying why; a run leaves the saying to its end (Warning), where it lists them all.
TEST_F(Archive, AnOriginalThatCannotBeRemovedRefusesTheJobBeforeTheCopy) {
    const QString plan = at("docs/Work/Plan.doc");
    const struct {
        const char* name;
        std::function<void(bool)> lock;
        QString why;
    } cases[] = {
        {"read-only",
         [&](bool on) { on ? attributes.setAttributes(plan, attr::ReadOnly) : attributes.clear(plan); },
         "the original " + plan + " is read-only."},
        {"in a folder that cannot be written",
         [&](bool on) { attributes.setUnwritable(at("docs/Work"), on); },
         "the original " + plan + " cannot be removed: " + at("docs/Work") + " cannot be written."},
    };
    for (const auto& c : cases) {
        for (const bool inRun : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inRun ? " in a run" : ""));
            c.lock(true);
            prompt.clear();
            if (!inRun) prompt.answer(MsgResult::OK);
            ArchMigItem item = job(1);
            ArchMigJob j = options("Migrate", true, true);
            j.runListsOriginals = inRun;
            EXPECT_EQ(run(item, j), 0);
            EXPECT_EQ(item.Warning, c.why);
            EXPECT_EQ(prompt.messageTexts(),
                      inRun ? QStringList{} : QStringList{"Cannot Migrate Plan.doc : " + c.why});
            EXPECT_EQ(files("usb"), QStringList());
            EXPECT_TRUE(versions(1).isEmpty());
            EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
            c.lock(false);
        }
    }
    // Without the removal it is archived as any other.
    attributes.setAttributes(plan, attr::ReadOnly);
    prompt.answer(MsgResult::OK);
    ArchMigItem kept = job(1);
    EXPECT_EQ(run(kept, options("Archive", true, false)), 1);
    EXPECT_TRUE(kept.Warning.isEmpty());
    expectNothingLost();
}

TEST_F(Archive, ArchivesNotLoggedNeverRemoveTheOriginal) {
    prompt.answer(MsgResult::OK);
    ArchMigItem item = job(1);
    ArchMigJob j = options("Archive", false, true);
    j.logNewVersions = false;
    EXPECT_EQ(run(item, j), 1);
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    EXPECT_FALSE(item.Warning.isEmpty());
    EXPECT_EQ(objectField(1, "Archived"), "No");
    expectNothingLost();
}

TEST_F(Archive, AnEncryptedSourceNeedsItsKeyAndNothingGoesWithoutIt) {
    layer("docs/Work/Plan.doc", ".kle");
    struct Case {
        QString name;
        std::function<void()> answer;
        int result;
    };
    const QList<Case> cases = {
        {"cancelled", [this] { prompt.cancel(); }, 0},
        {"wrong", [this] { prompt.answerText("wrongkey1").answer(MsgResult::OK); }, 0},
        {"right", [this] { prompt.answerText(kKey); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        prompt.clear();
        c.answer();
        ArchMigItem item = job(1);
        EXPECT_EQ(run(item, options("Migrate", true, true)), c.result);
        EXPECT_EQ(prompt.pendingAnswers(), 0);
        EXPECT_EQ(FindStoredFile(at("docs/Work/Plan.doc")).isEmpty(), c.result == 1);
        EXPECT_EQ(files("usb").size(), c.result);
        expectNothingLost();
    }
}

// A file encrypted before files carried a key check decrypts under any key: unless its inner
// compressed layer proves the key, its version cannot be proved to be the document, and the
// original stays.
TEST_F(Archive, AnEncryptedOriginalWhoseKeyCannotBeProvedIsKept) {
    struct Case {
        QString layers;
        bool kept;
    };
    for (const Case& c : {Case{".kle", true}, Case{".klc.kle", false}}) {
        SCOPED_TRACE(c.layers.toStdString());
        writeFile("docs/Work/Plan.doc", contents[1]);
        const QString stored = layer("docs/Work/Plan.doc", c.layers);
        {
            // The trailer's tag goes, as in a file written before the key check.
            QFile f(stored);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(f.size() - 128));
            ASSERT_EQ(f.write(QByteArray(8, '\0')), 8);
        }
        ASSERT_FALSE(VeDesInt::CarriesKeyCheck(stored));
        const QByteArray bytes = readFile(stored.mid(t.size() + 1));
        prompt.clear();
        prompt.answerText(kKey).answer(MsgResult::OK);
        ArchMigItem item = job(1);
        EXPECT_EQ(run(item, options("Archive", true, true)), 1);
        EXPECT_EQ(plainOf(versions(1).value(0).path), contents[1]);
        EXPECT_EQ(QFile::exists(stored), c.kept);
        if (c.kept) {
            EXPECT_EQ(readFile(stored.mid(t.size() + 1)), bytes);
            ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
            EXPECT_TRUE(prompt.messageTexts()[0].contains("the key could not be proved"))
                << prompt.messageTexts()[0].toStdString();
        } else {
            EXPECT_TRUE(prompt.messageTexts().isEmpty()) << prompt.messageTexts().join("|").toStdString();
        }
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Archived = 'No'");
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
        for (const QString& f : files("docs/Work")) QFile::remove(at("docs/Work/" + f));
    }
}

TEST_F(Archive, AFullMediumFailsTheJobAndKeepsTheOriginal) {
    klvtest::SmallDisk disk(64 * 1024);
    fake.add(disk.path(), DriveType::Removable, "SMALL");
    contents[1] = klvtest::IncompressibleBytes(200 * 1024);
    writeFile("docs/Work/Plan.doc", contents[1]);
    prompt.answer(MsgResult::OK);
    ArchMigItem item = job(1);
    QString dir = disk.path();
    item.Destination = MakeStoredPath(dbPath, dir, false) + "/";
    item.VolName = "SMALL";
    disk.beginFull();
    const int result = run(item, options("Migrate", false, true));
    disk.endLimit();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    expectNothingLost();
}

TEST_F(Archive, AKilledJobLeavesEveryDocumentReadable) {
    contents[1] = klvtest::IncompressibleBytes(3 << 20);
    writeFile("docs/Work/Plan.doc", contents[1]);
    for (ArchiveStep stop : {ArchiveStep::CopyChunk, ArchiveStep::Copied, ArchiveStep::Verified,
                             ArchiveStep::Recorded, ArchiveStep::OriginalRemoved}) {
        for (const QString& operation : {QString("Archive"), QString("Migrate")}) {
            SCOPED_TRACE(QString("%1 %2").arg(operation).arg(int(stop)).toStdString());
            ReleaseConnection();
            const pid_t child = klvtest::ForkChild(
                [&] {
                    ArchMigItem item = job(1);
                    ArchMigJob j = options(operation, stop != ArchiveStep::CopyChunk, true);
                    j.onStep = [stop](ArchiveStep s) {
                        if (s == stop) ::_exit(0);
                    };
                    ArchiveOrMigrateItem(item, j);
                },
                1);
            ASSERT_GE(child, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            expectNothingLost();
            // Only the temporary form is left over, and the start-up clean-up takes it.
            RemoveStaleTemporaries();
            const QList<Version> recorded = versions(1);
            for (const QString& f : files("usb")) {
                const bool named = std::any_of(recorded.begin(), recorded.end(), [&](const Version& v) {
                    return FindStoredFile(v.path) == at("usb/" + f);
                });
                EXPECT_TRUE(named) << f.toStdString() << " lies on the medium without a row";
            }
            // Back to the start: the original and no versions.
            writeFile("docs/Work/Plan.doc", contents[1]);
            db()->Execute("delete from Migration");
            QDir(at("usb")).removeRecursively();
            mount("usb", DriveType::Removable, "STICK");
        }
    }
}

TEST_F(Archive, AKilledBatchedRunLeavesEachDocumentWithACompleteVersionOrNone) {
    // Two documents of several chunks each; the run commits their rows together at its end.
    contents[1] = klvtest::IncompressibleBytes(3 << 20);
    contents[3] = klvtest::IncompressibleBytes(2 << 20, 4711);
    struct Case {
        QString operation;
        bool compress, removeOriginal;
    };
    for (const Case& c : {Case{"Archive", false, false}, Case{"Migrate", true, true}}) {
        bool finished = false;
        for (int killAt = 1; !finished; ++killAt) {
            SCOPED_TRACE(QString("%1, killed at event %2").arg(c.operation).arg(killAt).toStdString());
            writeFile("docs/Work/Plan.doc", contents[1]);
            writeFile("docs/Mail/report.doc", contents[3]);
            ReleaseConnection();
            // Ending with 1 means not killed: every point of the run was tried.
            const pid_t child = klvtest::ForkChild(
                [&] {
                    int events = 0;
                    const auto event = [&] {
                        if (++events == killAt) ::kill(::getpid(), SIGKILL);
                    };
                    DurableBatch batch;
                    batch.beforeCommit = event;
                    ArchMigJob j = options(c.operation, c.compress, c.removeOriginal);
                    j.batch = &batch;
                    j.onStep = [&](ArchiveStep) { event(); };
                    for (int id : {1, 3}) {
                        ArchMigItem item = job(id);
                        ArchiveOrMigrateItem(item, j);
                        if (item.Result != 1) ::_exit(2);
                    }
                    batch.commit();
                },
                1);
            ASSERT_GE(child, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (WIFEXITED(status)) {
                ASSERT_EQ(WEXITSTATUS(status), 1);
                finished = true;
            } else {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            }
            expectNothingLost();
            const int bit = c.operation == "Archive" ? statusbit::Archived : statusbit::Migrated;
            for (int id : {1, 3}) {
                SCOPED_TRACE(id);
                // Versioned with its row, its marks and a complete copy, or not versioned at all.
                const QList<Version> recorded = versions(id);
                ASSERT_LE(recorded.size(), 1);
                EXPECT_EQ((objectField(id, "Status").toInt() & bit) != 0, !recorded.isEmpty());
                if (!recorded.isEmpty()) {
                    EXPECT_EQ(plainOf(recorded[0].path), contents[id]);
                }
                if (finished) {
                    EXPECT_EQ(recorded.size(), 1);
                }
            }
            db()->Execute("delete from Migration");
            db()->Execute("update Object set Status = 0, Archived = 'No', Migrated = 'No'");
            QDir(at("usb")).removeRecursively();
            mount("usb", DriveType::Removable, "STICK");
            label("usb", "STICK:Box 1");
        }
    }
}

TEST_F(Archive, EachDocumentOfABatchIsLockedWhileCopiedAndNoLockFileOutlivesTheCommit) {
    addDocument(4, "notes.doc", "docs/Work/notes.doc", Text("notes"));
    const QStringList before = files("docs");
    DurableBatch batch;
    ArchMigJob j = options("Archive");
    j.batch = &batch;
    QString copying;
    QStringList heldWhileCopied;
    j.onStep = [&](ArchiveStep s) {
        if (s != ArchiveStep::Copied) return;
        QLockFile other(
            fso::BuildPath(fso::GetParentFolderName(copying), StoredFileLockName(fso::GetFileName(copying))));
        if (!other.tryLock(0)) heldWhileCopied << copying;
    };
    // Documents in two folders, one after the other in one batch.
    for (int id : {1, 4, 3}) {
        ArchMigItem item = job(id);
        copying = item.SourcePath;
        ASSERT_EQ(run(item, j), 1) << id;
    }
    EXPECT_EQ(heldWhileCopied.size(), 3) << heldWhileCopied.join(", ").toStdString();
    ASSERT_TRUE(batch.pending());
    batch.commit();
    EXPECT_EQ(files("docs"), before);
    for (int id : {1, 3, 4}) EXPECT_EQ(versions(id).size(), 1) << id;
    expectNothingLost();
}

TEST_F(Archive, ABatchThatCannotBeCommittedKeepsNoRowAndNoCopy) {
    DurableBatch batch;
    ArchMigJob j = options("Migrate", true);
    j.batch = &batch;
    // Two versions of one document in one batch: the second is numbered after the first.
    ArchMigItem first = job(1), second = job(1);
    ASSERT_EQ(run(first, j), 1);
    ASSERT_EQ(run(second, j), 1);
    EXPECT_EQ(first.Version, "Ver1");
    EXPECT_EQ(second.Version, "Ver2");
    ASSERT_TRUE(batch.pending());
    ASSERT_EQ(files("usb").size(), 2);
    batch.beforeCommit = [] { throw FsoError(fsoerr::DeviceIOError, "the medium went"); };
    EXPECT_THROW(batch.commit(), FsoError);
    EXPECT_FALSE(batch.pending());
    EXPECT_EQ(first.Result, 0);
    EXPECT_EQ(second.Result, 0);
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_EQ(objectField(1, "Status").toInt() & statusbit::Migrated, 0);
    EXPECT_TRUE(files("usb").isEmpty());
    expectNothingLost();
}

TEST_F(Archive, TwoRunsIntoOneFolderNeverShareOrDeleteAName) {
    // Three names the generator could make are taken by files of other runs.
    ArchMigItem first = job(1);
    ASSERT_EQ(run(first, options("Migrate")), 1);
    QString intruder;
    ArchMigItem second = job(1);
    ArchMigJob j = options("Migrate", true);
    j.onStep = [&](ArchiveStep s) {
        // Another run puts a file at the name just made, before this copy is placed.
        if (s != ArchiveStep::Verified || !intruder.isEmpty()) return;
        intruder = at("usb/" + second.ItemName);
        QFile f(intruder + ".klc");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("another run's copy");
    };
    ASSERT_EQ(run(second, j), 1);
    ASSERT_FALSE(intruder.isEmpty());
    EXPECT_NE(at("usb/" + second.ItemName), intruder);
    EXPECT_EQ(readFile(intruder.mid(t.size() + 1) + ".klc"), "another run's copy");
    const QList<Version> all = versions(1);
    ASSERT_EQ(all.size(), 2);
    EXPECT_NE(all[0].uniqueName, all[1].uniqueName);
    EXPECT_EQ(plainOf(all[0].path), contents[1]);
    EXPECT_EQ(plainOf(all[1].path), contents[1]);
    expectNothingLost();
}

TEST_F(Archive, ACopyNeverLeavesTheChosenFolder) {
    // A link inside the destination leads out of it.
    QDir().mkpath(at("usb/Arch"));
    QDir().mkpath(at("elsewhere"));
    ASSERT_EQ(::symlink(QFile::encodeName(at("elsewhere")).constData(),
                        QFile::encodeName(at("usb/Arch/Work")).constData()),
              0);
    prompt.answer(MsgResult::OK);
    ArchMigItem item = job(1, "usb/Arch");
    EXPECT_EQ(run(item, options("Archive")), 0);
    EXPECT_TRUE(prompt.messageTexts().value(0).contains("outside"))
        << prompt.messageTexts().join("|").toStdString();
    EXPECT_TRUE(QDir(at("elsewhere")).isEmpty());
    expectNothingLost();
}

// The file the user agreed to overwrite goes in one step with its last look: a save into it at the
// moment the verified copy takes its place (exchanged with it, or moved aside where the file system
// refuses the exchange) brings it back as saved, and the job fails saying why.
TEST_F(Archive, AFileSavedAtTheMomentItIsOverwrittenComesBack) {
    for (const bool refused : {false, true}) {
        for (const bool saved : {false, true}) {
            SCOPED_TRACE(std::string(refused ? "flags refused" : "flags taken") + (saved ? ", saved" : ""));
            QDir(at("usb")).removeRecursively();
            db()->Execute("delete from Migration");
            writeFile("usb/Work/Plan.doc", "someone else's file");
            prompt.clear();
            prompt.answer(MsgResult::OK).answer(MsgResult::OK);
            fso::ScopedActHooks hooks({refused, [&](const QString& movedOut) {
                                           if (!saved) return;
                                           QFile f(movedOut);
                                           ASSERT_TRUE(f.open(QIODevice::Append));
                                           f.write(" and a save");
                                       }});
            ArchMigItem item = job(1);
            EXPECT_EQ(run(item, options("Archive")), saved ? 0 : 1);
            EXPECT_EQ(readFile("usb/Work/Plan.doc"),
                      saved ? QByteArray("someone else's file and a save") : contents[1]);
            EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc"});
            const QString said = prompt.messageTexts().mid(1).join("|");
            EXPECT_EQ(said.contains(at("usb/Work/Plan.doc") +
                                    " changed after you were asked; it was left as it is."),
                      saved)
                << said.toStdString();
            expectNothingLost();
        }
    }
}

TEST_F(Archive, AnExistingFileIsOverwrittenOnlyWhenTheUserAgrees) {
    writeFile("usb/Work/Plan.doc", "someone else's file");
    prompt.answer(MsgResult::Cancel);
    ArchMigItem item = job(1);
    EXPECT_EQ(run(item, options("Archive")), 0);
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{at("usb/Work/Plan.doc") + " Exists! Press OK to Overwrite."});
    EXPECT_EQ(readFile("usb/Work/Plan.doc"), "someone else's file");

    prompt.clear();
    prompt.answer(MsgResult::OK);
    ArchMigItem again = job(1);
    EXPECT_EQ(run(again, options("Archive", true)), 1);
    EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc.klc"});
    // A second archive onto this medium finds its version there.
    prompt.clear();
    prompt.answer(MsgResult::OK);
    ArchMigItem third = job(1);
    EXPECT_EQ(run(third, options("Archive", true)), 0);
    EXPECT_TRUE(
        prompt.messageTexts().value(0).startsWith("Current Mounted Volume already has an archived version."));
    expectNothingLost();
}

// What the source's look finds is told first, as when the look came before everything else: a
// source that is no document, or that is gone, is never preceded by a question about its copy's
// place, and that place is left as it was.
TEST_F(Archive, TheSourcesLookIsToldBeforeAnyQuestionAboutTheDestination) {
    struct Case {
        QString name;
        std::function<QString()> source;  // makes the source, returns its path
        QStringList told;
    };
    const QList<Case> cases = {
        {"a FIFO",
         [this] {
             const QString pipe = at("docs/Work/pipe.doc");
             EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
             return pipe;
         },
         {"Cannot Archive Plan.doc : it is a FIFO, not a regular file."}},
        // Gone from a fixed disk: nothing to copy and nothing to say.
        {"gone", [this] { return at("docs/Work/gone.doc"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        prompt.clear();
        prompt.answer(MsgResult::OK).answer(MsgResult::OK);
        ArchMigItem item = job(1);
        item.SourcePath = c.source();
        const QString target = at("usb/Work/") + QFileInfo(item.SourcePath).fileName();
        writeFile("usb/Work/" + QFileInfo(item.SourcePath).fileName(), "someone else's file");
        EXPECT_EQ(run(item, options("Archive")), 0);
        EXPECT_EQ(prompt.messageTexts(), c.told);
        EXPECT_EQ(readFile("usb/Work/" + QFileInfo(target).fileName()), "someone else's file");
        EXPECT_TRUE(versions(1).isEmpty());
    }
    expectNothingLost();
}

TEST(ArchivePaths, UniqueNamesAndPathTails) {
    struct Name {
        QString object;
        QString prefix;  // empty: refused
    };
    for (const Name& n : {Name{"Plan.doc", "Pnc"}, Name{"report.doc", "rtc"}, Name{"README", "RAE"},
                          Name{"abc", ""}, Name{".doc", ""}}) {
        SCOPED_TRACE(n.object.toStdString());
        QTemporaryDir dir;
        const QString db = dir.path() + "/c.klv";
        dbclass().createDB(db);
        dbstate().CurrentDbPath = db;
        if (n.prefix.isEmpty()) {
            EXPECT_THROW(MakeMigrateUniqueName(OpenKlvDatabase(db), n.object, dir.path()), NumberedError);
        } else {
            const QString name = MakeMigrateUniqueName(OpenKlvDatabase(db), n.object, dir.path());
            EXPECT_TRUE(name.startsWith(n.prefix)) << name.toStdString();
            EXPECT_FALSE(name.contains('.'));
        }
        ReleaseConnection();
        dbstate().CurrentDbPath.clear();
    }
    EXPECT_EQ(CountPathSeparators("Docs/Work/Plan.doc"), 2);
    EXPECT_EQ(CountPathSeparators("Plan.doc"), 0);
    EXPECT_EQ(GetPathTail("Docs/Work/Plan.doc", 0), "Plan.doc");
    EXPECT_EQ(GetPathTail("Docs/Work/Plan.doc", 1), "Work/Plan.doc");
    EXPECT_EQ(GetPathTail("Docs/Work/Plan.doc", 2), "Docs/Work/Plan.doc");
    EXPECT_EQ(GetPathTail("Docs/Work/Plan.doc", 3), "");
}

TEST(VersionRecordsFit, ColumnsAreCheckedBeforeTheCopy) {
    VersionValues v{"/d/a.doc", "file://h/x/", "", "Ver99", "L", "V", "Fixed", true};
    EXPECT_EQ(VersionFitError(v), "");
    v.version = "Ver100";
    EXPECT_EQ(VersionFitError(v), "Archived holds 4 characters: A-100");
    v = {"/d/a.doc", QString(256, 'd'), "Pnc1", "Ver1", "", "", "Fixed", false};
    EXPECT_EQ(VersionFitError(v), "Destination holds 255 characters: " + QString(256, 'd'));
    v = {"/d/a.doc", "d/", QString(51, 'n'), "Ver1", "", "", "Fixed", false};
    EXPECT_TRUE(VersionFitError(v).startsWith("UniqueName holds 50 characters"));
    v = {"/d/a.doc", "d/", "", "Ver1", "", "", "Fixed", false};
    EXPECT_EQ(VersionFitError(v), "UniqueName cannot be empty");
    EXPECT_EQ(VersionNumber("Ver10"), 10);
    EXPECT_EQ(VersionNumber("Verx"), std::nullopt);
}

TEST_F(Archive, ACopyThatDoesNotReadBackAsTheDocumentIsNeverTrusted) {
    struct Case {
        QString name;
        bool compress;
        std::function<void()> arrange;
    };
    // A medium that does not keep what was written: one byte of the copy changes once written.
    const auto spoil = [this] {
        for (const QString& f : files("usb")) {
            QFile copy(at("usb/" + f));
            ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
            copy.seek(copy.size() / 2);
            char c = 0;
            copy.getChar(&c);
            copy.seek(copy.size() / 2);
            copy.putChar(char(c ^ 0x20));
        }
    };
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ArchMigItem item = job(1);
        ArchMigJob j = options("Migrate", compress, true);
        j.onStep = [&](ArchiveStep s) {
            if (s == ArchiveStep::Copied) spoil();
        };
        EXPECT_EQ(run(item, j), 0);
        EXPECT_EQ(prompt.messageTexts().size(), 1);
        EXPECT_EQ(files("usb"), QStringList());
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    }
    // A compressor that reports success but keeps something else is caught as well.
    ScopedComponentFactory lying([](const QString&) {
        return com::ComObject(std::make_unique<FakeLayerComponent>([](const QByteArray& in) {
            QByteArray out = in;
            if (!out.isEmpty()) out[out.size() / 2] = char(out[out.size() / 2] ^ 0x20);
            return out;
        }));
    });
    prompt.clear();
    prompt.answer(MsgResult::OK);
    ArchMigItem item = job(1);
    EXPECT_EQ(run(item, options("Migrate", true, true)), 0);
    EXPECT_EQ(files("usb"), QStringList());
    EXPECT_TRUE(versions(1).isEmpty());
    expectNothingLost();
}

TEST_F(Archive, AnOriginalAnotherItemStillNamesIsKept) {
    // An unrelated item records the same file: the version is made, the file stays.
    addFile(5, "Plan, registered again", "docs/Work/Plan.doc", QString(), QString(), 0, {{"Status", 0}});
    prompt.answer(MsgResult::OK);
    ArchMigItem item = job(1);
    EXPECT_EQ(run(item, options("Migrate", true, true)), 1);
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    EXPECT_TRUE(item.Warning.contains("item 5 still names it")) << item.Warning.toStdString();
    EXPECT_EQ(versions(1).size(), 1);
    // Its own reference does not keep it.
    ArchMigItem report = job(3);
    addFile(6, "report, a reference", "docs/Mail/report.doc", QString(), QString(), 3, {{"Status", 0}});
    EXPECT_EQ(run(report, options("Archive", true, true)), 1);
    EXPECT_EQ(FindStoredFile(at("docs/Mail/report.doc")), QString());
    expectNothingLost();
}

TEST_F(Archive, ADestinationOnTheCataloguesOwnMediumResolves) {
    // The catalogue travels on the stick; its versions are recorded relative to it.
    ReleaseConnection();
    dbPath = at("usb/Catalogue/cat.klv");
    QDir().mkpath(at("usb/Catalogue"));
    dbclass().createDB(dbPath);
    ASSERT_TRUE(OpenKlvDatabase(dbPath));
    ASSERT_EQ(dbstate().CurrentDbPath, dbPath);
    contents.clear();
    addDocument(1, "Plan.doc", "docs/Work/Plan.doc", Text("the plan"));
    QDir().mkpath(at("usb/Versions"));
    for (const QString& operation : {QString("Archive"), QString("Migrate")}) {
        SCOPED_TRACE(operation.toStdString());
        ArchMigItem item = job(1, "usb/Versions");
        EXPECT_FALSE(item.Destination.startsWith("/") || item.Destination.contains("://"))
            << item.Destination.toStdString();
        ASSERT_EQ(run(item, options(operation, true)), 1);
        const Version v = versions(1).last();
        EXPECT_TRUE(v.path.startsWith(at("usb/Versions/"))) << v.path.toStdString();
        EXPECT_EQ(plainOf(v.path), contents[1]);
    }
    expectNothingLost();
}

TEST_F(Archive, TheSubFolderSearchTakesTheFirstFreeLevel) {
    ArchMigJob toDir = options("Archive");
    toDir.archiveToDir = true;
    // Level 0 free: the file name alone, below the chosen folder.
    ArchMigItem first = job(1);
    ASSERT_EQ(run(first, toDir), 1);
    EXPECT_EQ(files("usb"), QStringList{"Plan.doc"});
    // Taken by a version on this medium: asked, and OK tries the next level.
    prompt.answer(MsgResult::OK);
    ArchMigItem second = job(1);
    ASSERT_EQ(run(second, toDir), 1);
    EXPECT_TRUE(prompt.messageTexts().value(0).startsWith("Current Mounted Volume has an archived version."));
    EXPECT_EQ(files("usb"), (QStringList{"Plan.doc", "Work/Plan.doc"}));
    // Every level taken: the search is exhausted and nothing is written.
    prompt.clear();
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    ArchMigItem third = job(1);
    EXPECT_EQ(run(third, toDir), 0);
    ASSERT_FALSE(prompt.messageTexts().isEmpty());
    EXPECT_TRUE(prompt.messageTexts().last().startsWith("Search of all sub-directories axhausted"));
    EXPECT_EQ(versions(1).size(), 2);
    // Cancel at the question leaves everything as it was.
    prompt.clear();
    prompt.cancel();
    ArchMigItem fourth = job(1);
    EXPECT_EQ(run(fourth, toDir), 0);
    EXPECT_EQ(files("usb"), (QStringList{"Plan.doc", "Work/Plan.doc"}));
    expectNothingLost();
}

TEST_F(Archive, VersionCopiesTakeTheDocumentsModeAndNoTemporaryIsLeftBehind) {
    const archivetest::PinnedUmask mask(022);
    ASSERT_EQ(::chmod(QFile::encodeName(at("docs/Work/Plan.doc")).constData(), 0640), 0);
    struct Case {
        QString operation;
        bool compress;
        bool encrypt;
    };
    int round = 0;
    for (const Case& c :
         {Case{"Migrate", false, false}, Case{"Migrate", true, false}, Case{"Archive", false, false},
          Case{"Archive", true, false}, Case{"Archive", false, true}, Case{"Archive", true, true}}) {
        SCOPED_TRACE(c.operation.toStdString() + (c.compress ? " compressed" : "") +
                     (c.encrypt ? " encrypted" : ""));
        runKey = c.encrypt ? kKey : QString();
        // A medium of its own each time: a medium holds one archived version of a document.
        const QString folder = QString("m%1").arg(++round);
        mount(folder, DriveType::Fixed, folder.toUpper());
        ArchMigItem item = job(1, folder, folder.toUpper(), "Shelf", "Fixed");
        ArchMigJob o = options(c.operation, c.compress);
        // While it is written and checked the copy is the user's alone, layered or not.
        QList<int> whileWritten;
        o.onStep = [&](ArchiveStep s) {
            if (s != ArchiveStep::CopyChunk && s != ArchiveStep::Copied) return;
            QDirIterator it(at(folder), {".klv-*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) whileWritten << archivetest::ModeOf(it.next());
        };
        ASSERT_EQ(run(item, o), 1);
        EXPECT_FALSE(whileWritten.isEmpty());
        for (int mode : whileWritten) EXPECT_EQ(mode, 0600);
        const QList<Version> all = versions(1);
        ASSERT_FALSE(all.isEmpty());
        const QString copy = FindStoredFile(all.last().path);
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_EQ(archivetest::ModeOf(copy), 0640) << copy.toStdString();
        for (const QString& f : files(folder)) EXPECT_FALSE(f.contains(".klv-")) << f.toStdString();
        prompt.clear();
    }
}

// A medium that stopped answering is as good as gone: its look, made under the run's watch, ends
// at the stall limit, and the run stops there as it would for a medium removed.
TEST_F(Archive, AMediumRemovedOrReplacedMidRunStopsItAndNothingIsTrustedToIt) {
    addDocument(4, "notes.txt", "docs/notes.txt", Text("notes"));
    enum class When { BetweenJobs, BeforeCommit };
    struct Case {
        const char* what;
        When when;
        std::function<void()> change;
        const char* said = "no longer the medium this run began on";
    };
    const QString usb = at("usb");
    ScopedDocumentReadStall limit(std::chrono::milliseconds(500));
    std::optional<klvtest::StalledVolumeTable> stalled;
    const std::vector<Case> cases{
        {"stopped answering after a mount", When::BetweenJobs,
         [&] {
             fake.setReady(usb, true);
             stalled.emplace(usb);
             stalled->gate.shut();
         },
         ": the disk did not answer"},
        {"unmounted", When::BetweenJobs, [&] { fake.remove(usb); }},
        {"another file system", When::BetweenJobs,
         [&] { fake.add(usb, DriveType::Removable).device = "/dev/sdz1"; }},
        {"not ready", When::BetweenJobs, [&] { fake.setReady(usb, false); }},
        // Media of one make share device and file system: their names and label files differ.
        {"another name", When::BetweenJobs, [&] { fake.add(usb, DriveType::Removable, "OTHER"); }},
        {"another label file", When::BetweenJobs,
         [&] {
             mount("usb", DriveType::Removable, "STICK");
             label("usb", "STICK:Box 2");
         }},
        {"unmounted before the commit", When::BeforeCommit, [&] { fake.remove(usb); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mount("usb", DriveType::Removable, "STICK");
        QList<ArchMigItem> jobs{job(1), job(3), job(4)};
        ArchMigJobRun run(jobs, RunMedia(NoteMedium(usb)));
        // A migration that removes its originals, and only commits at the end of the piece.
        run.params = options("Migrate", false, false);
        bool changed = false;
        if (c.when == When::BetweenJobs) {
            run.params.removeOriginal = true;
            run.itemEnded = [&](int index, const ArchMigItem&) {
                if (index == 0 && !std::exchange(changed, true)) c.change();
            };
        } else {
            run.batch().beforeCommit = [&] {
                if (!std::exchange(changed, true)) c.change();
            };
        }
        prompt.clear();
        for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
        int position = 0;
        while (position < run.count()) position = run.runFrom(position);
        EXPECT_TRUE(changed);
        EXPECT_FALSE(run.stopped().isEmpty());
        // Said once, clearly, with the jobs not done, and nothing more was tried.
        const bool firstKept = c.when == When::BetweenJobs;
        ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].contains(c.said)) << prompt.messageTexts()[0].toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].endsWith(
            QString("The run stopped: %1 items were not done.").arg(firstKept ? 2 : 3)))
            << prompt.messageTexts()[0].toStdString();
        EXPECT_EQ(run.jobs()[0].Result, firstKept ? 1 : 0);
        for (int i = 1; i < 3; ++i) EXPECT_EQ(run.jobs()[i].Result, 0) << i;
        // No version but the first job's, no original gone but its, nothing made beside the medium.
        EXPECT_EQ(versions(1).size(), firstKept ? 1 : 0);
        EXPECT_TRUE(versions(3).isEmpty());
        EXPECT_TRUE(versions(4).isEmpty());
        EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
        EXPECT_EQ(readFile("docs/notes.txt"), contents[4]);
        EXPECT_EQ(files("usb").size(), firstKept ? 1 : 0) << files("usb").join(",").toStdString();
        if (stalled) {
            stalled->gate.letGo();
            ASSERT_TRUE(klvtest::ReadsReturned());
            stalled.reset();
        }
        expectNothingLost();
        // The next case starts with the first document back and no version.
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Migrated = 'No'");
        writeFile("docs/Work/Plan.doc", contents[1]);
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
        fake.setReady(usb, true);
        label("usb", "STICK:Box 1");
    }
}

// A run's archive job looks at its destination in its copy's step: a destination that stops
// answering there (its drive's readiness) holds the run only until the stall limit, the job fails
// naming the destination, nothing is written there, and the look is left to return on its own.
TEST_F(Archive, ADestinationThatStopsAnsweringInARunFailsTheJobAtTheLimitNamingIt) {
    // Only this test's mounts count: another test's mount on the machine would make the run compare
    // its medium afresh, stop at the stalled look there and leave the job's own look untried.
    fake.ignoreKernelMounts();
    addDocument(4, "notes.txt", "docs/notes.txt", Text("notes"));
    const QString usb = at("usb");
    ScopedDocumentReadStall limit(std::chrono::milliseconds(500));
    std::optional<klvtest::StalledVolumeTable> stalled;
    ArchMigJobRun run({job(1), job(3), job(4)}, RunMedia(NoteMedium(usb)));
    run.params = options("Archive");
    run.itemEnded = [&](int index, const ArchMigItem&) {
        if (index > 0 || stalled) return;
        stalled.emplace(usb);
        stalled->gate.shut();
    };
    prompt.clear();
    for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
    int position = 0;
    while (position < run.count()) position = run.runFrom(position);
    ASSERT_TRUE(stalled);
    // The run went on while the look still waited.
    EXPECT_EQ(stalled->gate.holding(), 1);
    ASSERT_FALSE(prompt.messageTexts().isEmpty());
    EXPECT_EQ(prompt.messageTexts()[0],
              "Cannot Archive report.doc :" + usb + ": reading it made no progress for 0.5 seconds.");
    EXPECT_EQ(run.jobs()[0].Result, 1);
    EXPECT_EQ(run.jobs()[1].Result, 0);
    EXPECT_TRUE(versions(3).isEmpty());
    EXPECT_EQ(files("usb").size(), run.jobs()[2].Result == 1 ? 2 : 1) << files("usb").join(",").toStdString();
    stalled->gate.letGo();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(files("usb").size(), run.jobs()[2].Result == 1 ? 2 : 1) << files("usb").join(",").toStdString();
    expectNothingLost();
}

// A job's look at its destination inside its copy meets another look there that holds the
// destination and was given up (another operation's look, or the next job's prepared meanwhile).
// Given up as stalled, it has stalled for this job too, whether the job waited behind it or found
// it given up already: the job fails at the limit naming the destination. Given up by its own
// operation's Stop, it is no stall and no Stop of this run: the job meets it in its turn as any look
// there that has not returned, never "reading it was stopped.".
TEST_F(Archive, ADestinationLookGivenUpElsewhereIsThisJobsStallOnlyWhenItStalled) {
    const QString usb = at("usb");
    ASSERT_TRUE(QDir().mkpath(at("usb/Mail")));
    ScopedDocumentReadStall limit(std::chrono::milliseconds(500));
    const QString stalled =
        "Cannot Archive report.doc :" + usb + ": reading it made no progress for 0.5 seconds.";
    enum class Holder { StallsWhileWaitedFor, StalledBefore, StoppedWhileWaitedFor, StoppedBefore };
    struct Case {
        const char* what;
        Holder holder;
    };
    for (const Case& c : {Case{"stalls while the job waits behind it", Holder::StallsWhileWaitedFor},
                          Case{"stalled before the job looks", Holder::StalledBefore},
                          Case{"stopped while the job waits behind it", Holder::StoppedWhileWaitedFor},
                          Case{"stopped before the job looks", Holder::StoppedBefore}}) {
        SCOPED_TRACE(c.what);
        // The other look: it holds the destination and does not return while the gate is shut.
        klvtest::LookGate gate;
        gate.shut();
        ReadWatch otherWatch;
        otherWatch.pump = [] {};
        otherWatch.stop = [&] { return c.holder == Holder::StoppedBefore; };
        auto other = std::make_unique<WatchedReads>(otherWatch);
        other->start(std::make_shared<klvtest::HeldPathClaim>(usb, gate));
        for (int i = 0; gate.holding() == 0 && i < 500; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(gate.holding(), 1);
        const bool stopped = c.holder == Holder::StoppedBefore || c.holder == Holder::StoppedWhileWaitedFor;
        if (c.holder == Holder::StalledBefore || c.holder == Holder::StoppedBefore)
            ASSERT_EQ(other->wait(0), stopped ? ReadGivenUp::Stopped : ReadGivenUp::Stalled);
        // Its operation stops it once the job's copy waits behind it, well within the job's limit.
        std::optional<ScopedDocumentReadStall> longer;
        std::thread stopper;
        if (c.holder == Holder::StoppedWhileWaitedFor) {
            longer.emplace(std::chrono::seconds(5));
            stopper = std::thread([&] {
                for (int i = 0; ReadsWaitingBehindAnother() == 0 && i < 500; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                other->release(0);
            });
        }
        ArchMigJobRun run({job(3)}, RunMedia(NoteMedium(usb)));
        run.params = options("Archive");
        prompt.clear();
        for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        if (stopper.joinable()) stopper.join();
        const QStringList told = stopped
                                     ? QStringList{usb + "/: the disk did not answer", "Path not accessible."}
                                     : QStringList{stalled};
        EXPECT_EQ(prompt.messageTexts(), told);
        EXPECT_EQ(run.jobs()[0].Result, 0);
        EXPECT_TRUE(versions(3).isEmpty());
        EXPECT_EQ(files("usb"), QStringList{});
        other.reset();
        gate.letGo();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }
    expectNothingLost();
}

// The destination's look in a copy's step holds its claim only while it looks: a document whose
// read stalls after it fails its own job, and the next job's look at the same destination is made.
TEST_F(Archive, ADocumentThatStallsInARunLeavesTheDestinationToTheNextJob) {
    const QString plan = at("docs/Work/Plan.doc");
    ScopedDocumentReadStall limit(std::chrono::milliseconds(500));
    klvtest::BlockedRead stuck(plan, true);
    // Their folders there already: both jobs look at the destination in their copies.
    ASSERT_TRUE(QDir().mkpath(at("usb/Work")) && QDir().mkpath(at("usb/Mail")));
    ArchMigJobRun run({job(1), job(3)}, RunMedia(NoteMedium(at("usb"))));
    run.params = options("Archive");
    prompt.clear();
    prompt.answer(MsgResult::OK);
    int position = 0;
    while (position < run.count()) position = run.runFrom(position);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"Cannot Archive Plan.doc :" + plan +
                                                 ": reading it made no progress for 0.5 seconds."});
    EXPECT_EQ(run.jobs()[0].Result, 0);
    EXPECT_EQ(run.jobs()[1].Result, 1);
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_EQ(versions(3).size(), 1);
    stuck.release();
    ASSERT_TRUE(klvtest::ReadsReturned());
    expectNothingLost();
}

// A run prepares its next archive job while a copy is made: the row read, the document locked,
// its copy begun. One whose turn never comes (Stop asked, or the medium gone before it) leaves
// nothing behind: no copy or temporary on the medium, no row, no lock file, no claim on the
// document, which the next run archives as ever.
TEST_F(Archive, AJobPreparedAheadWhoseTurnNeverComesLeavesNothingBehind) {
    addDocument(4, "notes.doc", "docs/Work/notes.doc", Text("notes"));
    const QString usb = at("usb");
    struct Case {
        const char* what;
        bool stop;      // else the medium goes
        int firstDone;  // the first job's rows, committed with the piece once the medium is still there
        // The outcomes told, as if nothing had been prepared: the second job fails in its turn as
        // its medium went, and the piece's commit then fails the first.
        QStringList told;
    };
    for (const Case& c : {Case{"Stop asked", true, 1, {"0:1"}},
                          Case{"the medium gone", false, 0, {"0:1", "1:0", "0:0", "1:0"}}}) {
        SCOPED_TRACE(c.what);
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        // Their folders there already: the next job's copy is made while the first is.
        ASSERT_TRUE(QDir().mkpath(at("usb/Work")) && QDir().mkpath(at("usb/Mail")));
        const QStringList docsBefore = files("docs");
        ArchMigJobRun run({job(1), job(3), job(4)}, RunMedia(NoteMedium(usb)));
        run.params = options("Archive");
        std::atomic<int> verified{0};
        run.params.onStep = [&](ArchiveStep s) {
            if (s == ArchiveStep::Verified) ++verified;
        };
        bool stop = false;
        run.stopWanted = [&] { return stop; };
        QStringList told;
        run.itemEnded = [&](int index, const ArchMigItem& item) {
            told << QString("%1:%2").arg(index).arg(item.Result);
            if (index != 0 || told.size() > 1) return;
            if (c.stop)
                stop = true;
            else
                fake.remove(usb);
        };
        prompt.clear();
        for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
        // Stop pauses the run: the user then ends it.
        for (int position = 0; position < run.count() && !stop;) position = run.runFrom(position);
        ASSERT_TRUE(klvtest::ReadsReturned());
        // The second job's copy was begun ahead (ended when it was not wanted, or made): it is
        // nowhere now.
        EXPECT_GE(verified.load(), 1);
        EXPECT_LE(verified.load(), 2);
        EXPECT_EQ(run.jobs()[0].Result, c.firstDone);
        EXPECT_EQ(run.jobs()[1].Result, 0);
        EXPECT_EQ(run.jobs()[2].Result, 0);
        EXPECT_EQ(versions(1).size(), c.firstDone);
        EXPECT_TRUE(versions(3).isEmpty());
        EXPECT_EQ(files("usb"), c.firstDone ? QStringList{"Work/Plan.doc"} : QStringList{});
        EXPECT_EQ(files("docs"), docsBefore);
        EXPECT_EQ(told, c.told);
        if (!c.stop) {
            ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
            EXPECT_TRUE(prompt.messageTexts()[0].contains("no longer the medium this run began on"))
                << prompt.messageTexts()[0].toStdString();
        }
        // Nothing holds the document: it is archived as ever.
        mount("usb", DriveType::Removable, "STICK");
        ArchMigJobRun again({job(3)}, RunMedia(NoteMedium(usb)));
        again.params = options("Archive");
        for (int position = 0; position < again.count();) position = again.runFrom(position);
        EXPECT_EQ(again.jobs()[0].Result, 1);
        EXPECT_EQ(versions(3).size(), 1);
        expectNothingLost();
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Archived = 'No'");
        QDir(usb + "/Work").removeRecursively();
        QDir(usb + "/Mail").removeRecursively();
    }
}

// The next job is prepared while a copy is made only when it shares nothing with it: a reference
// to the document being archived (the same version numbers, the same place) is judged in its
// turn, once the job before it is recorded, as if nothing were prepared.
TEST_F(Archive, AJobOfTheSameDocumentAsTheOneUnderWayIsJudgedInItsTurn) {
    ASSERT_TRUE(QDir().mkpath(at("usb/Work")));
    ArchMigJobRun run({job(1), job(2)}, RunMedia(NoteMedium(at("usb"))));
    run.params = options("Archive");
    prompt.clear();
    prompt.answer(MsgResult::OK);
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"Current Mounted Volume already has an archived version.\r\n"
                                                 "Cannot create new version on this media."});
    EXPECT_EQ(run.jobs()[0].Result, 1);
    EXPECT_EQ(run.jobs()[1].Result, 0);
    EXPECT_EQ(versions(1).size(), 1);
    EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc"});
    expectNothingLost();
}

// Stop asked while a large copy is made ends the copy of the job prepared beside it at its next
// chunk: the run does not wait for a copy it throws away, however steadily that copy moves. With
// layers too: the checksum read before them ends as the copy's own chunks do, and no layer is
// begun.
TEST_F(Archive, StopEndsTheCopyOfAJobPreparedAheadAtItsNextChunk) {
    // Ten chunks each, their checksums read in parts side by side; larger than a run reads ahead,
    // so only the copies open them.
    for (const auto& [id, relative] :
         {std::pair{1, "docs/Work/Plan.doc"}, std::pair{3, "docs/Mail/report.doc"}}) {
        contents[id] = Text(relative, 40 << 20);
        writeFile(relative, contents[id]);
    }
    const QString prepared = at("docs/Mail/report.doc");
    struct Case {
        const char* what;
        bool compress;
        bool encrypt;
    };
    for (const Case& c :
         {Case{"plain", false, false}, Case{"compressed", true, false}, Case{"encrypted", false, true}}) {
        SCOPED_TRACE(c.what);
        // Their folders there already: the second job's copy is begun while the first is made.
        ASSERT_TRUE(QDir().mkpath(at("usb/Work")) && QDir().mkpath(at("usb/Mail")));
        const NamedCopies named(at("docs"));
        // The prepared copy, once its document is open, waits there until it is not wanted (however
        // long the first job takes), moving all the while: never still for long enough for Stop
        // to give it up.
        std::atomic<int> preparedOpens{0};
        const ScopedDocumentFileCalls slow(
            {.open = [&, open = CurrentDocumentFileCalls().open](const QByteArray& path, int flags) {
                const int fd = open(path, flags);
                if (QFile::decodeName(path) != prepared) return fd;
                ++preparedOpens;
                for (int i = 0; !ReadEndAsked() && i < 1000; ++i) {
                    NoteReadProgress();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return fd;
            }});
        // The layers begun for the prepared copy.
        std::atomic<int> preparedLayers{0};
        const ScopedComponentFactory layers([&](const QString& progId) {
            if (NamedCopies::copying() == "Mail/report.doc") ++preparedLayers;
            return com::CreateObject(progId);
        });
        runKey = c.encrypt ? kKey : QString();
        ArchMigJobRun run({job(1), job(3)}, RunMedia(NoteMedium(at("usb"))));
        run.params = options("Archive", c.compress);
        std::atomic<int> verified{0};
        std::atomic<int> preparedChunks{0};
        std::atomic<bool> stop{false};
        run.params.onStep = [&](ArchiveStep s) {
            if (s == ArchiveStep::Verified) ++verified;
            if (s == ArchiveStep::CopyChunk && NamedCopies::copying() == "Mail/report.doc") ++preparedChunks;
        };
        run.stopWanted = [&] { return stop.load(); };
        run.itemEnded = [&](int index, const ArchMigItem&) {
            if (index == 0) stop = true;
        };
        for (int position = 0; position < run.count() && !stop;) position = run.runFrom(position);
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_GE(preparedOpens.load(), 1);
        EXPECT_LE(preparedChunks.load(), 1);
        EXPECT_EQ(preparedLayers.load(), 0);
        EXPECT_EQ(verified.load(), 1);
        EXPECT_EQ(run.jobs()[0].Result, 1);
        EXPECT_EQ(run.jobs()[1].Result, 0);
        EXPECT_TRUE(versions(3).isEmpty());
        // No temporary either.
        const QString suffixes = QString(c.compress ? ".klc" : "") + (c.encrypt ? ".kle" : "");
        EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc" + suffixes});
        expectNothingLost();
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Archived = 'No'");
        QDir(at("usb/Work")).removeRecursively();
        QDir(at("usb/Mail")).removeRecursively();
    }
}

// A piece of a run that outlasts its while ends only after the job prepared in it had its turn:
// a copy made ahead is never thrown away to be made again in the next piece.
TEST_F(Archive, APieceThatEndsOnItsWhileKeepsTheCopyMadeAheadForItsJob) {
    addDocument(4, "notes.doc", "docs/Work/notes.doc", Text("notes"));
    ASSERT_TRUE(QDir().mkpath(at("usb/Work")) && QDir().mkpath(at("usb/Mail")));
    const NamedCopies named(at("docs"));
    ArchMigJobRun run({job(1), job(3), job(4)}, RunMedia(NoteMedium(at("usb"))));
    run.params = options("Archive");
    std::atomic<int> copied{0};
    run.params.onStep = [&](ArchiveStep s) {
        if (s == ArchiveStep::Copied) ++copied;
        // The first job outlasts the piece's while; the second is prepared meanwhile.
        if (s == ArchiveStep::Verified && NamedCopies::copying() == "Work/Plan.doc")
            std::this_thread::sleep_for(std::chrono::milliseconds(ArchMigJobRun::kBatchMs + 100));
    };
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(copied.load(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run.jobs()[i].Result, 1) << i;
    for (int id : {1, 3, 4}) EXPECT_EQ(versions(id).size(), 1) << id;
    EXPECT_EQ(files("usb"), (QStringList{"Mail/report.doc", "Work/Plan.doc", "Work/notes.doc"}));
    expectNothingLost();
}

// A job prepared ahead takes the run's own connection: a catalogue file that vanished is told,
// and its connection closed, when a job's turn comes, never in the middle of the job before it.
TEST_F(Archive, AJobPreparedAheadNeverOpensTheCatalogueAgain) {
    ASSERT_TRUE(QDir().mkpath(at("usb/Mail")));
    ArchMigJobRun run({job(3)}, RunMedia(NoteMedium(at("usb"))));
    ArchMigJob j = options("Archive");
    j.batch = &run.batch();
    j.media = &run.media();
    const ArchMigItem item = job(3);
    const dao::DatabasePtr connection = db();
    ASSERT_TRUE(QFile::rename(dbPath, dbPath + ".away"));
    auto prepared = PrepareArchiveOrMigrateItem(item, j, connection, 1, at("usb/Work/Plan.doc"));
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(prompt.messageTexts().isEmpty()) << prompt.messageTexts().join("|").toStdString();
    EXPECT_TRUE(HasOpenConnection());
    if (prepared) prepared->abandon();
    ASSERT_TRUE(QFile::rename(dbPath + ".away", dbPath));
    EXPECT_TRUE(files("usb").isEmpty()) << files("usb").join(",").toStdString();
    expectNothingLost();
}

// A job prepared ahead and dropped without a word (its run destroyed before its turn) ends its
// copy before its document's lock goes: nobody takes the document while that copy still reads it.
TEST_F(Archive, AJobPreparedAheadThatIsDroppedEndsItsCopyBeforeItsLockGoes) {
    // Ten chunks.
    contents[3] = Text("report", 40 << 20);
    writeFile("docs/Mail/report.doc", contents[3]);
    ASSERT_TRUE(QDir().mkpath(at("usb/Mail")));
    ArchMigJobRun run({job(3)}, RunMedia(NoteMedium(at("usb"))));
    ArchMigJob j = options("Archive");
    j.batch = &run.batch();
    j.media = &run.media();
    std::atomic<int> chunks{0};
    j.onStep = [&](ArchiveStep s) {
        if (s != ArchiveStep::CopyChunk) return;
        ++chunks;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    };
    auto prepared = PrepareArchiveOrMigrateItem(job(3), j, db(), 1, at("usb/Work/Plan.doc"));
    ASSERT_TRUE(prepared);
    for (int i = 0; chunks == 0 && i < 500; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(chunks.load(), 0);
    prepared.reset();
    // Over by now (its work returned: no chunk follows), its temporary gone with it. Its thread
    // may still be on its way back to wait for the next work.
    const int atReset = chunks.load();
    EXPECT_LT(atReset, 10);
    EXPECT_TRUE(files("usb").isEmpty()) << files("usb").join(",").toStdString();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(chunks.load(), atReset);
    expectNothingLost();
}

// A job prepared ahead whose place the job before it took meanwhile (two names of one place,
// through a link the first name's folder does not show) runs afresh in its turn and meets what
// the run would have met without it, never a place "taken meanwhile".
TEST_F(Archive, AJobPreparedAheadWhosePlaceWasTakenRunsAfreshInItsTurn) {
    addDocument(4, "Plan.doc", "docs/Copy/Work/Plan.doc", Text("another plan"));
    // The first job's copy goes to usb/<docs>/Work/Plan.doc; the second's, named
    // usb/<docs>/Copy/Work/Plan.doc, is the same file: Copy leads back to usb/<docs>.
    const QString firstTarget =
        QFileInfo(fso::BuildPath(at("usb"), GetPathAfterDrive(at("docs/Work/Plan.doc")))).path();
    const QString secondFolder =
        QFileInfo(fso::BuildPath(at("usb"), GetPathAfterDrive(at("docs/Copy/Work/Plan.doc")))).path();
    ASSERT_TRUE(QDir().mkpath(firstTarget));
    ASSERT_TRUE(QFile::link(QFileInfo(firstTarget).path(), QFileInfo(secondFolder).path()));
    ASSERT_EQ(QFileInfo(secondFolder).canonicalFilePath(), QFileInfo(firstTarget).canonicalFilePath());
    ArchMigJobRun run({job(1), job(4)}, RunMedia(NoteMedium(at("usb"))));
    run.params = options("Archive");
    // The second job's copy is made, its place looked at and found free, before the first job's
    // copy is put there.
    const NamedCopies named(at("docs"));
    std::atomic<bool> secondMade{false};
    run.params.onStep = [&](ArchiveStep s) {
        if (s != ArchiveStep::Verified) return;
        if (NamedCopies::copying() == "Copy/Work/Plan.doc") secondMade = true;
        for (int i = 0; NamedCopies::copying() == "Work/Plan.doc" && !secondMade && i < 500; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    prompt.clear();
    for (int i = 0; i < 2; ++i) prompt.answer(MsgResult::OK);
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_TRUE(secondMade);
    EXPECT_EQ(run.jobs()[0].Result, 1);
    EXPECT_EQ(run.jobs()[1].Result, 0);
    ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
    EXPECT_FALSE(prompt.messageTexts()[0].contains("taken meanwhile"))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_TRUE(prompt.messageTexts()[0].endsWith("is version Ver1 of item 1; it is not overwritten."))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_EQ(plainOf(secondFolder + "/Plan.doc"), contents[1]);
    expectNothingLost();
}

// The medium is checked again after a question: one taken away or swapped while the user
// answers whether a file on it is to be overwritten gets no copy, and that file stays as it was.
TEST_F(Archive, AMediumGoneWhileItsOverwriteIsAskedFailsTheJobAndKeepsTheFileThere) {
    const QString usb = at("usb");
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // Another of the same make mounted in its place: only its label file tells.
    const auto another = [&] {
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 2");
    };
    for (const Case& c :
         {Case{"unmounted", [&] { fake.remove(usb); }}, Case{"another label file", another}}) {
        SCOPED_TRACE(c.what);
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        writeFile("usb/Work/Plan.doc", "someone else's file");
        ActingPrompt asked;
        const ScopedPrompt scoped(asked);
        asked.whileShown = [&](const QString& text) {
            if (text.endsWith(" Exists! Press OK to Overwrite.")) c.change();
        };
        asked.answer(MsgResult::OK).answer(MsgResult::OK);
        QList<ArchMigItem> jobs{job(1)};
        ArchMigJobRun run(jobs, RunMedia(NoteMedium(usb)));
        run.params = options("Archive", false, true);
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        ASSERT_EQ(asked.messageTexts().size(), 2) << asked.messageTexts().join("|").toStdString();
        EXPECT_EQ(asked.messageTexts()[0], at("usb/Work/Plan.doc") + " Exists! Press OK to Overwrite.");
        EXPECT_TRUE(asked.messageTexts()[1].contains("no longer the medium this run began on"))
            << asked.messageTexts()[1].toStdString();
        EXPECT_FALSE(run.stopped().isEmpty());
        EXPECT_EQ(run.jobs()[0].Result, 0);
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_EQ(readFile("usb/Work/Plan.doc"), "someone else's file");
        EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc"});
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
        expectNothingLost();
    }
}

TEST_F(Archive, AMediumUnmountedMidRunLeavesItsBareFolderUntouched) {
    klvtest::SmallDisk disk(8 << 20);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fake.add(disk.path(), DriveType::Removable, "STICK");
    QList<ArchMigItem> jobs{job(1), job(3)};
    for (ArchMigItem& j : jobs) {
        QString dir = disk.path();
        j.Destination = MakeStoredPath(dbPath, dir, false) + "/";
    }
    ArchMigJobRun run(jobs, RunMedia(NoteMedium(disk.path())));
    run.params = options("Migrate", false, true);
    // As "umount -l" leaves it: the mount table may still be read as before, the folder is bare.
    run.itemEnded = [&](int index, const ArchMigItem&) {
        if (index == 0) {
            ASSERT_EQ(::umount2(QFile::encodeName(disk.path()).constData(), MNT_DETACH), 0);
        }
    };
    for (int i = 0; i < 3; ++i) prompt.answer(MsgResult::OK);
    int position = 0;
    while (position < run.count()) position = run.runFrom(position);
    EXPECT_FALSE(run.stopped().isEmpty());
    EXPECT_EQ(run.jobs()[1].Result, 0);
    EXPECT_TRUE(versions(3).isEmpty());
    EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    EXPECT_TRUE(
        QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A medium gone between a check and the work it allowed, its files taken along as an unmount
// leaves it: what then fails there (the copy that can no longer be put in place, the folder of
// the batch's copies that can no longer be flushed) is the medium's going, told once as the
// run's stop, never as an error of its own.
TEST_F(Archive, AFailureOnAMediumThatWentMeanwhileIsTheOneStopMessage) {
    const QString usb = at("usb");
    // The test's folder is a disk of its own: whatever a run wrote beside the medium lands there.
    fake.add(t, DriveType::Fixed, "HOME");
    enum class When { MidCopy, BeforeTheCommit };
    struct Case {
        const char* operation;
        When when;
    };
    for (const Case& c : {Case{"Archive", When::MidCopy}, Case{"Migrate", When::MidCopy},
                          Case{"Archive", When::BeforeTheCommit}}) {
        SCOPED_TRACE(std::string(c.operation) +
                     (c.when == When::MidCopy ? " mid-copy" : " before the commit"));
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        QList<ArchMigItem> jobs{job(1), job(3)};
        ArchMigJobRun run(jobs, RunMedia(NoteMedium(usb)));
        run.params = options(c.operation, false, QString(c.operation) == "Migrate");
        std::atomic<bool> gone = false;
        const auto go = [&] {
            if (gone.exchange(true)) return;
            fake.remove(usb);
            QDir().rename(usb, at("usb-away"));
            QDir().mkpath(usb);
        };
        // Told on the thread that copies the first job's document, while the run waits for it (the
        // second job's copy may be under way beside it).
        const NamedCopies named(at("docs"));
        if (c.when == When::MidCopy)
            run.params.onStep = [&](ArchiveStep s) {
                if (s == ArchiveStep::CopyChunk && NamedCopies::copying() == "Work/Plan.doc") go();
            };
        else
            run.itemEnded = [&](int index, const ArchMigItem&) {
                if (index == 1) go();
            };
        prompt.clear();
        prompt.answer(MsgResult::OK);
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        EXPECT_TRUE(gone);
        ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].contains(usb + " is no longer the medium this run began on"))
            << prompt.messageTexts()[0].toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].endsWith("The run stopped: 2 items were not done."))
            << prompt.messageTexts()[0].toStdString();
        EXPECT_EQ(run.jobs()[0].Result, 0);
        EXPECT_EQ(run.jobs()[1].Result, 0);
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_TRUE(versions(3).isEmpty());
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
        EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
        EXPECT_EQ(files("usb"), QStringList{});
        QDir(usb).removeRecursively();
        QDir(at("usb-away")).removeRecursively();
    }
}

TEST_F(Archive, AStatementAfterWhichTheEngineEndedTheBatchFailsItsJobsAndLeavesNoCopy) {
    addDocument(4, "notes.txt", "docs/notes.txt", Text("notes"));
    // As a full disk does: the engine rolls the whole transaction back by itself.
    rawExec(
        "create trigger full before insert on Migration when new.ObjectID = 3 "
        "begin select raise(rollback, 'database or disk is full'); end");
    ArchMigJobRun run({job(1), job(3), job(4)}, RunMedia(NoteMedium(at("usb"))));
    run.params = options("Migrate");
    QMap<int, int> shown;  // the last result each job was shown with
    run.itemEnded = [&](int index, const ArchMigItem& job) { shown[index] = job.Result; };
    prompt.answer(MsgResult::OK);
    prompt.answer(MsgResult::OK);
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    // The first job's rows went with the batch: it failed, and is shown so; its copy went too.
    EXPECT_EQ(run.jobs()[0].Result, 0);
    EXPECT_EQ(run.jobs()[1].Result, 0);
    EXPECT_EQ(run.jobs()[2].Result, 1);
    EXPECT_EQ(shown, (QMap<int, int>{{0, 0}, {1, 0}, {2, 1}}));
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_TRUE(versions(3).isEmpty());
    ASSERT_EQ(versions(4).size(), 1);
    EXPECT_EQ(files("usb"), QStringList{versions(4)[0].path.mid(at("usb").size() + 1)});
    for (int id : {1, 3}) EXPECT_EQ(objectField(id, "Status").toInt() & statusbit::Migrated, 0) << id;
    expectNothingLost();
}

TEST_F(Archive, AnOriginalGoesOnlyWhenItsVersionsCopyIsWhereTheRowSays) {
    for (const bool copyThere : {true, false}) {
        SCOPED_TRACE(copyThere ? "copy there" : "copy gone");
        ArchMigItem item = job(1);
        ArchMigJob o = options("Migrate", false, true);
        // Once the version's rows are committed and before the original goes, its copy vanishes.
        o.onStep = [&](ArchiveStep s) {
            if (s != ArchiveStep::Recorded || copyThere) return;
            for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
        };
        if (!copyThere) prompt.answer(MsgResult::OK);
        EXPECT_EQ(run(item, o), 1);
        EXPECT_EQ(QFile::exists(at("docs/Work/Plan.doc")), !copyThere);
        if (!copyThere) {
            EXPECT_TRUE(item.Warning.contains("its version's copy cannot be found"))
                << item.Warning.toStdString();
            EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
        }
        writeFile("docs/Work/Plan.doc", contents[1]);
        prompt.clear();
    }
}

TEST_F(Archive, AVersionWhoseRowsCannotBeWrittenLeavesNoCopyOnTheMedium) {
    rawExec(
        "create trigger refuse before insert on Migration "
        "begin select raise(abort, 'constraint failed'); end");
    for (const QString operation : {"Migrate", "Archive"}) {
        SCOPED_TRACE(operation.toStdString());
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ArchMigItem item = job(1);
        EXPECT_EQ(run(item, options(operation, false, operation == "Migrate")), 0);
        EXPECT_TRUE(files("usb").isEmpty()) << files("usb").join(",").toStdString();
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    }
}

TEST_F(Archive, AMigratedCopysGeneratedNameIsNeverOneAlreadyOnTheMedium) {
    // Every name the generator can make for "Plan.doc" but a few is taken on the medium.
    const QString prefix = "Pnc";
    QSet<QString> free;
    for (int n = 1; n < 0x10000; ++n) {
        const QString name = prefix + QString::number(n, 16).toUpper();
        if (n % 8192 == 7) {
            free << name;
            continue;
        }
        const int fd =
            ::open(QFile::encodeName(at("usb/" + name)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name.toStdString();
        ::close(fd);
    }
    ArchMigItem item = job(1);
    ASSERT_EQ(run(item, options("Migrate")), 1);
    ASSERT_EQ(versions(1).size(), 1);
    EXPECT_TRUE(free.contains(versions(1)[0].uniqueName)) << versions(1)[0].uniqueName.toStdString();
    EXPECT_EQ(plainOf(versions(1)[0].path), contents[1]);
    // The files that were there are as they were: empty.
    qint64 bytes = 0;
    for (QDirIterator it(at("usb"), QDir::Files); it.hasNext();) {
        const QString f = it.next();
        if (QFileInfo(f).fileName() != versions(1)[0].uniqueName && QFileInfo(f).fileName() != "klv.lbl")
            bytes += QFileInfo(f).size();
    }
    EXPECT_EQ(bytes, 0);
}

TEST_F(Archive, AFullMediumStopsTheRunWithOneMessageSayingHowManyJobsWereNotDone) {
    // Two documents that fit, one that does not, in a folder of its own, and three small ones.
    contents[1] = klvtest::IncompressibleBytes(60 * 1024, 1);
    writeFile("docs/Work/Plan.doc", contents[1]);
    contents[3] = klvtest::IncompressibleBytes(60 * 1024, 3);
    writeFile("docs/Mail/report.doc", contents[3]);
    addDocument(4, "big.doc", "docs/Big/big.doc", klvtest::IncompressibleBytes(200 * 1024, 4));
    for (int id : {5, 6, 7})
        addDocument(id, QString("small%1.doc").arg(id), QString("docs/small%1.doc").arg(id),
                    klvtest::IncompressibleBytes(8 * 1024, id));
    struct Case {
        QString operation;
        QStringList left;  // on the medium afterwards; none: the two copies' generated names
    };
    for (const Case& c : {Case{"Migrate", {}}, Case{"Archive", {"Mail", "Work"}}}) {
        SCOPED_TRACE(c.operation.toStdString());
        klvtest::SmallDisk disk(256 * 1024);
        fake.add(disk.path(), DriveType::Removable, "SMALL");
        QList<ArchMigItem> jobs;
        for (int id : {1, 3, 4, 5, 6, 7}) {
            ArchMigItem j = job(id);
            QString dir = disk.path();
            j.Destination = MakeStoredPath(dbPath, dir, false) + "/";
            j.VolName = "SMALL";
            jobs << j;
        }
        ArchMigJobRun run(jobs, RunMedia(NoteMedium(disk.path())));
        run.params = options(c.operation);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        disk.beginFull(100 * 1024);
        int position = 0;
        while (position < run.count()) position = run.runFrom(position);
        disk.endLimit();
        QList<int> results;
        for (const ArchMigItem& j : run.jobs()) results << j.Result;
        EXPECT_EQ(results, (QList<int>{1, 1, 0, 0, 0, 0}));
        EXPECT_FALSE(run.stopped().isEmpty());
        // One message: the cause as the system gave it, the document's own name, and the count.
        ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
        const QString said = prompt.messageTexts()[0];
        EXPECT_TRUE(said.startsWith("Cannot " + c.operation + " big.doc :")) << said.toStdString();
        EXPECT_TRUE(said.contains(disk.isTmpfs() ? "No space left on device" : "File too large"))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith("The run stopped: 4 items were not done.")) << said.toStdString();
        EXPECT_FALSE(said.contains(".klv-")) << said.toStdString();
        for (int id : {4, 5, 6, 7}) EXPECT_TRUE(versions(id).isEmpty()) << id;
        // Nothing of the jobs not done is on the medium: no temporary, no folder made for it.
        QStringList there =
            QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        there.sort();
        if (c.left.isEmpty()) {
            EXPECT_EQ(there.size(), 2) << there.join(",").toStdString();
            for (const QString& name : there) EXPECT_FALSE(name.startsWith(".klv-")) << name.toStdString();
        } else {
            EXPECT_EQ(there, c.left);
        }
        expectNothingLost();
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Migrated = 'No', Archived = 'No'");
    }
}

namespace {

// Ways a user saves a document, as editors do, with what Remove Orig. then owes the user: a save
// that changed its bytes keeps the original (the only copy of the save); one that left the bytes
// as they were lets it go, since its version holds them.
struct Save {
    const char* name;
    std::function<void(const QString& path, const QByteArray& bytes)> save;
    bool bytesChanged;
};

void writeBytes(const QString& path, const QByteArray& bytes,
                QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QFile f(path);
    ASSERT_TRUE(f.open(mode));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void setTimes(const QString& path, const struct timespec& modified) {
    const struct timespec times[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

const QList<Save>& saves() {
    static const QList<Save> all{
        {"not saved", [](const QString&, const QByteArray&) {}, false},
        {"appended",
         [](const QString& p, const QByteArray&) { writeBytes(p, "one more line\n", QIODevice::Append); },
         true},
        {"saved by rename",
         [](const QString& p, const QByteArray& bytes) {
             writeBytes(p + ".new", bytes + "edited\n");
             ASSERT_EQ(::rename(QFile::encodeName(p + ".new").constData(), QFile::encodeName(p).constData()),
                       0);
         },
         true},
        {"the same bytes saved by rename",
         [](const QString& p, const QByteArray& bytes) {
             writeBytes(p + ".new", bytes);
             ASSERT_EQ(::rename(QFile::encodeName(p + ".new").constData(), QFile::encodeName(p).constData()),
                       0);
         },
         false},
        {"only its time changed",
         [](const QString& p, const QByteArray&) {
             setTimes(p, {1000000000, 0});
         },
         false},
        // Its size and modification time as they were: only the change time tells.
        {"rewritten in place, its time put back",
         [](const QString& p, const QByteArray& bytes) {
             struct stat st {};
             ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
             QByteArray edited = bytes;
             edited[0] = edited[0] == 'X' ? 'Y' : 'X';
             writeBytes(p, edited, QIODevice::ReadWrite);
             setTimes(p, st.st_mtim);
         },
         true},
    };
    return all;
}

}  // namespace

// Migrate with Remove Orig. reads the original, verifies its copy and commits the version before
// the original goes: a save meanwhile must not go with it.
TEST_F(Archive, AnOriginalSavedAfterItsCopyWasReadIsKeptAndSaysSo) {
    for (const QString layers : {"", "klc"}) {
        for (const ArchiveStep when : {ArchiveStep::Verified, ArchiveStep::Recorded}) {
            for (const Save& s : saves()) {
                SCOPED_TRACE(std::string(s.name) +
                             (when == ArchiveStep::Verified ? " once verified" : " once recorded") +
                             (layers.isEmpty() ? "" : " compressed"));
                writeFile("docs/Work/Plan.doc", contents[1]);
                const QString original =
                    layers.isEmpty() ? at("docs/Work/Plan.doc") : layer("docs/Work/Plan.doc", layers);
                QByteArray before;
                {
                    QFile f(original);
                    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                    before = f.readAll();
                }
                ArchMigJob o = options("Migrate", false, true);
                o.onStep = [&](ArchiveStep step) {
                    if (step == when) s.save(original, before);
                };
                ArchMigItem item = job(1);
                if (s.bytesChanged) prompt.answer(MsgResult::OK);
                ASSERT_EQ(run(item, o), 1);
                EXPECT_EQ(plainOf(versions(1).value(0).path), contents[1]);
                if (s.bytesChanged) {
                    const QString kept = original.chopped(layers.isEmpty() ? 0 : 4) +
                                         " was kept: it changed after it was copied.";
                    EXPECT_EQ(item.Warning, kept);
                    // A job on its own says so at once; a run lists it at its end.
                    EXPECT_EQ(
                        prompt.messageTexts(),
                        QStringList{"The version was made, but the original was not removed:\r\n" + kept});
                    QFile f(original);
                    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                    EXPECT_NE(f.readAll(), before);
                } else {
                    EXPECT_EQ(item.Warning, QString());
                    EXPECT_EQ(FindStoredFile(at("docs/Work/Plan.doc")), QString());
                    EXPECT_TRUE(prompt.messageTexts().isEmpty())
                        << prompt.messageTexts().join("|").toStdString();
                }
                prompt.clear();
                db()->Execute("delete from Migration");
                db()->Execute("update Object set Status = 0, Migrated = 'No'");
                for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
                for (const QString& f : StoredFileNaming::Candidates(at("docs/Work/Plan.doc")))
                    QFile::remove(f);
            }
        }
    }
}

// Remove Orig. takes the original away in one step with its judgement: a save at that very moment
// (as it goes out of its name, or, where the file system refuses the rename's flags, as it is given
// a second name) keeps it as saved, and the job says so. With times of whole steps a save of the
// same size once the copy read it keeps its times: the copy's checksum tells it, and an original
// still holding what was copied goes.
TEST_F(Archive, AnOriginalSavedAsItGoesIsKept) {
    struct Case {
        const char* label;
        bool refused;
        bool savedAsItGoes;
        bool coarse;  // whole steps; the same size saved in place once the copy is verified
        bool kept;
    };
    const Case cases[] = {
        {"saved as it goes", false, true, false, true},
        {"saved as it goes, flags refused", true, true, false, true},
        {"not saved, flags refused", true, false, false, false},
        {"the same size saved in the same step", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile("docs/Work/Plan.doc", contents[1]);
        const QString original = at("docs/Work/Plan.doc");
        std::optional<fso::ScopedCoarseFileTimes> coarse;
        if (c.coarse) coarse.emplace(std::chrono::hours(24));
        QByteArray edited = contents[1];
        edited[0] = edited[0] == 'X' ? 'Y' : 'X';
        ArchMigJob o = options("Migrate", false, true);
        o.onStep = [&](ArchiveStep step) {
            if (c.coarse && step == ArchiveStep::Verified) writeBytes(original, edited, QIODevice::ReadWrite);
        };
        fso::ScopedActHooks hooks({c.refused, [&](const QString& movedOut) {
                                       if (!c.savedAsItGoes) return;
                                       QFile f(movedOut);
                                       ASSERT_TRUE(f.open(QIODevice::Append));
                                       f.write(" and a save");
                                   }});
        ArchMigItem item = job(1);
        if (c.kept) prompt.answer(MsgResult::OK);
        ASSERT_EQ(run(item, o), 1);
        EXPECT_EQ(plainOf(versions(1).value(0).path), contents[1]);
        if (c.kept) {
            EXPECT_EQ(readFile("docs/Work/Plan.doc"), c.coarse ? edited : contents[1] + " and a save");
            EXPECT_EQ(item.Warning, original + " was kept: it changed after it was copied.");
        } else {
            EXPECT_EQ(FindStoredFile(original), QString());
            EXPECT_EQ(item.Warning, QString());
        }
        QStringList left;
        for (QDirIterator it(at("docs/Work"), QDir::Files | QDir::Hidden); it.hasNext();) left << it.next();
        EXPECT_EQ(left, c.kept ? QStringList{original} : QStringList{});
        prompt.clear();
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Migrated = 'No'");
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
        for (const QString& f : StoredFileNaming::Candidates(original)) QFile::remove(f);
    }
}

TEST_F(Archive, ARunListsTheOriginalsThatChangedAfterTheirCopies) {
    ArchMigJobRun run({job(1), job(3)}, RunMedia(NoteMedium(at("usb"))));
    run.params = options("Migrate", false, true);
    bool saved = false;
    run.params.onStep = [&](ArchiveStep step) {
        if (step == ArchiveStep::Verified && !std::exchange(saved, true))
            writeBytes(at("docs/Work/Plan.doc"), "saved meanwhile\n", QIODevice::Append);
    };
    int position = 0;
    while (position < run.count()) position = run.runFrom(position);
    ASSERT_EQ(run.jobs()[0].Result, 1);
    ASSERT_EQ(run.jobs()[1].Result, 1);
    EXPECT_EQ(
        OriginalsNotRemoved(run.jobs(), "Migrate", [&](qint32 id) { return objectField(id, "ObjectName"); }),
        QStringList{"Plan.doc: Ver1 made; " + at("docs/Work/Plan.doc") +
                    " was kept: it changed after it was copied."});
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1] + "saved meanwhile\n");
    EXPECT_FALSE(QFile::exists(at("docs/Mail/report.doc")));
    EXPECT_TRUE(prompt.messageTexts().isEmpty()) << prompt.messageTexts().join("|").toStdString();
    expectNothingLost();
}

// A place holds one item's document: the archived version of another item (a document of the same
// path on another disk), or a document another item registers there, is never offered for
// overwriting; the item fails saying whose it is, and the file keeps its bytes.
TEST_F(Archive, AnotherItemsVersionOrDocumentAtThePlaceIsNeverOverwritten) {
    mount("docs2", DriveType::Fixed, "DATA2");
    addDocument(11, "Plan.doc", "docs2/Work/Plan.doc", Text("another plan"));
    ArchMigItem first = job(1);
    ASSERT_EQ(run(first, options("Archive")), 1);
    const QString place = at("usb/Work/Plan.doc");
    ASSERT_EQ(readFile("usb/Work/Plan.doc"), contents[1]);
    struct Case {
        int id;
        QString said;
    };
    for (const Case& c : {Case{11, "Cannot Archive Plan.doc : " + place +
                                       " is version Ver1 of item 1; it is not overwritten."},
                          Case{1, "Cannot Archive Plan.doc : " + place +
                                      " is the document of item 12; it is not overwritten."}}) {
        SCOPED_TRACE(c.id);
        if (c.id == 1) {
            // The version's row is gone; another item registers its file as its own document.
            db()->Execute("delete from Migration");
            addFile(12, "Shelf copy", "usb/Work/Plan.doc");
        }
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ArchMigItem item = job(c.id);
        EXPECT_EQ(run(item, options("Archive")), 0);
        EXPECT_EQ(prompt.messageTexts(), QStringList{c.said});
        EXPECT_EQ(readFile("usb/Work/Plan.doc"), contents[1]);
        EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc"});
    }
}
