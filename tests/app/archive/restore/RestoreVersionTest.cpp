// Restoring archived and migrated versions from fake media: over the original, as a new item,
// into a picked place, what a declined question, a missing medium or a wrong key leave, and
// what a run killed at any point leaves.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDirIterator>

#include "FlushLog.h"
#include "app/archive/restore/RestoreVersion.h"
#include "app/common/Temporaries.h"
#include "platform/dao/Connection.h"
#include "platform/fso/FileActs.h"
#include "support/ForkChild.h"
#include "support/SmallDisk.h"
#include "tests/app/archive/ArchiveSupport.h"

using namespace klv;
using archivetest::ArchiveTest;
using archivetest::kKey;

namespace {

class Restore : public ArchiveTest {
protected:
    // Makes version Ver1 of document 1 on the usb stick ("Archive" or "Migrate"); then the
    // reference gets a mark of its own (published) that a restore must keep.
    void makeVersion(const QString& operation, bool compress = false) {
        ArchMigItem item = job(1);
        ASSERT_EQ(run(item, options(operation, compress)), 1);
        db()->Execute("update Object set Status = Status | 256 where ObjectID = 2");
        prompt.clear();
    }
    // Versions Ver1 of both documents on the usb stick, and the documents gone from their places.
    void archiveBothAndLoseThem() {
        makeVersion("Archive");
        ArchMigItem second = job(3);
        ASSERT_EQ(run(second, options("Archive")), 1);
        QFile::remove(at("docs/Work/Plan.doc"));
        QFile::remove(at("docs/Mail/report.doc"));
    }
    QStringList restoredMarks() const {
        return {objectField(1, "Status") + ":" + objectField(1, "Restored"),
                objectField(2, "Status") + ":" + objectField(2, "Restored")};
    }
    int rows() const { return db()->OpenRecordset("select count(*) as n from Object")->Field("n").toInt(); }
};

TEST_F(Restore, OverTheOriginalEveryRowSharingTheFileIsMarkedKeepingItsOwnBits) {
    struct Case {
        QString operation;
        int kind;
        bool compress;
        QString restored;
        // As the dialog runs it: the reference's row read ahead, its master and version with it,
        // beside a request for a version that is not there.
        bool readAhead;
    };
    for (const Case& c : {Case{"Archive", 4, true, "A-1", false}, Case{"Migrate", 2, false, "M-1", true}}) {
        SCOPED_TRACE(c.operation.toStdString() + (c.readAhead ? " read ahead" : ""));
        makeVersion(c.operation, c.compress);
        const archivetest::Announced news;
        const int bit = c.kind;
        // The document is gone from its place; the version brings it back without a question.
        QFile::remove(at("docs/Work/Plan.doc"));
        if (c.readAhead) {
            RestoreRun restores;
            restores.readAhead(QList<RestoreRequest>{{2, c.kind, "Ver1"}, {1, c.kind, "Ver2"}});
            EXPECT_EQ(restores.add(2, c.kind, "Ver1", "Orig"), RestoreOutcome::Restored);
            EXPECT_EQ(restores.add(1, c.kind, "Ver2", "Orig"), RestoreOutcome::NothingDone);
            EXPECT_EQ(restores.settle(), 1);
        } else {
            EXPECT_EQ(RestoreVersion(2, c.kind, "Ver1", "Orig"), RestoreOutcome::Restored);
        }
        EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.messageTexts().join("|").toStdString();
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
        EXPECT_EQ(objectField(1, "Restored"), c.restored);
        EXPECT_EQ(objectField(2, "Restored"), c.restored);
        EXPECT_TRUE(objectField(1, "Status").toInt() & statusbit::Restored);
        EXPECT_TRUE(objectField(1, "Status").toInt() & bit);
        // The reference's published mark stays.
        EXPECT_TRUE(objectField(2, "Status").toInt() & 256);
        EXPECT_TRUE(objectField(2, "Status").toInt() & statusbit::Restored);
        // Both rows were announced to the open lists.
        EXPECT_TRUE(news.ids().contains(1) && news.ids().contains(2));
    }
    expectNothingLost();
}

TEST_F(Restore, ARequestNamingNoVersionFindsTheSameReadAheadOrNot) {
    makeVersion("Archive");
    for (const bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "read ahead" : "read when asked");
        QFile::remove(at("docs/Work/Plan.doc"));
        RestoreRun restores;
        if (readAhead) restores.readAhead(QList<RestoreRequest>{{1, 4, ""}});
        EXPECT_EQ(restores.add(1, 4, "", "Orig"), RestoreOutcome::Restored);
        EXPECT_EQ(restores.settle(), 1);
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    }
}

TEST_F(Restore, AsANewItemBesideTheOriginalOnceOnly) {
    makeVersion("Migrate", true);
    const int before = rows();
    EXPECT_EQ(RestoreVersion(1, 2, "Ver1", "New"), RestoreOutcome::Restored);
    EXPECT_EQ(readFile("docs/Work/Plan_M_Ver1.doc"), contents[1]);
    ASSERT_EQ(rows(), before + 1);
    const auto rs = db()->OpenRecordset("select * from Object where ObjectName = 'Plan_M_Ver1.doc'");
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Field("ObjectID").toInt(), rs->Field("MasterID").toInt());
    EXPECT_EQ(rs->Field("ObjectContainer").toString(), objectField(1, "ObjectContainer"));
    EXPECT_EQ(ResolvePath(dbPath, rs->Field("FilePath").toString()), at("docs/Work/Plan_M_Ver1.doc"));
    EXPECT_EQ(rs->Field("Status").toInt(), 1);
    EXPECT_EQ(rs->Field("VersionNo").toInt(), 1);
    EXPECT_EQ(rs->Field("VolName").toString(), objectField(1, "VolName"));
    // The original and its rows are as they were.
    EXPECT_EQ(objectField(1, "Restored"), "");
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);

    // A second time finds the copy (in any stored form) and copies nothing.
    QFile::rename(at("docs/Work/Plan_M_Ver1.doc"), at("docs/Work/Plan_M_Ver1.doc.klc"));
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(RestoreVersion(1, 2, "Ver1", "New"), RestoreOutcome::NothingDone);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"Selected version already restored as Plan_M_Ver1.doc"});
    EXPECT_EQ(rows(), before + 1);
}

