// Remove Orig.: the original goes only once its verified version is recorded, no other row
// names it, and it is still what the copy read; otherwise it is kept and the user is told why.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <optional>

#include "app/archive/ArchMigRun.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fso/FileActs.h"
#include "tests/app/archive/ArchiveOrMigrateItemSupport.h"

using namespace klv;
using archivetest::Archive;
using archivetest::kKey;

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