TEST_F(Restore, AFileAtTheTargetIsReplacedOnlyWhenTheUserSaysSoHavingSeenBothDates) {
    makeVersion("Archive");
    const QByteArray newer = Text("newer work");
    writeFile("docs/Work/Plan.doc", newer);
    const QStringList marks = restoredMarks();
    prompt.answer(MsgResult::No);
    // Declined: skipped, and said so to whoever runs it.
    EXPECT_EQ(RestoreVersion(1, 4, "Ver1", "Orig"), RestoreOutcome::Skipped);
    ASSERT_EQ(prompt.questions().size(), 1);
    // Enter keeps the file that is there.
    EXPECT_EQ(prompt.questions().value(0).buttons, MsgButtons::YesNo);
    EXPECT_EQ(ButtonsOf(MsgButtons::YesNo).value(prompt.questions().value(0).defaultButton), MsgResult::No);
    const QString asked = prompt.messageTexts().value(0);
    EXPECT_TRUE(asked.contains(at("docs/Work/Plan.doc") + " exists, last changed ")) << asked.toStdString();
    EXPECT_EQ(asked.count("last changed"), 2) << asked.toStdString();
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), newer);
    EXPECT_EQ(restoredMarks(), marks);

    // A read-only file there is not replaced, and nothing is asked.
    prompt.clear();
    attributes.setAttributes(at("docs/Work/Plan.doc"), attr::ReadOnly);
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(RestoreVersion(1, 4, "Ver1", "Orig"), RestoreOutcome::NothingDone);
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{"Cannot Restore Plan.doc : " + at("docs/Work/Plan.doc") + " is read-only."});
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), newer);
    EXPECT_EQ(restoredMarks(), marks);
    attributes.clear(at("docs/Work/Plan.doc"));

    prompt.clear();
    prompt.answer(MsgResult::Yes);
    EXPECT_EQ(RestoreVersion(1, 4, "Ver1", "Orig"), RestoreOutcome::Restored);
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    // No temporary copy is left beside it.
    QStringList left;
    for (QDirIterator it(at("docs/Work"), QDir::Files | QDir::Hidden); it.hasNext();) left << it.next();
    EXPECT_EQ(left, QStringList{at("docs/Work/Plan.doc")});
}

TEST_F(Restore, NothingIsMarkedWhenTheVersionCannotBeRead) {
    struct Case {
        QString name;
        std::function<void()> breakIt;
    };
    const QList<Case> cases = {
        {"medium missing",
         [this] {
             fake.remove(at("usb"));
             QDir(at("usb")).rename(at("usb"), at("usb-away"));
             prompt.answer(MsgResult::OK);
         }},
        {"version file gone",
         [this] {
             QDir(at("usb/Work")).removeRecursively();
             prompt.answer(MsgResult::OK);
         }},
        {"version file not a document",
         [this] {
             QFile::remove(at("usb/Work/Plan.doc"));
             ASSERT_EQ(::mkfifo(QFile::encodeName(at("usb/Work/Plan.doc")).constData(), 0600), 0);
             prompt.answer(MsgResult::OK);
         }},
        {"wrong key",
         [this] {
             layer("usb/Work/Plan.doc", ".kle");
             prompt.answerText("wrongkey1").answer(MsgResult::OK).answer(MsgResult::OK);
         }},
        {"key prompt cancelled",
         [this] {
             layer("usb/Work/Plan.doc", ".kle");
             prompt.cancel().answer(MsgResult::OK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QDir(at("usb")).removeRecursively();
        QDir(at("usb-away")).removeRecursively();
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        db()->Execute("delete from Migration");
        makeVersion("Archive");
        QFile::remove(at("docs/Work/Plan.doc"));
        const QStringList marks = restoredMarks();
        c.breakIt();
        EXPECT_NE(RestoreVersion(1, 4, "Ver1", "Orig"), RestoreOutcome::Restored);
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), "<none>");
        EXPECT_EQ(restoredMarks(), marks) << prompt.messageTexts().join("|").toStdString();
        prompt.clear();
        writeFile("docs/Work/Plan.doc", contents[1]);
    }
}

TEST_F(Restore, APickedPlaceMustBeUsableAndIsStoredInItsStoredForm) {
    makeVersion("Archive");
    // The document's stored place no longer resolves: the picker offers where it may be.
    db()->Execute("update Object set FilePath = 'gone/Plan.doc' where ObjectID in (1, 2)");
    QStringList offered;
    struct Case {
        QString typed;
        RestoreOutcome outcome;
    };
    mount("disk/Put", DriveType::Fixed, "OTHER");
    label("disk/Put", "OTHER:Shelf 9");
    for (const Case& c :
         {Case{"", RestoreOutcome::NothingDone}, Case{"relative/Plan.doc", RestoreOutcome::NothingDone},
          Case{at("nowhere/Plan.doc"), RestoreOutcome::NothingDone},
          Case{at("disk/Put/Plan.doc"), RestoreOutcome::Restored}}) {
        SCOPED_TRACE(c.typed.toStdString());
        prompt.clear();
        if (c.outcome != RestoreOutcome::Restored) prompt.answer(MsgResult::OK);
        const auto pick = [&](const QStringList& candidates) {
            offered = candidates;
            return c.typed;
        };
        EXPECT_EQ(RestoreVersion(1, 4, "Ver1", "New", pick), c.outcome);
        EXPECT_EQ(offered, QStringList{"gone/Plan.doc"});
        if (c.outcome != RestoreOutcome::Restored) {
            EXPECT_EQ(prompt.messageTexts().size(), 1);
            EXPECT_FALSE(QFile::exists(at("disk/Put/Plan_A_Ver1.doc")));
        }
    }
    EXPECT_EQ(readFile("disk/Put/Plan_A_Ver1.doc"), contents[1]);
    // The new entry names the medium it lies on, not the original's.
    const auto rs = db()->OpenRecordset("select * from Object where ObjectName = 'Plan_A_Ver1.doc'");
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Field("VolName").toString(), "OTHER");
    EXPECT_EQ(rs->Field("Label").toString(), "Shelf 9");
    EXPECT_EQ(rs->Field("StoreType").toString(), "Fixed");
    EXPECT_EQ(ResolvePath(dbPath, rs->Field("FilePath").toString()), at("disk/Put/Plan_A_Ver1.doc"));

    // Over the original into a picked place: the rows take the place in its stored form.
    prompt.clear();
    EXPECT_EQ(
        RestoreVersion(1, 4, "Ver1", "Orig", [&](const QStringList&) { return at("disk/Put/Plan.doc"); }),
        RestoreOutcome::Restored);
    QString place = at("disk/Put/Plan.doc");
    EXPECT_EQ(objectField(1, "FilePath"), MakeStoredPath(dbPath, place, false));
    EXPECT_EQ(objectField(2, "FilePath"), objectField(1, "FilePath"));
}

TEST_F(Restore, TheOpenCatalogueIsNeverATarget) {
    makeVersion("Archive");
    prompt.answer(MsgResult::OK);
    QString catalogue = dbPath;
    db()->Execute(QString("update Object set FilePath = '%1' where ObjectID in (1, 2)")
                      .arg(MakeStoredPath(dbPath, catalogue, false)));
    EXPECT_EQ(RestoreVersion(1, 4, "Ver1", "Orig"), RestoreOutcome::NothingDone);
    EXPECT_TRUE(prompt.messageTexts().value(0).endsWith("is the open catalogue."))
        << prompt.messageTexts().join("|").toStdString();
    EXPECT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(integrity(), "ok");
}

TEST_F(Restore, KindsAndItemsThatRestoreNothing) {
    makeVersion("Archive");
    addFile(9, "a link", "docs/link", QString(), QString(), 0,
            {{"ObjectType", "Internet Links"}, {"Status", 4}});
    EXPECT_EQ(RestoreVersion(1, 0, "", "Orig"), RestoreOutcome::NothingDone);
    EXPECT_EQ(RestoreVersion(1, 2, "Ver1", "Orig"), RestoreOutcome::NothingDone);  // no migrated version
    EXPECT_EQ(RestoreVersion(9, 4, "Ver1", "Orig"), RestoreOutcome::NothingDone);
    EXPECT_EQ(RestoreVersion(77, 4, "Ver1", "Orig"), RestoreOutcome::NothingDone);
    EXPECT_TRUE(prompt.messageTexts().isEmpty()) << prompt.messageTexts().join("|").toStdString();
    EXPECT_EQ(objectField(1, "Restored"), "");
}

// Each request is told once what became of it, at its place in the run: one that restores
// nothing as it ends, a restored one only once its batch's rows are written.
TEST_F(Restore, EachRequestIsToldItsOutcomeOnceARestoredOneOnlyWithItsRowsWritten) {
    archiveBothAndLoseThem();
    RestoreRun restores;
    restores.setRequests({{1, 4, "Ver1", "Orig"}, {77, 4, "Ver1", "Orig"}, {3, 4, "Ver1", "Orig"}});
    QStringList told;
    restores.itemEnded = [&](int index, RestoreOutcome outcome) {
        const qint32 id = QList<qint32>{1, 77, 3}.value(index);
        told << QString("%1 %2 %3").arg(id).arg(int(outcome)).arg(objectField(id, "Restored"));
    };
    EXPECT_EQ(restores.runFrom(0), 3);
    const int restored = int(RestoreOutcome::Restored), nothing = int(RestoreOutcome::NothingDone);
    EXPECT_EQ(told, (QStringList{QString("77 %1 <no row>").arg(nothing), QString("1 %1 A-1").arg(restored),
                                 QString("3 %1 A-1").arg(restored)}));
    EXPECT_TRUE(prompt.messageTexts().isEmpty()) << prompt.messageTexts().join("|").toStdString();
}

TEST_F(Restore, ARunKilledAnywhereLeavesEachDocumentOldOrWholeAndNoRowNamingAPartialCopy) {
    // Three requests settled together: over a file the user changed (asked, agreed), over a
    // document that is gone, and as a new item.
    addDocument(4, "Big.doc", "docs/Work/Big.doc", klvtest::IncompressibleBytes(3 << 20, 4));
    writeFile("docs/Work/Plan.doc", klvtest::IncompressibleBytes(3 << 20, 1));
    writeFile("docs/Mail/report.doc", klvtest::IncompressibleBytes(3 << 20, 3));
    contents[1] = readFile("docs/Work/Plan.doc");
    contents[3] = readFile("docs/Mail/report.doc");
    for (int id : {1, 3, 4}) {
        ArchMigItem item = job(id);
        ASSERT_EQ(run(item, options("Archive")), 1);
    }
    const QByteArray newer = klvtest::IncompressibleBytes(2 << 20, 9);
    const QString asNew = "docs/Work/Big_A_Ver1.doc";
    const auto reset = [&] {
        writeFile("docs/Work/Plan.doc", newer);
        QFile::remove(at("docs/Mail/report.doc"));
        QFile::remove(at(asNew));
        db()->Execute("update Object set Status = Status & ~8, Restored = ''");
        db()->Execute("delete from Object where ObjectName = 'Big_A_Ver1.doc'");
        ReleaseConnection();
        // What a killed run left (its locks, its temporaries) goes, as at the program's next start.
        RemoveStaleTemporaries();
    };
    const auto isAny = [](const QByteArray& bytes, std::initializer_list<QByteArray> allowed) {
        return std::find(allowed.begin(), allowed.end(), bytes) != allowed.end();
    };
    struct Case {
        int steps;  // the child dies at its nth step (0: after delayMs)
        int delayMs;
    };
    // At each staged copy, once the copies are in place, once the rows are written but not
    // committed, and at times that fall within the copies, the flushes and the commit.
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{4, 0}, Case{5, 0}, Case{0, 0}, Case{0, 2},
                          Case{0, 6}, Case{0, 15}, Case{0, 40}, Case{0, 100}}) {
        SCOPED_TRACE(testing::Message() << "step " << c.steps << ", " << c.delayMs << " ms");
        reset();
        const pid_t child = klvtest::ForkChild([&] {
            prompt.answer(MsgResult::Yes);
            RestoreRun restores;
            int seen = 0;
            restores.onStep = [&](RestoreRunStep) {
                if (++seen == c.steps) ::kill(::getpid(), SIGKILL);
            };
            restores.add(1, 4, "Ver1", "Orig");
            restores.add(3, 4, "Ver1", "Orig");
            restores.add(4, 4, "Ver1", "New");
            restores.settle();
        });
        ASSERT_TRUE(klvtest::EndChild(child, c.steps == 0 ? c.delayMs : -1));

        // Each file is the old one (or none) or the whole version, never a part.
        const QByteArray plan = readFile("docs/Work/Plan.doc");
        const QByteArray report = QFile::exists(at("docs/Mail/report.doc")) ? readFile("docs/Mail/report.doc")
                                                                            : QByteArray("<none>");
        const QByteArray copy = QFile::exists(at(asNew)) ? readFile(asNew) : QByteArray("<none>");
        EXPECT_TRUE(isAny(plan, {newer, contents[1]}));
        EXPECT_TRUE(isAny(report, {"<none>", contents[3]}));
        EXPECT_TRUE(isAny(copy, {"<none>", contents[4]}));
        // A row marked restored, or naming the new copy, has the whole version behind it.
        EXPECT_EQ(integrity(), "ok");
        if (objectField(1, "Restored") == "A-1") {
            EXPECT_EQ(plan, contents[1]);
        }
        if (objectField(2, "Restored") == "A-1") {
            EXPECT_EQ(plan, contents[1]);
        }
        if (objectField(3, "Restored") == "A-1") {
            EXPECT_EQ(report, contents[3]);
        }
        const auto added =
            db()->OpenRecordset("select FilePath from Object where ObjectName = 'Big_A_Ver1.doc'");
        if (!added->IsEOF()) {
            EXPECT_EQ(ResolvePath(dbPath, added->Field("FilePath").toString()), at(asNew));
            EXPECT_EQ(copy, contents[4]);
        }
        // The rows of the batch were committed together or not at all.
        const bool marked = objectField(1, "Restored") == "A-1";
        EXPECT_EQ(objectField(3, "Restored") == "A-1", marked);
        EXPECT_EQ(!added->IsEOF(), marked);
        if (c.steps >= 1 && c.steps <= 5) {
            EXPECT_FALSE(marked);
        }
        if (c.steps == 4 || c.steps == 5) {
            // Killed once the copies were in place: every file is the whole version already.
            EXPECT_EQ(plan, contents[1]);
            EXPECT_EQ(report, contents[3]);
            EXPECT_EQ(copy, contents[4]);
        }
    }
    // Run to its end, the same requests restore everything and mark every row.
    reset();
    prompt.answer(MsgResult::Yes);
    {
        RestoreRun restores;
        EXPECT_EQ(restores.add(1, 4, "Ver1", "Orig"), RestoreOutcome::Restored);
        EXPECT_EQ(restores.add(3, 4, "Ver1", "Orig"), RestoreOutcome::Restored);
        EXPECT_EQ(restores.add(4, 4, "Ver1", "New"), RestoreOutcome::Restored);
        // Nothing is in place or marked before the batch settles.
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), newer);
        EXPECT_EQ(objectField(1, "Restored"), "");
        EXPECT_EQ(restores.settle(), 3);
    }
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    EXPECT_EQ(readFile(asNew), contents[4]);
    for (int id : {1, 2, 3}) EXPECT_EQ(objectField(id, "Restored"), "A-1") << id;
    expectNothingLost();
}

TEST_F(Restore, ASecondRequestForAPlaceAWaitingCopyHoldsSeesThatCopyThere) {
    makeVersion("Archive");
    // The item and its reference both asked for: one row per master is the dialog's rule, but a
    // run given both must not copy twice unseen; the second finds the first copy and asks.
    QFile::remove(at("docs/Work/Plan.doc"));
    prompt.answer(MsgResult::No);
    RestoreRun restores;
    EXPECT_EQ(restores.add(1, 4, "Ver1", "Orig"), RestoreOutcome::Restored);
    EXPECT_EQ(restores.add(2, 4, "Ver1", "Orig"), RestoreOutcome::Skipped);
    EXPECT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(objectField(1, "Restored"), "A-1");
    EXPECT_EQ(restores.settle(), 0);
}

TEST(RestoredEntryNames, KindVersionAndExtension) {
    EXPECT_EQ(RestoredEntryName("Plan.doc", 4, "Ver2"), "Plan_A_Ver2.doc");
    EXPECT_EQ(RestoredEntryName("Plan.doc", 2, "Ver3"), "Plan_M_Ver3.doc");
    EXPECT_EQ(RestoredEntryName("Notes", 4, "Ver1"), "Notes_A_Ver1");
    EXPECT_EQ(RestoredEntryName("a.tar.gz", 4, "Ver10"), "a.tar_A_Ver10.gz");
    EXPECT_EQ(RestoredEntryName(".profile", 2, "Ver1"), ".profile_M_Ver1");
}

}  // namespace

TEST_F(Restore, ARestoredDocumentTakesTheModeOfTheFileItReplacesOrOfItsVersion) {
    const archivetest::PinnedUmask mask(022);
    makeVersion("Migrate");
    const QString copy = FindStoredFile(versions(1).value(0).path);
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0660), 0);
    // As a new entry: the version's mode.
    EXPECT_EQ(RestoreVersion(1, 2, "Ver1", "New"), RestoreOutcome::Restored);
    EXPECT_EQ(archivetest::ModeOf(at("docs/Work/Plan_M_Ver1.doc")), 0660);
    // Over a file still there: that file's mode.
    ASSERT_EQ(::chmod(QFile::encodeName(at("docs/Work/Plan.doc")).constData(), 0604), 0);
    prompt.answer(MsgResult::Yes);
    EXPECT_EQ(RestoreVersion(1, 2, "Ver1", "Orig"), RestoreOutcome::Restored);
    EXPECT_EQ(archivetest::ModeOf(at("docs/Work/Plan.doc")), 0604);
    // Back where the document was gone: the version's mode.
    QFile::remove(at("docs/Work/Plan.doc"));
    EXPECT_EQ(RestoreVersion(1, 2, "Ver1", "Orig"), RestoreOutcome::Restored);
    EXPECT_EQ(archivetest::ModeOf(at("docs/Work/Plan.doc")), 0660);
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    // A compressed and encrypted version is made plain in a private folder: the document put back
    // still takes the mode of the version's stored file.
    runKey = archivetest::kKey;
    ArchMigItem layered = job(3);
    ASSERT_EQ(run(layered, options("Archive", true)), 1);
    const QString stored = FindStoredFile(versions(3).value(0).path);
    ASSERT_TRUE(stored.endsWith(".klc.kle")) << stored.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(stored).constData(), 0604), 0);
    QFile::remove(at("docs/Mail/report.doc"));
    prompt.clear();
    prompt.answerText(archivetest::kKey);
    EXPECT_EQ(RestoreVersion(3, 4, "Ver1", "Orig"), RestoreOutcome::Restored);
    EXPECT_EQ(archivetest::ModeOf(at("docs/Mail/report.doc")), 0604);
    EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
}

TEST_F(Restore, ANewEntryWhoseCopyNoRowNamesIsTakenUpWhenWholeElseGetsAFreeName) {
    struct Case {
        bool compress;
        QByteArray there;     // what lies at the new entry's place, named by no row
        QString entry;        // the new entry's name
        QByteArray second{};  // what lies at the first numbered name, named by no row (empty: nothing)
    };
    const QByteArray whole = contents[1];
    for (const Case& c : {Case{false, whole, "Plan_M_Ver1.doc"}, Case{true, whole, "Plan_M_Ver1.doc"},
                          Case{false, whole.left(whole.size() - 1) + "X", "Plan_M_Ver1 (2).doc"},
                          Case{true, "someone else's", "Plan_M_Ver1 (2).doc"},
                          Case{false, "someone else's", "Plan_M_Ver1 (3).doc", "another one's"}}) {
        SCOPED_TRACE(c.entry.toStdString() + (c.compress ? " compressed" : ""));
        makeVersion("Migrate", c.compress);
        const int before = rows();
        // As a run killed after placing its copy and before recording it leaves it.
        writeFile("docs/Work/Plan_M_Ver1.doc", c.there);
        if (!c.second.isEmpty()) writeFile("docs/Work/Plan_M_Ver1 (2).doc", c.second);
        std::optional<daotest::FlushLog> log{std::in_place};
        EXPECT_EQ(RestoreVersion(1, 2, "Ver1", "New"), RestoreOutcome::Restored);
        // A copy taken up reaches the medium with its folder before the row naming it commits.
        if (c.there == whole) {
            EXPECT_TRUE(archivetest::FlushedBeforeCommit(
                log->paths(), QFileInfo(at("docs/Work/" + c.entry)).canonicalFilePath(),
                QFileInfo(dbPath).canonicalFilePath()));
        }
        log.reset();
        EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.messageTexts().join("|").toStdString();
        ASSERT_EQ(rows(), before + 1);
        const auto rs = db()->OpenRecordset("select * from Object order by ObjectID desc");
        EXPECT_EQ(rs->Field("ObjectName").toString(), c.entry);
        EXPECT_EQ(ResolvePath(dbPath, rs->Field("FilePath").toString()), at("docs/Work/" + c.entry));
        EXPECT_EQ(readFile("docs/Work/" + c.entry), whole);
        // What was there and is not the version is left as it was.
        EXPECT_EQ(readFile("docs/Work/Plan_M_Ver1.doc"), c.there == whole ? whole : c.there);
        if (!c.second.isEmpty()) {
            EXPECT_EQ(readFile("docs/Work/Plan_M_Ver1 (2).doc"), c.second);
        }
        // Once a row names it, a second restore says so and copies nothing.
        prompt.answer(MsgResult::OK);
        EXPECT_EQ(RestoreVersion(1, 2, "Ver1", "New"), RestoreOutcome::NothingDone);
        EXPECT_EQ(rows(), before + 1);
        // The next case starts afresh.
        db()->Execute("delete from Object where ObjectID > 3");
        db()->Execute("delete from Migration");
        for (const QString& f : files("docs/Work"))
            if (f != "Plan.doc") QFile::remove(at("docs/Work/" + f));
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
        prompt.clear();
    }
}

TEST_F(Restore, ATargetMediumReplacedMidRunStopsItAndNothingIsPlacedOrMarked) {
    for (const bool beforeRecording : {false, true}) {
        SCOPED_TRACE(beforeRecording ? "after the copies were placed" : "between requests");
        mount("docs", DriveType::Fixed, "DATA");
        archiveBothAndLoseThem();
        const QStringList marks = restoredMarks();
        RestoreRun restores;
        restores.setRequests({{1, 4, "Ver1", "Orig"}, {3, 4, "Ver1", "Orig"}});
        bool swapped = false;
        const auto swap = [&] {
            if (!std::exchange(swapped, true))
                fake.add(at("docs"), DriveType::Fixed, "DATA").device = "/dev/sdz9";
        };
        restores.progressed = [&](int position) {
            if (!beforeRecording && position == 1) swap();
        };
        restores.onStep = [&](RestoreRunStep s) {
            if (beforeRecording && s == RestoreRunStep::Placed) swap();
        };
        prompt.clear();
        prompt.answer(MsgResult::OK);
        int position = 0;
        while (position < restores.count()) position = restores.runFrom(position);
        EXPECT_TRUE(swapped);
        EXPECT_FALSE(restores.stopped().isEmpty());
        EXPECT_EQ(prompt.messageTexts().size(), 1);
        EXPECT_TRUE(prompt.messageTexts().value(0).contains("no longer the medium this run began on"));
        EXPECT_EQ(restores.outcomes(),
                  (QList<RestoreOutcome>{RestoreOutcome::Failed, RestoreOutcome::Failed}));
        EXPECT_EQ(restoredMarks(), marks);
        EXPECT_EQ(objectField(3, "Restored"), "");
        if (!beforeRecording) {
            EXPECT_EQ(readFile("docs/Work/Plan.doc"), "<none>");
            EXPECT_EQ(readFile("docs/Mail/report.doc"), "<none>");
        }
        expectNothingLost();
        db()->Execute("delete from Migration");
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
        writeFile("docs/Work/Plan.doc", contents[1]);
        writeFile("docs/Mail/report.doc", contents[3]);
    }
}

// A drive that stops being ready between two requests of one batch, the version's or the
// document's, is noticed by the second request before anything of it is copied, although the
// first found it ready: the version's medium is asked for, the document's place is said to be out
// of reach. Either way the second document is not restored.
TEST_F(Restore, ADriveNoLongerReadyForTheNextRequestOfABatchIsNoticedBeforeItsCopy) {
    struct Case {
        QString drive;
        QList<MsgResult> answers;
        QStringList said;  // the run's stop message, if any, comes after these
        QList<RestoreOutcome> outcomes;
    };
    const QList<Case> cases = {
        // The mount prompt, given up.
        {"usb",
         {MsgResult::Abort},
         {"Please mount media on Drive: " + at("usb") + " and\r\nLabel Name: Box 1 and Volume Name: STICK"},
         {RestoreOutcome::Restored, RestoreOutcome::NothingDone}},
        // The batch's first copy is not placed either: the run stops, its medium gone.
        {"docs",
         {MsgResult::OK, MsgResult::OK},
         {"report.doc File not Accessible."},
         {RestoreOutcome::Failed, RestoreOutcome::NothingDone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive.toStdString());
        archiveBothAndLoseThem();
        RestoreRun restores;
        restores.setRequests({{1, 4, "Ver1", "Orig"}, {3, 4, "Ver1", "Orig"}});
        restores.progressed = [&](int position) {
            if (position == 1) fake.setReady(at(c.drive), false);
        };
        prompt.clear();
        for (const MsgResult answer : c.answers) prompt.answer(answer);
        for (int position = 0; position < restores.count();) position = restores.runFrom(position);
        fake.setReady(at(c.drive), true);
        const QStringList said = prompt.messageTexts();
        EXPECT_EQ(said.mid(0, c.said.size()), c.said) << said.join("|").toStdString();
        EXPECT_EQ(restores.outcomes(), c.outcomes);
        EXPECT_EQ(readFile("docs/Mail/report.doc"), "<none>");
        EXPECT_EQ(objectField(3, "Restored"), "");
        expectNothingLost();
        db()->Execute("delete from Migration");
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
        writeFile("docs/Work/Plan.doc", contents[1]);
        writeFile("docs/Mail/report.doc", contents[3]);
    }
}

// The versions' medium is not in its drive when the run begins: it is asked for once, however many
// requests need it. Declined, every request on it is passed over without a question; mounted on
// the question and gone again, the run stops with one message.
TEST_F(Restore, AMediumIsAskedForOnceARunAndOneGoneAgainStopsIt) {
    struct Case {
        const char* what;
        QList<MsgResult> answers;
        bool mountWhileAsked;
        QList<RestoreOutcome> outcomes;
        QString stop;  // what the run's one stop message says, when it stops
    };
    const QString mountPrompt =
        "Please mount media on Drive: " + at("usb") + " and\r\nLabel Name: Box 1 and Volume Name: STICK";
    const QList<Case> cases = {
        {"declined",
         {MsgResult::Abort},
         false,
         {RestoreOutcome::NothingDone, RestoreOutcome::NothingDone},
         ""},
        {"mounted, then gone again",
         {MsgResult::Retry, MsgResult::OK},
         true,
         {RestoreOutcome::Restored, RestoreOutcome::NothingDone},
         "The medium STICK:Box 1 that was mounted for this run is not there any more.\r\n"
         "The run stopped: 1 item was not done."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        archiveBothAndLoseThem();
        fake.setReady(at("usb"), false);
        RestoreRun restores;
        restores.setRequests({{1, 4, "Ver1", "Orig"}, {3, 4, "Ver1", "Orig"}});
        prompt.whileAsked = [&](const MessageRequest& r) {
            if (c.mountWhileAsked && r.text.startsWith("Please mount media")) fake.setReady(at("usb"), true);
        };
        restores.progressed = [&](int position) {
            if (position == 1) fake.setReady(at("usb"), false);
        };
        prompt.clear();
        for (const MsgResult answer : c.answers) prompt.answer(answer);
        for (int position = 0; position < restores.count();) position = restores.runFrom(position);
        prompt.whileAsked = nullptr;
        fake.setReady(at("usb"), true);
        QStringList said{mountPrompt};
        if (!c.stop.isEmpty()) said << c.stop;
        EXPECT_EQ(prompt.messageTexts(), said) << prompt.messageTexts().join("|").toStdString();
        EXPECT_EQ(restores.outcomes(), c.outcomes);
        EXPECT_EQ(readFile("docs/Mail/report.doc"), "<none>");
        expectNothingLost();
        db()->Execute("delete from Migration");
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
        writeFile("docs/Work/Plan.doc", contents[1]);
        writeFile("docs/Mail/report.doc", contents[3]);
    }
}

// A medium gone between a request's check and its rows: the failure it brings (here the rows'
// write, which a function of the test makes fail as it swaps the medium) is the medium's going,
// told once as the run's stop, never as an error of its own.
TEST_F(Restore, AFailureOnceTheMediumWentIsTheOneStopMessage) {
    mount("docs", DriveType::Fixed, "DATA");
    archiveBothAndLoseThem();
    const QStringList marks = restoredMarks();
    // The same mount point and name, another disk.
    std::function<void()> swap = [&] { fake.add(at("docs"), DriveType::Fixed, "DATA").device = "/dev/sdz9"; };
    rawExec(
        "create trigger gone before update on Object when old.ObjectID = 1 begin select medium_goes(); end");
    // On the program's connection, opened again after the trigger was made through another.
    const dao::DatabasePtr current = db();
    ASSERT_EQ(sqlite3_create_function(
                  current->connection()->db(), "medium_goes", 0, SQLITE_UTF8, &swap,
                  [](sqlite3_context* c, int, sqlite3_value**) {
                      (*static_cast<std::function<void()>*>(sqlite3_user_data(c)))();
                      sqlite3_result_error(c, "disk I/O error", -1);
                  },
                  nullptr, nullptr),
              SQLITE_OK);
    prompt.clear();
    prompt.answer(MsgResult::OK);
    RestoreRun restores;
    restores.setRequests({{1, 4, "Ver1", "Orig"}});
    for (int position = 0; position < restores.count();) position = restores.runFrom(position);
    rawExec("drop trigger gone");
    EXPECT_FALSE(restores.stopped().isEmpty());
    ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
    EXPECT_TRUE(prompt.messageTexts()[0].contains(at("docs") + " is no longer the medium this run began on"))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_TRUE(prompt.messageTexts()[0].endsWith("The run stopped: 1 item was not done."))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_EQ(restores.outcomes(), QList<RestoreOutcome>{RestoreOutcome::Failed});
    EXPECT_EQ(restoredMarks(), marks);
    expectNothingLost();
}

TEST_F(Restore, AStatementAfterWhichTheEngineEndedTheBatchFailsEveryRequestOfIt) {
    archiveBothAndLoseThem();
    const QStringList marks = restoredMarks();
    // As a full disk does: the engine rolls the whole transaction back by itself.
    rawExec(
        "create trigger full before update on Object when old.ObjectID = 3 "
        "begin select raise(rollback, 'database or disk is full'); end");
    prompt.clear();
    for (int i = 0; i < 2; ++i) prompt.answer(MsgResult::OK);
    RestoreRun restores;
    restores.setRequests({{1, 4, "Ver1", "Orig"}, {3, 4, "Ver1", "Orig"}});
    for (int position = 0; position < restores.count();) position = restores.runFrom(position);
    EXPECT_EQ(restores.outcomes(), (QList<RestoreOutcome>{RestoreOutcome::Failed, RestoreOutcome::Failed}));
    EXPECT_EQ(restoredMarks(), marks);
    EXPECT_EQ(objectField(3, "Restored"), "");
    EXPECT_EQ(prompt.messageTexts().size(), 2) << prompt.messageTexts().join("|").toStdString();
    expectNothingLost();
}

TEST_F(Restore, ANewEntrysCopyStaysAfterAFailureOnlyWhenARowNamesIt) {
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "a row names it" : "no row names it");
        makeVersion("Archive");
        // The new entry's row cannot be written; another row, added between placing the copy
        // and writing its row, names the copy (or none does).
        rawExec(
            "create trigger refuse before insert on Object when new.ObjectID <> 50 "
            "begin select raise(abort, 'constraint failed'); end");
        RestoreRun restores;
        restores.onStep = [&](RestoreRunStep s) {
            if (s == RestoreRunStep::Placed && named)
                db()->Execute(
                    "insert into Object (ObjectID, MasterID, ObjectName, ObjectType, FilePath) values "
                    "(50, 50, 'Plan_A_Ver1.doc', 'Electronic Files', '" +
                    objectField(1, "FilePath").replace("Plan.doc", "Plan_A_Ver1.doc") + "')");
        };
        prompt.answer(MsgResult::OK);
        EXPECT_EQ(restores.add(1, 4, "Ver1", "New"), RestoreOutcome::Restored);
        EXPECT_EQ(restores.settle(), 0);
        EXPECT_EQ(readFile("docs/Work/Plan_A_Ver1.doc"), named ? contents[1] : QByteArray("<none>"));
        rawExec("drop trigger refuse");
        db()->Execute("delete from Object where ObjectID = 50");
        db()->Execute("delete from Migration");
        QFile::remove(at("docs/Work/Plan_A_Ver1.doc"));
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
        prompt.clear();
    }
}

TEST_F(Restore, ADocumentsMediumUnmountedIsAskedForAndItsBareMountPointIsNotWrittenTo) {
    // The test's folder is a disk of its own; the document lies at the root of a named medium
    // mounted where no usual removable mount point is.
    fake.add(t, DriveType::Fixed, "HOME");
    mount("stick", DriveType::Removable, "STICK2");
    label("stick", "STICK2:Box 3");
    addDocument(5, "Plan2.doc", "stick/Plan2.doc", Text("plan two"));
    db()->Execute(
        "update Object set VolName = 'STICK2', Label = 'Box 3', StoreType = 'Removable' "
        "where ObjectID = 5");
    ArchMigItem item = job(5);
    ASSERT_EQ(run(item, options("Archive")), 1);
    QFile::remove(at("stick/Plan2.doc"));
    // Unmounted: the medium takes its files along, its mount point stays an empty folder.
    fake.remove(at("stick"));
    ASSERT_TRUE(QDir().rename(at("stick"), at("stick-away")));
    ASSERT_TRUE(QDir().mkpath(at("stick")));
    prompt.clear();
    prompt.answer(MsgResult::Abort);
    EXPECT_EQ(RestoreVersion(5, 4, "Ver1", "Orig"), RestoreOutcome::NothingDone);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].contains("Volume Name: STICK2"))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_TRUE(
        QDir(at("stick")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_EQ(objectField(5, "Restored"), "");
    EXPECT_EQ(objectField(5, "Status").toInt() & statusbit::Restored, 0);

    // Back where it was: restored there without a question.
    QDir(at("stick")).removeRecursively();
    ASSERT_TRUE(QDir().rename(at("stick-away"), at("stick")));
    fake.add(at("stick"), DriveType::Removable, "STICK2");
    prompt.clear();
    EXPECT_EQ(RestoreVersion(5, 4, "Ver1", "Orig"), RestoreOutcome::Restored);
    EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.messageTexts().join("|").toStdString();
    EXPECT_EQ(readFile("stick/Plan2.doc"), contents[5]);
    EXPECT_EQ(objectField(5, "Restored"), "A-1");
}

// The document's medium taken away while the user is asked about the file at its place: the
// request ends at the medium check, told once as the run's stop, and nothing is staged for it:
// no lock made in the bare mount point, no key asked for the version.
TEST_F(Restore, AMediumGoneWhileTheFileThereIsAskedAboutGetsNothingStaged) {
    // The test's folder is a disk of its own; the document lies at the root of its medium.
    fake.add(t, DriveType::Fixed, "HOME");
    mount("stick", DriveType::Fixed, "DOCS2");
    addDocument(5, "Plan2.doc", "stick/Plan2.doc", Text("plan two"));
    runKey = archivetest::kKey;
    ArchMigItem item = job(5);
    ASSERT_EQ(run(item, options("Archive")), 1);
    runKey.clear();
    ASSERT_TRUE(FindStoredFile(versions(5).value(0).path).endsWith(".kle"));
    prompt.clear();
    // As an unmount leaves it: the medium takes its files along, its mount point stays an empty folder.
    prompt.whileAsked = [&](const MessageRequest& r) {
        if (!r.text.contains(" exists, last changed ")) return;
        fake.remove(at("stick"));
        QDir().rename(at("stick"), at("stick-away"));
        QDir().mkpath(at("stick"));
    };
    prompt.answer(MsgResult::Yes).answer(MsgResult::OK);
    RestoreRun restores;
    restores.setRequests({{5, 4, "Ver1", "Orig"}});
    for (int position = 0; position < restores.count();) position = restores.runFrom(position);
    prompt.whileAsked = nullptr;
    ASSERT_EQ(prompt.messageTexts().size(), 2) << prompt.messageTexts().join("|").toStdString();
    EXPECT_TRUE(prompt.messageTexts()[1].contains(at("stick") + " is no longer the medium this run began on"))
        << prompt.messageTexts()[1].toStdString();
    EXPECT_EQ(restores.outcomes(), QList<RestoreOutcome>{RestoreOutcome::Failed});
    EXPECT_EQ(QDir(at("stick")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{});
    EXPECT_EQ(readFile("stick-away/Plan2.doc"), contents[5]);
    EXPECT_EQ(objectField(5, "Restored"), "");
}

// On a full medium the run stops after the first request that found no room: one message with the
// cause, the document's name and the requests not done.
TEST_F(Restore, AFullMediumStopsTheRunWithOneMessageSayingHowManyRequestsWereNotDone) {
    klvtest::SmallDisk disk(256 * 1024);
    fake.add(disk.path(), DriveType::Fixed, "SMALL");
    const QList<std::pair<int, int>> documents{{11, 60}, {12, 60}, {13, 200}, {14, 20}};  // id, KiB
    for (const auto& [id, kib] : documents) {
        const QString path = disk.path(QString("d%1.doc").arg(id));
        contents[id] = klvtest::IncompressibleBytes(kib * 1024, id);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(contents[id]);
        }
        QString p = path;
        addRow("Object", {{"ObjectID", id},
                          {"masterID", id},
                          {"ObjectName", QString("d%1.doc").arg(id)},
                          {"ObjectType", "Electronic Files"},
                          {"ObjectContainer", "Cab\\"},
                          {"FilePath", MakeStoredPath(dbPath, p, false)},
                          {"Status", 0}});
        ArchMigItem item = job(id);
        ASSERT_EQ(run(item, options("Archive", true, true)), 1)
            << prompt.messageTexts().join("|").toStdString();
    }
    prompt.clear();
    RestoreRun restores;
    restores.setRequests(
        {{11, 4, "Ver1", "Orig"}, {12, 4, "Ver1", "Orig"}, {13, 4, "Ver1", "Orig"}, {14, 4, "Ver1", "Orig"}});
    // Each request settled on its own: the run is to stop after the first that found no room.
    restores.stopWanted = [] { return true; };
    prompt.answer(MsgResult::OK);
    disk.beginFull(150 * 1024);
    int position = 0;
    while (position < restores.count()) position = restores.runFrom(position);
    disk.endLimit();
    EXPECT_EQ(restores.outcomes(),
              (QList<RestoreOutcome>{RestoreOutcome::Restored, RestoreOutcome::Restored,
                                     RestoreOutcome::Failed, RestoreOutcome::NothingDone}));
    ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
    const QString said = prompt.messageTexts()[0];
    EXPECT_TRUE(said.startsWith("Restore of d13.doc failed: ")) << said.toStdString();
    EXPECT_TRUE(said.contains(disk.isTmpfs() ? "No space left on device" : "File too large"))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith("The run stopped: 2 items were not done.")) << said.toStdString();
    EXPECT_FALSE(said.contains(".klv-")) << said.toStdString();
    EXPECT_EQ(objectField(13, "Restored"), "");
    EXPECT_EQ(objectField(14, "Restored"), "");
    QStringList there = QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    there.sort();
    EXPECT_EQ(there, (QStringList{"d11.doc", "d12.doc"}));
}

// A restored copy is on the medium under its temporary name before it takes its place, over the
// original or as a new entry, and the new name with its folder before the commit that names it:
// a power cut never leaves an empty document where the original was.
TEST_F(Restore, ARestoredCopyIsOnTheMediumBeforeItsRenameAndItsFolderBeforeTheCommit) {
    const QString catalogue = QFileInfo(dbPath).canonicalFilePath();
    for (const QString how : {"Orig", "New"}) {
        SCOPED_TRACE(how.toStdString());
        makeVersion("Archive");
        writeFile("docs/Work/Plan.doc", "changed since");
        if (how == "Orig") prompt.answer(MsgResult::Yes);
        daotest::FlushLog log;
        // Held until the run does something else: a flush not waited for shows as unfinished.
        log.holdFlushesIn(QFileInfo(at("docs/Work")).canonicalFilePath());
        ASSERT_EQ(RestoreVersion(1, 4, "Ver1", how), RestoreOutcome::Restored);
        const QString restored = how == "Orig" ? "docs/Work/Plan.doc" : "docs/Work/Plan_A_Ver1.doc";
        EXPECT_EQ(readFile(restored), contents[1]);
        const QString file = QFileInfo(at(restored)).canonicalFilePath();
        EXPECT_TRUE(archivetest::FlushedBeforeCommit(log.paths(), file, catalogue, log.renamedFrom(file)));
        // The next case starts afresh.
        db()->Execute("delete from Object where ObjectID > 3");
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Archived = 'No', Restored = null");
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
        prompt.clear();
    }
}

// The file the user agreed to replace goes in one step with its last look: a save into it at the
// very moment the copy takes its place (the copy exchanged with it, or, where the file system
// refuses the exchange, the file moved aside) brings it back as it was saved, and the restore fails
// saying why. Without a save the restore goes through either way, and nothing else is left.
TEST_F(Restore, ASaveAtTheMomentTheCopyTakesThePlaceBringsTheFileBack) {
    makeVersion("Archive");
    const QString plan = at("docs/Work/Plan.doc");
    for (const bool refused : {false, true}) {
        for (const bool saved : {false, true}) {
            SCOPED_TRACE(std::string(refused ? "flags refused" : "flags taken") + (saved ? ", saved" : ""));
            writeFile("docs/Work/Plan.doc", Text("older work"));
            prompt.clear();
            prompt.answer(MsgResult::Yes);
            if (saved) prompt.answer(MsgResult::OK);
            fso::ScopedActHooks hooks({refused, [&](const QString& movedOut) {
                                           if (!saved) return;
                                           QFile f(movedOut);
                                           ASSERT_TRUE(f.open(QIODevice::Append));
                                           f.write(" and a save");
                                       }});
            EXPECT_EQ(RestoreVersion(1, 4, "Ver1", "Orig"),
                      saved ? RestoreOutcome::Failed : RestoreOutcome::Restored);
            EXPECT_EQ(readFile("docs/Work/Plan.doc"),
                      saved ? Text("older work") + " and a save" : contents[1]);
            EXPECT_EQ(prompt.messageTexts().mid(1),
                      saved ? QStringList{"Restore of Plan.doc failed: " + plan +
                                          " changed after you were asked; it was left as it is."}
                            : QStringList{});
            QStringList left;
            for (QDirIterator it(at("docs/Work"), QDir::Files | QDir::Hidden); it.hasNext();)
                left << it.next();
            EXPECT_EQ(left, QStringList{plan});
            db()->Execute("update Object set Status = 0, Archived = 'No', Restored = null");
        }
    }
}

// With whole-second times a save in the second of the question keeps the file's size and times:
// the question's look waits the second out, so such a save after it is still seen.
TEST_F(Restore, WithWholeSecondTimesASaveOfTheSameSizeAfterTheQuestionIsSeen) {
    fso::ScopedCoarseFileTimes coarse(std::chrono::seconds(1));
    makeVersion("Archive");
    const QString plan = at("docs/Work/Plan.doc");
    writeFile("docs/Work/Plan.doc", Text("older work"));
    prompt.clear();
    prompt.answer(MsgResult::Yes);
    prompt.answer(MsgResult::OK);
    {
        RestoreRun restores;
        ASSERT_EQ(restores.add(1, 4, "Ver1", "Orig"), RestoreOutcome::Restored);
        writeFile("docs/Work/Plan.doc", Text("newer work"));
        EXPECT_EQ(restores.settle(), 0);
    }
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), Text("newer work"));
    EXPECT_EQ(prompt.messageTexts().mid(1),
              QStringList{"Restore of Plan.doc failed: " + plan +
                          " changed after you were asked; it was left as it is."});
}

// The file the user agreed to replace is replaced only while it is still the one asked about; a
// file that came where there was none is not replaced either. Each stays as it is, and says so.
TEST_F(Restore, AFileSavedAtTheTargetAfterTheQuestionIsLeftAsItIs) {
    makeVersion("Archive");
    struct Case {
        bool thereWhenAsked;
        QString said;
    };
    const QString plan = at("docs/Work/Plan.doc");
    for (const Case& c : {Case{true, "Restore of Plan.doc failed: " + plan +
                                         " changed after you were asked; it was left as it is."},
                          Case{false, "Restore of Plan.doc failed: " + plan + " was taken meanwhile."}}) {
        SCOPED_TRACE(c.thereWhenAsked ? "replaced" : "free");
        QFile::remove(plan);
        if (c.thereWhenAsked) writeFile("docs/Work/Plan.doc", Text("older work"));
        const QStringList marks = restoredMarks();
        prompt.clear();
        if (c.thereWhenAsked) prompt.answer(MsgResult::Yes);
        prompt.answer(MsgResult::OK);
        {
            RestoreRun restores;
            ASSERT_EQ(restores.add(1, 4, "Ver1", "Orig"), RestoreOutcome::Restored);
            EXPECT_EQ(prompt.questions().size(), c.thereWhenAsked ? 1 : 0);
            // The user saves newer work there while the copy waits in the batch.
            writeFile("docs/Work/Plan.doc", "saved anew");
            EXPECT_EQ(restores.settle(), 0);
        }
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), "saved anew");
        EXPECT_EQ(restoredMarks(), marks);
        EXPECT_EQ(prompt.messageTexts().mid(c.thereWhenAsked ? 1 : 0), QStringList{c.said});
        QStringList left;
        for (QDirIterator it(at("docs/Work"), QDir::Files | QDir::Hidden); it.hasNext();) left << it.next();
        EXPECT_EQ(left, QStringList{plan});
    }
}
