// Publishing items with their documents into another catalogue on fake media: files and rows on
// both sides, the container chain, replacing, a killed publish, and the targets that are refused.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <csignal>

#include "FlushLog.h"
#include "app/archive/publish/Publish.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/database/settings/KlvSettings.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/TextIndex.h"
#include "platform/fso/FileActs.h"
#include "support/ForkChild.h"
#include "support/SmallDisk.h"
#include "tests/app/archive/ArchiveSupport.h"

using namespace klv;
using archivetest::ArchiveTest;
using namespace klv::publishresult;

namespace {

class Publish : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        mount("pub", DriveType::Removable, "CARRY");
        pub = at("pub/out.klv");
        dbclass().createDB(pub);
        ASSERT_TRUE(QFile::exists(pub));
        ASSERT_EQ(dbstate().CurrentDbPath, dbPath);
    }
    int publish(int id, const QString& vol = "CARRY", const QString& label = "Box") {
        const int file = PublishDocumentFile(id, pub);
        if (file != Done) return file;
        return PublishObject(id, pub, DatabaseConnectText(), vol, label);
    }
    // The published catalogue's rows as "container|name|type|FilePath|VolName".
    QStringList published() const {
        const dao::DatabasePtr other = dao::DBEngine::OpenDatabase(pub, false, true, DatabaseConnectText());
        QStringList out;
        for (auto rs = other->OpenRecordset("select * from Object order by ObjectID"); !rs->IsEOF();
             rs->MoveNext())
            out << QStringList{rs->Field("ObjectContainer").toString(), rs->Field("ObjectName").toString(),
                               rs->Field("ObjectType").toString(), rs->Field("FilePath").toString(),
                               rs->Field("VolName").toString()}
                       .join('|');
        return out;
    }
    // The published catalogue holds letter.doc, its document where the plan's would be published.
    void letterAtThePlansPlace() {
        writeFile("pub/Work/Plan.doc", "the letter");
        const dao::DatabasePtr other = dao::DBEngine::OpenDatabase(pub, false, false, DatabaseConnectText());
        other->Execute(
            "insert into Object (ObjectID, masterID, ObjectName, ObjectType, ObjectContainer, FilePath) "
            "values (1, 1, 'Cab', 'Cabinet', null, null), "
            "(2, 2, 'letter.doc', 'Electronic Files', 'Cab\\', 'Work/Plan.doc')");
    }
    QString pub;
};

// A run as the dialog runs it, with its items' rows read ahead, or each read when it is needed.
class PublishRunning : public Publish, public testing::WithParamInterface<bool> {};

}  // namespace

TEST_F(Publish, ADocumentAndItsRowGoIntoANewCatalogueWithTheCabinetAboveIt) {
    const QDateTime stamp = QDateTime::currentDateTime().addDays(-3);
    {
        QFile f(at("docs/Work/Plan.doc"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    layer("docs/Mail/report.doc", ".klc.kle");
    prompt.answerText(archivetest::kKey);
    EXPECT_EQ(publish(1), Done);
    EXPECT_EQ(publish(3), Done);
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(QFileInfo(at("pub/Work/Plan.doc")).lastModified().toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
    // A layered document is published as the plain document.
    EXPECT_EQ(readFile("pub/Mail/report.doc"), contents[3]);
    // The source had no cabinet row for "Cab": the published catalogue gets one all the same.
    EXPECT_EQ(published(),
              (QStringList{"|Cab|Cabinet||", "Cab\\|Plan.doc|Electronic Files|Work/Plan.doc|CARRY",
                           "Cab\\|report.doc|Electronic Files|Mail/report.doc|CARRY"}));
    for (int id : {1, 3}) {
        EXPECT_EQ(objectField(id, "Published"), "Yes");
        EXPECT_TRUE(objectField(id, "Status").toInt() & statusbit::Published);
    }
    // The program's catalogue stayed current throughout.
    EXPECT_EQ(dbstate().CurrentDbPath, dbPath);
    expectNothingLost();
}

TEST_F(Publish, RowsPublishedIntoACatalogueWithASearchIndexAreFoundThroughIt) {
    {
        const dao::DatabasePtr other = dao::DBEngine::OpenDatabase(pub, false, false, DatabaseConnectText());
        ASSERT_TRUE(dao::TextIndex::create(*other, ObjectTextIndex()));
        ASSERT_TRUE(dao::TextIndex::step(*other, ObjectTextIndex(), 100));
    }
    ASSERT_EQ(publish(1), Done);
    const dao::DatabasePtr other = dao::DBEngine::OpenDatabase(pub, false, false, DatabaseConnectText());
    const qint32 id = other->OpenRecordset("select ObjectID from Object where ObjectName = 'Plan.doc'")
                          ->Field("ObjectID")
                          .toInt();
    const TextSearch search{SearchField::Name, QStringLiteral("Plan.d")};
    const std::optional<QList<qint32>> candidates = IndexCandidates(other, search);
    ASSERT_TRUE(candidates.has_value());
    EXPECT_TRUE(candidates->contains(id));
    EXPECT_EQ(FindObjects(other, search, SearchPath::Indexed), QList<qint32>{id});
}

TEST_F(Publish, AnItemNamedLikeTheCabinetDoesNotStandInForIt) {
    {
        const dao::DatabasePtr other = dao::DBEngine::OpenDatabase(pub, false, false, DatabaseConnectText());
        other->Execute(
            "insert into Object (ObjectID, MasterID, ObjectName, ObjectType, ObjectContainer) "
            "values (1, 1, 'Cab', 'Electronic Files', 'Elsewhere\\')");
    }
    EXPECT_EQ(publish(1), Done);
    EXPECT_TRUE(published().contains("|Cab|Cabinet||")) << published().join("\n").toStdString();
}

TEST_F(Publish, AnExistingTargetIsReplacedOnlyWhenTheUserAgrees) {
    ASSERT_EQ(publish(1), Done);
    writeFile("pub/Work/Plan.doc", "their copy");
    prompt.answer(MsgResult::Cancel);
    EXPECT_EQ(publish(1), Declined);
    EXPECT_TRUE(prompt.messageTexts().value(0).endsWith(" is newer, replace it?"));
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), "their copy");
    // A read-only one is left as it is, without a question.
    prompt.clear();
    attributes.setAttributes(at("pub/Work/Plan.doc"), attr::ReadOnly);
    EXPECT_EQ(publish(1), CannotPublish);
    EXPECT_TRUE(prompt.questions().isEmpty());
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), "their copy");
    attributes.clear(at("pub/Work/Plan.doc"));
    prompt.clear();
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(publish(1), Done);
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
    // Published again: still one row for it.
    EXPECT_EQ(published().filter("|Plan.doc|").size(), 1);
}

TEST_F(Publish, MissingDocumentsGiveTheirCodesAndNothingIsMarked) {
    QFile::remove(at("docs/Work/Plan.doc"));
    EXPECT_EQ(publish(1), NotAccessible);
    db()->Execute("update Object set Status = 4 where ObjectID = 1");
    EXPECT_EQ(publish(1), RestoreFirst);
    EXPECT_EQ(publish(77), InvalidObject);
    EXPECT_NE(objectField(1, "Published"), "Yes");
    EXPECT_FALSE(objectField(1, "Status").toInt() & statusbit::Published);
    EXPECT_EQ(published(), QStringList{});
    EXPECT_EQ(PublishResultText(RestoreFirst), " does not exist. You may need to restore it.");
}

TEST_F(Publish, TheOpenCatalogueAndUnsuitableFilesAreRefusedAsTargets) {
    QFile::link(dbPath, at("link.klv"));
    writeFile("ro/locked.klv", "x");
    attributes.setAttributes(at("ro/locked.klv"), 1);
    const QString dir = QFileInfo(dbPath).absolutePath();
    const QString name = QFileInfo(dbPath).fileName();
    struct Case {
        QString path;
        bool refused;
    };
    for (const Case& c :
         {Case{at("notes.klv.txt"), true}, Case{at("x.klvz"), true}, Case{at("link.klv"), true},
          Case{dir + "/./" + name, true}, Case{dir + "//" + name, true}, Case{at("ro/locked.klv"), true},
          Case{at("pub/new.KLV"), false}, Case{pub, false}}) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(!PublishTargetProblem(c.path).isEmpty(), c.refused)
            << PublishTargetProblem(c.path).toStdString();
    }
    // Published "into" the open catalogue under another spelling: nothing is copied or written.
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(PublishDocumentFile(1, dir + "/./" + name), CannotPublish);
    EXPECT_EQ(PublishObject(1, at("link.klv"), DatabaseConnectText(), "", ""), RecordFailed);
    EXPECT_NE(objectField(1, "Published"), "Yes");
    EXPECT_EQ(integrity(), "ok");
}

TEST_F(Publish, NoDocumentGoesOverThePublishedCatalogueOrItsJournals) {
    ASSERT_EQ(publish(3), Done);
    const QStringList before = published();
    // Documents stored where their place in the publish folder is the published catalogue's files.
    int id = 10;
    for (const QString suffix : {"", "-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix.toStdString());
        addDocument(id, "out.klv" + suffix, "docs/out.klv" + suffix, Text("not a catalogue"));
        prompt.clear();
        EXPECT_EQ(PublishDocumentFile(id, pub), CannotPublish);
        // Refused without a question: nothing to agree to.
        EXPECT_TRUE(prompt.questions().isEmpty());
        EXPECT_FALSE(QFile::exists(pub + suffix) && !suffix.isEmpty());
        ++id;
    }
    EXPECT_EQ(integrity(pub), "ok");
    EXPECT_EQ(published(), before);
}

TEST_F(Publish, ALinkAtATargetIsRefusedThoughItsFolderTookAnotherDocumentOfTheBatch) {
    addDocument(4, "Notes.doc", "docs/Work/Notes.doc", Text("notes"));
    writeFile("outside/Notes.doc", "not to be touched");
    ASSERT_TRUE(QDir().mkpath(at("pub/Work")));
    ASSERT_TRUE(QFile::link(at("outside/Notes.doc"), at("pub/Work/Notes.doc")));
    PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
    EXPECT_EQ(run.publishDocument(1), Done);
    EXPECT_EQ(run.publishDocument(4), CannotPublish);
    run.settle();
    EXPECT_TRUE(run.takeFailures().isEmpty());
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(readFile("outside/Notes.doc"), "not to be touched");
    EXPECT_TRUE(QFileInfo(at("pub/Work/Notes.doc")).isSymLink());
}

TEST_F(Publish, AKilledPublishLeavesTheOldTargetOrTheWholeNewOneAndASoundCatalogue) {
    const QByteArray old = klvtest::IncompressibleBytes(4 << 20);
    writeFile("docs/Work/Plan.doc", old);
    ASSERT_EQ(publish(1), Done);
    const QByteArray fresh = klvtest::IncompressibleBytes(4 << 20, 7);
    writeFile("docs/Work/Plan.doc", fresh);
    // The kill lands at a different point of the copy or the row copy each time.
    for (int delayMs : {0, 2, 8, 20, 50, 120}) {
        SCOPED_TRACE(delayMs);
        ReleaseConnection();
        const pid_t child = klvtest::ForkChild([&] {
            prompt.answer(MsgResult::OK);
            publish(1);
        });
        ASSERT_TRUE(klvtest::EndChild(child, delayMs));
        const QByteArray there = readFile("pub/Work/Plan.doc");
        EXPECT_TRUE(there == old || there == fresh);
        EXPECT_EQ(integrity(pub), "ok");
    }
}

TEST_F(Publish, ABatchKilledAnywhereLeavesNoPublishedRowNamingAFileNotWholeInPlace) {
    writeFile("docs/Work/Plan.doc", klvtest::IncompressibleBytes(3 << 20, 1));
    writeFile("docs/Mail/report.doc", klvtest::IncompressibleBytes(3 << 20, 3));
    contents[1] = readFile("docs/Work/Plan.doc");
    contents[3] = readFile("docs/Mail/report.doc");
    struct Case {
        int steps;  // the child dies at its nth step (0: after delayMs)
        int delayMs;
    };
    // At each staged copy, once the copies are in place, once the rows are written, once all is
    // committed, and at times that fall within the copies, the flushes and the commits.
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{4, 0}, Case{5, 0}, Case{0, 0}, Case{0, 3},
                          Case{0, 10}, Case{0, 30}, Case{0, 80}}) {
        SCOPED_TRACE(testing::Message() << "step " << c.steps << ", " << c.delayMs << " ms");
        ReleaseConnection();
        QFile::remove(pub);
        QDir(at("pub/Work")).removeRecursively();
        QDir(at("pub/Mail")).removeRecursively();
        dbclass().createDB(pub);
        db()->Execute("update Object set Published = 'No', Status = Status & ~256");
        ReleaseConnection();
        const pid_t child = klvtest::ForkChild([&] {
            PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
            int seen = 0;
            run.onStep = [&](PublishRunStep) {
                if (++seen == c.steps) ::kill(::getpid(), SIGKILL);
            };
            for (int id : {1, 3}) {
                run.publishDocument(id);
                run.publishRecord(id);
            }
            run.settle();
        });
        ASSERT_TRUE(klvtest::EndChild(child, c.steps == 0 ? c.delayMs : -1));
        EXPECT_EQ(integrity(pub), "ok");
        const QStringList rows = published();
        const bool plan = rows.contains("Cab\\|Plan.doc|Electronic Files|Work/Plan.doc|CARRY");
        const bool report = rows.contains("Cab\\|report.doc|Electronic Files|Mail/report.doc|CARRY");
        // The batch's rows were committed together or not at all, and only with their files whole.
        EXPECT_EQ(plan, report);
        if (plan) {
            EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
            EXPECT_EQ(readFile("pub/Mail/report.doc"), contents[3]);
        }
        if (c.steps >= 1 && c.steps <= 4) {
            EXPECT_FALSE(plan);
        }
        // A master is marked only once its row is in the published catalogue.
        if (objectField(1, "Published") == "Yes") {
            EXPECT_TRUE(plan);
        }
        for (const QString& file : {QString("pub/Work/Plan.doc"), QString("pub/Mail/report.doc")})
            if (QFile::exists(at(file))) {
                EXPECT_EQ(readFile(file), file.contains("Plan") ? contents[1] : contents[3]);
            }
    }
}

// How the report's copy fails to get to its place while the plan's gets there.
enum class CopyFails { PlaceTakenMeanwhile, SourceIsNoDocument };

class PublishCopyFailing : public Publish, public testing::WithParamInterface<CopyFails> {};

TEST_P(PublishCopyFailing, ItsItemLeavesNoRowAndTheOthersGoOn) {
    if (GetParam() == CopyFails::SourceIsNoDocument) {
        // Found where its row says, but no document to copy: the copy fails beside the run.
        QFile::remove(at("docs/Mail/report.doc"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(at("docs/Mail/report.doc")).constData(), 0600), 0);
    }
    PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
    for (int id : {1, 3}) {
        EXPECT_EQ(run.publishDocument(id), Done);
        EXPECT_EQ(run.publishRecord(id), Done);
    }
    // Another program puts a file where the report's copy is to go before the batch settles.
    if (GetParam() == CopyFails::PlaceTakenMeanwhile) writeFile("pub/Mail/report.doc", "someone else's");
    run.settle();
    EXPECT_EQ(run.takeFailures(), (QList<std::pair<qint32, int>>{{3, CannotPublish}}));
    if (GetParam() == CopyFails::PlaceTakenMeanwhile) {
        EXPECT_EQ(readFile("pub/Mail/report.doc"), "someone else's");
    } else {
        EXPECT_EQ(QDir(at("pub/Mail")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(published(),
              (QStringList{"|Cab|Cabinet||", "Cab\\|Plan.doc|Electronic Files|Work/Plan.doc|CARRY"}));
    EXPECT_EQ(objectField(1, "Published"), "Yes");
    EXPECT_NE(objectField(3, "Published"), "Yes");
    EXPECT_EQ(integrity(pub), "ok");
}

INSTANTIATE_TEST_SUITE_P(Publish, PublishCopyFailing,
                         testing::Values(CopyFails::PlaceTakenMeanwhile, CopyFails::SourceIsNoDocument));

TEST_F(Publish, ACopyCutShortLeavesNothingBesideItsPlace) {
    writeFile("docs/Work/Plan.doc", klvtest::IncompressibleBytes(4 << 20, 5));
    PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
    {
        // No file may grow past 1 MiB meanwhile: the copy fails part-way, as on a full medium.
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 1 << 20;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        run.publishDocument(1);
        EXPECT_EQ(run.publishRecord(1), Done);
        run.settle();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
    EXPECT_EQ(run.takeFailures(), (QList<std::pair<qint32, int>>{{1, CannotPublish}}));
    // Not even the folder made for it stays; the cause names the document's place.
    EXPECT_FALSE(QFileInfo::exists(at("pub/Work")));
    EXPECT_EQ(run.causeOf(1), "File too large: " + at("pub/Work/Plan.doc"));
    EXPECT_FALSE(published().join(';').contains("Plan.doc"));
    EXPECT_NE(objectField(1, "Published"), "Yes");
    EXPECT_EQ(integrity(pub), "ok");
}

TEST_P(PublishRunning, ARunSettlesItsItemsTogetherAsTheyWouldHaveGoneOneByOne) {
    PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
    // The reference's master is not among the ids: it is read with them.
    if (GetParam()) run.readAhead({3, 2});
    prompt.answer(MsgResult::OK);
    // The plan, then its reference (the same document: its copy waits, so the batch settles and
    // the reference finds the plan's copy there and asks), then the report.
    EXPECT_EQ(run.publishDocument(1), Done);
    EXPECT_EQ(run.publishRecord(1), Done);
    // Nothing is in place or marked before the batch settles.
    EXPECT_FALSE(QFile::exists(at("pub/Work/Plan.doc")));
    EXPECT_NE(objectField(1, "Published"), "Yes");
    EXPECT_EQ(run.publishDocument(2), Done);
    EXPECT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().value(0).endsWith("Replace existing file?"));
    EXPECT_EQ(objectField(1, "Published"), "Yes");
    EXPECT_EQ(run.publishRecord(2), Done);
    EXPECT_EQ(run.publishDocument(3), Done);
    EXPECT_EQ(run.publishRecord(3), Done);
    run.settle();
    EXPECT_TRUE(run.takeFailures().isEmpty());
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(readFile("pub/Mail/report.doc"), contents[3]);
    // One cabinet row, and the reference refers to the plan's published row.
    EXPECT_EQ(published(),
              (QStringList{"|Cab|Cabinet||", "Cab\\|Plan.doc|Electronic Files|Work/Plan.doc|CARRY",
                           "Cab\\|Plan.doc (ref)|Electronic Files|Work/Plan.doc|CARRY",
                           "Cab\\|report.doc|Electronic Files|Mail/report.doc|CARRY"}));
    {
        const dao::DatabasePtr other = dao::DBEngine::OpenDatabase(pub, false, true, DatabaseConnectText());
        const auto rs = other->OpenRecordset(
            "select ObjectID, MasterID from Object where ObjectName in ('Plan.doc', 'Plan.doc (ref)') "
            "order by ObjectID");
        ASSERT_FALSE(rs->IsEOF());
        const int master = rs->Field("ObjectID").toInt();
        rs->MoveNext();
        ASSERT_FALSE(rs->IsEOF());
        EXPECT_EQ(rs->Field("MasterID").toInt(), master);
    }
    EXPECT_EQ(objectField(3, "Published"), "Yes");
    expectNothingLost();
}

TEST_P(PublishRunning, AMasterAndItsReferenceInOneBatchEachKeepTheirOwnRow) {
    PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
    if (GetParam()) run.readAhead({1, 2});
    // Rows alone: no copy waits between them, so both are written in one batch.
    EXPECT_EQ(run.publishRecord(1), Done);
    EXPECT_EQ(run.publishRecord(2), Done);
    run.settle();
    EXPECT_TRUE(run.takeFailures().isEmpty());
    EXPECT_EQ(published(),
              (QStringList{"|Cab|Cabinet||", "Cab\\|Plan.doc|Electronic Files|Work/Plan.doc|CARRY",
                           "Cab\\|Plan.doc (ref)|Electronic Files|Work/Plan.doc|CARRY"}));
    EXPECT_EQ(objectField(1, "Published"), "Yes");
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, PublishRunning, testing::Bool());

TEST_F(Publish, AFailedRowFailsOnlyItsOwnItemInTheBatch) {
    {
        // The published catalogue refuses the report's row.
        sqlite3* handle = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2(QFile::encodeName(pub).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        ASSERT_EQ(dao::detail::registerSqlFunctions(handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle,
                               "create trigger refuse before insert on Object when new.ObjectName = "
                               "'report.doc' begin select raise(abort, 'refused'); end",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(handle);
    }
    PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
    for (int id : {3, 1}) {
        EXPECT_EQ(run.publishDocument(id), Done);
        EXPECT_EQ(run.publishRecord(id), Done);
    }
    prompt.answer(MsgResult::OK);
    run.settle();
    EXPECT_EQ(run.takeFailures(), (QList<std::pair<qint32, int>>{{3, RecordFailed}}));
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().value(0).contains("refused"))
        << prompt.messageTexts().value(0).toStdString();
    // The plan went on: its row, its file and its mark; the report is not marked.
    EXPECT_EQ(published(),
              (QStringList{"|Cab|Cabinet||", "Cab\\|Plan.doc|Electronic Files|Work/Plan.doc|CARRY"}));
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(objectField(1, "Published"), "Yes");
    EXPECT_NE(objectField(3, "Published"), "Yes");
    EXPECT_EQ(integrity(pub), "ok");
}

TEST_F(Publish, APublishedDocumentTakesTheModeOfItsDocumentOrOfTheFileItReplaces) {
    const archivetest::PinnedUmask mask(022);
    ASSERT_EQ(::chmod(QFile::encodeName(at("docs/Work/Plan.doc")).constData(), 0640), 0);
    ASSERT_EQ(publish(1), Done);
    EXPECT_EQ(archivetest::ModeOf(at("pub/Work/Plan.doc")), 0640);
    ASSERT_EQ(::chmod(QFile::encodeName(at("pub/Work/Plan.doc")).constData(), 0604), 0);
    prompt.answer(MsgResult::OK);
    ASSERT_EQ(publish(1), Done);
    EXPECT_EQ(archivetest::ModeOf(at("pub/Work/Plan.doc")), 0604);
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
    // A layered document is made plain in a private folder; its copy takes the stored file's mode.
    const QString layered = layer("docs/Mail/report.doc", ".klc.kle");
    ASSERT_EQ(::chmod(QFile::encodeName(layered).constData(), 0660), 0);
    prompt.answerText(archivetest::kKey);
    ASSERT_EQ(publish(3), Done);
    EXPECT_EQ(archivetest::ModeOf(at("pub/Mail/report.doc")), 0660);
    EXPECT_EQ(readFile("pub/Mail/report.doc"), contents[3]);
}

TEST_F(Publish, AMediumRemovedMidRunStopsItAndNothingIsPlacedOrCommittedThere) {
    enum class When { BetweenItems, BeforePlacing, BeforeCommit };
    const QString folder = at("pub");
    for (const When when : {When::BetweenItems, When::BeforePlacing, When::BeforeCommit}) {
        SCOPED_TRACE(int(when));
        mount("pub", DriveType::Removable, "CARRY");
        const QStringList before = published();
        QList<std::pair<qint32, int>> ended;
        {
            PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
            run.setItems({1, 3});
            bool gone = false;
            const auto go = [&] {
                if (!std::exchange(gone, true)) fake.remove(folder);
            };
            run.itemEnded = [&](int, const PublishOutcome& item) {
                ended.append({item.objectId, item.code});
            };
            run.progressed = [&](int position) {
                if (when == When::BetweenItems && position == 1) go();
            };
            run.onStep = [&](PublishRunStep s) {
                if ((when == When::BeforePlacing && s == PublishRunStep::Recorded) ||
                    (when == When::BeforeCommit && s == PublishRunStep::Placed))
                    go();
            };
            prompt.clear();
            for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
            int position = 0;
            while (position < run.count()) position = run.runFrom(position);
            EXPECT_TRUE(gone);
            EXPECT_FALSE(run.stopped().isEmpty());
        }
        EXPECT_TRUE(prompt.messageTexts().join("|").contains("no longer the medium this run began on"))
            << prompt.messageTexts().join("|").toStdString();
        // Neither item is published, nor marked; the catalogue is as it was. The second item fails
        // too, unless the first one's batch took the whole of its time alone on a busy machine and
        // the run stopped before the second began.
        const bool secondRan =
            std::any_of(ended.cbegin(), ended.cend(), [](const auto& told) { return told.first == 3; });
        EXPECT_TRUE(!secondRan || ended.contains({3, CannotPublish}) || ended.contains({3, RecordFailed}));
        EXPECT_TRUE(ended.contains({1, CannotPublish}) || ended.contains({1, RecordFailed}));
        EXPECT_EQ(published(), before);
        EXPECT_NE(objectField(1, "Published"), "Yes");
        EXPECT_NE(objectField(3, "Published"), "Yes");
        // Copies in place before the medium went stay, named by no row.
        if (when != When::BeforeCommit) {
            EXPECT_FALSE(QFile::exists(at("pub/Mail/report.doc")));
            EXPECT_FALSE(QFile::exists(at("pub/Work/Plan.doc")));
        }
        EXPECT_EQ(integrity(pub), "ok");
        QFile::remove(at("pub/Work/Plan.doc"));
        QFile::remove(at("pub/Mail/report.doc"));
    }
}

// A medium unmounted after the first item leaves its bare mount point behind, on the disk
// below: nothing the run makes by name afterwards, the next item's folder or copy, the
// catalogue's journal, may land there.
TEST_F(Publish, AMediumUnmountedAfterTheFirstItemLeavesItsBareFolderUntouched) {
    klvtest::SmallDisk disk(8 << 20);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fake.add(disk.path(), DriveType::Removable, "CARRY");
    pub = disk.path("out.klv");
    dbclass().createDB(pub);
    QList<std::pair<qint32, int>> ended;
    {
        PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box", RunMedia(NoteMedium(disk.path())));
        run.setItems({1, 3});
        run.itemEnded = [&](int, const PublishOutcome& item) { ended.append({item.objectId, item.code}); };
        // Each item settled on its own, so the first is whole on the medium before it goes.
        run.stopWanted = [] { return true; };
        prompt.answer(MsgResult::OK);
        int position = run.runFrom(0);
        ASSERT_EQ(position, 1);
        // As "umount -l" leaves it: the mount table may still be read as before, the folder is bare.
        ASSERT_EQ(::umount2(QFile::encodeName(disk.path()).constData(), MNT_DETACH), 0);
        while (position < run.count()) position = run.runFrom(position);
        EXPECT_FALSE(run.stopped().isEmpty());
    }
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{});
    ASSERT_EQ(ended.size(), 2);
    EXPECT_EQ(ended[0], (std::pair<qint32, int>{1, Done}));
    EXPECT_EQ(ended[1].first, 3);
    EXPECT_TRUE(ended[1].second == CannotPublish || ended[1].second == RecordFailed) << ended[1].second;
    EXPECT_TRUE(prompt.messageTexts().join("|").contains("no longer the medium this run began on"))
        << prompt.messageTexts().join("|").toStdString();
    EXPECT_EQ(objectField(1, "Published"), "Yes");
    EXPECT_NE(objectField(3, "Published"), "Yes");
}

// A medium gone between the batch's check and its commit, its files taken along as an unmount
// leaves it: the engine's errors on the published catalogue, which the path no longer reaches,
// are the medium's going, told once as the run's stop with no error box of their own.
TEST_F(Publish, AnEngineErrorOnAMediumThatWentIsTheOneStopMessage) {
    const QString folder = at("pub");
    // The test's folder is a disk of its own: whatever a run wrote beside the medium lands there.
    fake.add(t, DriveType::Fixed, "HOME");
    const QStringList before = published();
    QList<std::pair<qint32, int>> ended;
    bool gone = false;
    {
        PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
        run.setItems({1, 3});
        run.itemEnded = [&](int index, const PublishOutcome& item) {
            // Told at its place in the run, as it ran or when its batch failed it.
            EXPECT_EQ(index, QList<qint32>({1, 3}).indexOf(item.objectId));
            ended.append({item.objectId, item.code});
        };
        // Once the last item's copy is under way, before the batch writes its rows.
        int staged = 0;
        run.onStep = [&](PublishRunStep s) {
            if (s != PublishRunStep::Staged || ++staged != 2) return;
            gone = true;
            fake.remove(folder);
            QDir().rename(folder, at("pub-away"));
            QDir().mkpath(folder);
        };
        prompt.answer(MsgResult::OK);
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        EXPECT_FALSE(run.stopped().isEmpty());
    }
    ASSERT_TRUE(gone);
    ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
    EXPECT_TRUE(prompt.messageTexts()[0].contains(folder + " is no longer the medium this run began on"))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_TRUE(prompt.messageTexts()[0].endsWith("The run stopped: 2 items were not done."))
        << prompt.messageTexts()[0].toStdString();
    // Each item's copy was begun, then neither was recorded: each is told once, as failed.
    EXPECT_EQ(ended, (QList<std::pair<qint32, int>>{{1, RecordFailed}, {3, RecordFailed}}));
    EXPECT_NE(objectField(1, "Published"), "Yes");
    EXPECT_NE(objectField(3, "Published"), "Yes");
    // Nothing was made in the bare mount point; the catalogue taken away is as it was.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().rename(at("pub-away"), folder));
    EXPECT_EQ(published(), before);
    EXPECT_EQ(integrity(pub), "ok");
}

TEST_F(Publish, AStatementAfterWhichTheEngineEndedTheBatchFailsTheWholeBatchOnce) {
    addDocument(4, "Notes.doc", "docs/Work/Notes.doc", Text("notes"));
    ASSERT_EQ(publish(1), Done);
    const QStringList before = published();
    {
        // As a full disk does: the engine rolls the whole transaction back by itself.
        rawExec(
            "create trigger full before insert on Object when new.ObjectName = 'report.doc' "
            "begin select raise(rollback, 'database or disk is full'); end",
            pub);
    }
    db()->Execute("update Object set Published = 'No', Status = 0 where ObjectID = 1");
    prompt.clear();
    prompt.answer(MsgResult::OK);  // the existing Plan.doc
    for (int i = 0; i < 3; ++i) prompt.answer(MsgResult::OK);
    QList<std::pair<qint32, int>> failures;
    {
        PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
        for (int id : {1, 3, 4}) {
            ASSERT_EQ(run.publishDocument(id), Done);
            ASSERT_EQ(run.publishRecord(id), Done);
        }
        run.settle();
        failures = run.takeFailures();
    }
    // Every item of the batch failed, none is marked, and no row was written outside it.
    std::sort(failures.begin(), failures.end());
    EXPECT_EQ(failures,
              (QList<std::pair<qint32, int>>{{1, RecordFailed}, {3, RecordFailed}, {4, RecordFailed}}));
    EXPECT_EQ(published(), before);
    for (int id : {1, 3, 4}) EXPECT_NE(objectField(id, "Published"), "Yes") << id;
    EXPECT_EQ(integrity(pub), "ok");
    // Said once, not once for each row that came after.
    EXPECT_EQ(prompt.messageTexts().filter("Error #").size(), 1)
        << prompt.messageTexts().join("|").toStdString();
    // The copies placed for the rows that were not kept went again, with the folder made for one;
    // the plan's own published document, replaced after the question, stays.
    EXPECT_FALSE(QFileInfo::exists(at("pub/Mail"))) << files("pub").join("|").toStdString();
    EXPECT_FALSE(QFile::exists(at("pub/Work/Notes.doc")));
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
}

TEST_F(Publish, ACabinetOrFolderIsMatchedByItsPlaceNotItsNameAlone) {
    {
        // A cabinet-typed "Cab" filed inside another cabinet, a folder "Work" elsewhere, and a
        // document "Work" where the folder belongs.
        const dao::DatabasePtr other = dao::DBEngine::OpenDatabase(pub, false, false, DatabaseConnectText());
        other->Execute(
            "insert into Object (ObjectID, MasterID, ObjectName, ObjectType, ObjectContainer) "
            "values (1, 1, 'Other', 'Cabinet', null), (2, 2, 'Cab', 'Cabinet', 'Other\\'), "
            "(3, 3, 'Work', 'Folder', 'Other\\'), (4, 4, 'Work', 'Electronic Files', 'Cab\\')");
    }
    db()->Execute("update Object set ObjectContainer = 'Cab\\Work\\' where ObjectID = 1");
    ASSERT_EQ(publish(1), Done);
    const QStringList rows = published();
    EXPECT_TRUE(rows.contains("|Cab|Cabinet||")) << rows.join("\n").toStdString();
    EXPECT_TRUE(rows.contains("Cab\\|Work|Folder||")) << rows.join("\n").toStdString();
    EXPECT_TRUE(rows.contains("Cab\\Work\\|Plan.doc|Electronic Files|Work/Plan.doc|CARRY"))
        << rows.join("\n").toStdString();
}

TEST_F(Publish, ThePublishedMarkAddsItsBitAndKeepsTheOthers) {
    const int before = statusbit::Registered | statusbit::Archived | statusbit::Restored;
    db()->Execute(QString("update Object set Status = %1 where ObjectID = 1").arg(before));
    ASSERT_EQ(publish(1), Done);
    EXPECT_EQ(objectField(1, "Status").toInt(), before | statusbit::Published);
    EXPECT_EQ(objectField(1, "Published"), "Yes");
}

TEST_F(Publish, APublishedBatchIsOnTheMediumWithItsJournalsRemovalWhenTheRunSaysSo) {
    const QString folder = QFileInfo(at("pub")).canonicalFilePath();
    const QString file = QFileInfo(pub).canonicalFilePath();
    daotest::FlushLog log;
    PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
    run.setItems({1, 3});
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    EXPECT_TRUE(run.takeFailures().isEmpty());
    ASSERT_EQ(objectField(1, "Published"), "Yes");
    // The catalogue's last flush is followed by its folder's: the journal's removal, which is
    // the commit, is on the medium too.
    const QStringList flushed = log.paths();
    const qsizetype lastFile = flushed.lastIndexOf(file);
    ASSERT_GE(lastFile, 0) << flushed.join("\n").toStdString();
    EXPECT_GT(flushed.lastIndexOf(folder), lastFile) << flushed.join("\n").toStdString();
}

// On a full medium the run stops after the first item that found no room: one message with the
// cause, the document's name and the items not done; no temporary and no folder made for it stay.
TEST_F(Publish, AFullMediumStopsTheRunWithOneMessageSayingHowManyItemsWereNotDone) {
    klvtest::SmallDisk disk(1 << 20);
    fake.add(disk.path(), DriveType::Removable, "SMALL");
    pub = disk.path("out.klv");
    dbclass().createDB(pub);
    addDocument(4, "big.doc", "docs/Big/big.doc", klvtest::IncompressibleBytes(2 << 20, 4));
    for (int id : {5, 6})
        addDocument(id, QString("small%1.doc").arg(id), QString("docs/small%1.doc").arg(id), Text("small"));
    QList<std::pair<qint32, int>> ended;
    {
        PublishRun run(pub, DatabaseConnectText(), "SMALL", "Box");
        run.setItems({3, 4, 5, 6});
        run.itemEnded = [&](int index, const PublishOutcome& item) {
            // Told at its place in the run, as it ran or when its batch failed it.
            EXPECT_EQ(index, QList<qint32>({3, 4, 5, 6}).indexOf(item.objectId));
            ended.append({item.objectId, item.code});
        };
        // Each item settled on its own: the run is to stop after the first that found no room.
        run.stopWanted = [] { return true; };
        prompt.answer(MsgResult::OK);
        disk.beginFull(1 << 20);
        int position = 0;
        while (position < run.count()) position = run.runFrom(position);
        disk.endLimit();
        EXPECT_FALSE(run.stopped().isEmpty());
        EXPECT_FALSE(run.causeOf(4).isEmpty());
        EXPECT_FALSE(run.causeOf(4).contains(".klv-")) << run.causeOf(4).toStdString();
    }
    // Its copy is made while the run goes on: it fails once the item's batch settles, its copy
    // or its row, whichever met the full medium first (the published catalogue lies there too).
    // Each item is told once, with what became of it.
    ASSERT_EQ(ended.size(), 2);
    EXPECT_EQ(ended[0], (std::pair<qint32, int>{3, Done}));
    EXPECT_EQ(ended[1].first, 4);
    EXPECT_TRUE(ended[1].second == CannotPublish || ended[1].second == RecordFailed) << ended[1].second;
    ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
    const QString said = prompt.messageTexts()[0];
    EXPECT_TRUE(said.startsWith("big.doc - Cannot Publish: ") || said.startsWith(pub + ": "))
        << said.toStdString();
    // The cause as the system or the engine gave it.
    EXPECT_TRUE(said.startsWith(pub + ": ")
                    ? said.contains("Not enough space on disk.")
                    : said.contains(disk.isTmpfs() ? "No space left on device" : "File too large"))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith("The run stopped: 3 items were not done.")) << said.toStdString();
    EXPECT_FALSE(said.contains(".klv-")) << said.toStdString();
    EXPECT_EQ(published(),
              (QStringList{"|Cab|Cabinet||", "Cab\\|report.doc|Electronic Files|Mail/report.doc|SMALL"}));
    QStringList there = QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    there.sort();
    EXPECT_EQ(there, (QStringList{"Mail", "out.klv"}));
    EXPECT_EQ(integrity(pub), "ok");
}

// A place holds one item's document: a published copy never replaces another item's document
// there, it takes a free name beside it and the run says so. The item's own document, at its
// numbered place, is asked about as before, also for a reference that shares it.
TEST_F(Publish, ACopyNeverReplacesAnotherItemsDocumentButTakesAFreeNameBesideIt) {
    letterAtThePlansPlace();
    const auto runItems = [&](const QList<qint32>& ids) {
        PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
        run.setItems(ids);
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        return run.takeNotes();
    };
    const QString first = at("pub/Work/Plan.doc"), beside = at("pub/Work/Plan (2).doc");
    EXPECT_EQ(runItems({1}), QStringList{"Plan.doc - its document was published as " + beside + ": " + first +
                                         " is the document of letter.doc."});
    EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.messageTexts().join("|").toStdString();
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), "the letter");
    EXPECT_EQ(readFile("pub/Work/Plan (2).doc"), contents[1]);
    EXPECT_EQ(published(), (QStringList{"|Cab|Cabinet||", "Cab\\|letter.doc|Electronic Files|Work/Plan.doc|",
                                        "Cab\\|Plan.doc|Electronic Files|Work/Plan (2).doc|CARRY"}));
    // Its reference, then the plan again: their document is the plan's own, asked about there.
    writeFile("docs/Work/Plan.doc", "the plan, changed");
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    runItems({2, 1});
    EXPECT_EQ(prompt.messageTexts().size(), 2) << prompt.messageTexts().join("|").toStdString();
    for (const QString& asked : prompt.messageTexts())
        EXPECT_TRUE(asked.startsWith(beside)) << asked.toStdString();
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), "the letter");
    EXPECT_EQ(readFile("pub/Work/Plan (2).doc"), "the plan, changed");
    EXPECT_FALSE(QFile::exists(at("pub/Work/Plan (3).doc")));
    const dao::DatabasePtr other = dao::DBEngine::OpenDatabase(pub, false, true, DatabaseConnectText());
    const auto rs = other->OpenRecordset(
        "select r.FilePath, m.ObjectName from Object r join Object m on m.ObjectID = r.masterID "
        "where r.ObjectName = 'Plan.doc (ref)'");
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Field(0).toString(), "Work/Plan (2).doc");
    EXPECT_EQ(rs->Field(1).toString(), "Plan.doc");
    EXPECT_EQ(integrity(pub), "ok");
}

// Another item's document is known by what it is, not by how its row spells it: a row reaching
// the file through a symlinked folder or a hard link, or naming the place in other letters on a
// medium that ignores letter case, keeps it; so does a folder at the first numbered name.
TEST_F(Publish, AnotherItemsDocumentReachedByAnotherPathKeepsItsPlace) {
    struct Case {
        const char* name;
        QString letterPath;  // the letter's row, relative to the published catalogue's folder
        std::function<void()> lay;
        QString placed;  // where the plan goes, relative to pub/
    };
    const auto link = [&](const QString& target, const QString& linkPath) {
        QDir().mkpath(QFileInfo(at(linkPath)).absolutePath());
        ASSERT_TRUE(QFile::link(target, at(linkPath)));
    };
    const Case cases[] = {
        {"a symlinked folder", "worklink/Plan.doc",
         [&] {
             writeFile("pub/Work/Plan.doc", "the letter");
             link(at("pub/Work"), "pub/worklink");
         },
         "Work/Plan (2).doc"},
        {"a hard link", "Letters/letter.doc",
         [&] {
             writeFile("pub/Letters/letter.doc", "the letter");
             QDir().mkpath(at("pub/Work"));
             ASSERT_EQ(::link(QFile::encodeName(at("pub/Letters/letter.doc")).constData(),
                              QFile::encodeName(at("pub/Work/Plan.doc")).constData()),
                       0);
         },
         "Work/Plan (2).doc"},
        {"other letters on a medium that ignores them", "WORK/PLAN.DOC",
         [&] {
             fake.add(at("pub"), DriveType::Removable, "CARRY").fsType = "vfat";
             writeFile("pub/WORK/PLAN.DOC", "the letter");
         },
         "Work/Plan (2).doc"},
        {"a folder at the first free name", "Work/Plan.doc",
         [&] {
             writeFile("pub/Work/Plan.doc", "the letter");
             QDir().mkpath(at("pub/Work/Plan (2).doc"));
         },
         "Work/Plan (3).doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseConnection();
        QDir(at("pub")).removeRecursively();
        mount("pub", DriveType::Removable, "CARRY");
        dbclass().createDB(pub);
        c.lay();
        {
            const dao::DatabasePtr other =
                dao::DBEngine::OpenDatabase(pub, false, false, DatabaseConnectText());
            other->Execute(
                QString("insert into Object (ObjectID, masterID, ObjectName, ObjectType, ObjectContainer, "
                        "FilePath) values (1, 1, 'Cab', 'Cabinet', null, null), "
                        "(2, 2, 'letter.doc', 'Electronic Files', 'Cab\\', '%1')")
                    .arg(c.letterPath));
        }
        db()->Execute("update Object set Published = 'No', Status = 0");
        prompt.clear();
        PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
        run.setItems({1});
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        EXPECT_TRUE(run.takeFailures().isEmpty());
        // Not a question, and the letter as it was.
        EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.messageTexts().join("|").toStdString();
        EXPECT_EQ(readFile("pub/" + c.letterPath), "the letter");
        EXPECT_EQ(readFile("pub/" + c.placed), contents[1]);
        EXPECT_EQ(published().value(2), "Cab\\|Plan.doc|Electronic Files|" + c.placed + "|CARRY");
        const QStringList notes = run.takeNotes();
        EXPECT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes.value(0).endsWith(" is the document of letter.doc."))
            << notes.join("|").toStdString();
    }
}

// A published copy is on the medium under its temporary name before it takes its place, new or
// over the file it replaces, and the new name with its folder before the commit that names it.
TEST_F(Publish, EachCopyIsOnTheMediumBeforeItsRenameAndItsFolderBeforeTheCommit) {
    const QString catalogue = QFileInfo(pub).canonicalFilePath();
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "over the file there" : "a new place");
        if (replacing) {
            writeFile("docs/Work/Plan.doc", "the plan, changed");
            writeFile("docs/Mail/report.doc", "the report, changed");
            // Their rows change too, so the published catalogue has something to commit.
            db()->Execute("update Object set Modified = #2024-06-01# where ObjectID in (1, 3)");
            prompt.answer(MsgResult::OK).answer(MsgResult::OK);
        }
        daotest::FlushLog log;
        // Held until the run does something else: a flush not waited for shows as unfinished.
        for (const char* folder : {"/Work", "/Mail"})
            log.holdFlushesIn(QFileInfo(at("pub")).canonicalFilePath() + folder);
        PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
        run.setItems({1, 3});
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        ASSERT_TRUE(run.takeFailures().isEmpty());
        for (const QString& copy : {at("pub/Work/Plan.doc"), at("pub/Mail/report.doc")}) {
            const QString file = QFileInfo(copy).canonicalFilePath();
            EXPECT_TRUE(
                archivetest::FlushedBeforeCommit(log.paths(), file, catalogue, log.renamedFrom(file)));
        }
    }
}

// A run stopped before its commit (killed, or its batch not kept) leaves copies named by no row. A
// rerun takes up without a question a file at a place that holds the document's very bytes, its
// layers undone, also at a free name beside another item's document; any other file there is
// asked about as before.
TEST_F(Publish, ARerunTakesUpTheCopiesAStoppedRunLeftWithoutAQuestion) {
    struct Case {
        const char* name;
        std::function<void()> leave;
        QString planAt;  // where the plan's row names its document
        int questions;
    };
    const auto killedOncePlaced = [&] {
        ReleaseConnection();
        const pid_t child = klvtest::ForkChild([&] {
            PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
            run.onStep = [&](PublishRunStep s) {
                if (s == PublishRunStep::Placed) ::kill(::getpid(), SIGKILL);
            };
            for (int id : {1, 3}) {
                run.publishDocument(id);
                run.publishRecord(id);
            }
            run.settle();
        });
        ASSERT_TRUE(klvtest::EndChild(child, -1));
        ASSERT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
        ASSERT_EQ(integrity(pub), "ok");
        ASSERT_EQ(published(), QStringList{});
    };
    // A file of the document's size and time whose bytes differ: only its bytes tell it apart.
    const auto sameSizeAndTime = [&](const QString& relative) {
        QByteArray other = contents[1];
        other[other.size() / 2] = other[other.size() / 2] ^ 1;
        writeFile(relative, other);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(at("docs/Work/Plan.doc")).constData(), &st), 0);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(at(relative)).constData(), times, 0), 0);
    };
    const Case cases[] = {
        {"killed once its copies were in place", killedOncePlaced, "Work/Plan.doc", 0},
        {"the same bytes, the document kept compressed",
         [&] {
             layer("docs/Work/Plan.doc", ".klc");
             writeFile("pub/Work/Plan.doc", contents[1]);
             writeFile("pub/Mail/report.doc", contents[3]);
         },
         "Work/Plan.doc", 0},
        {"the same bytes beside another item's document",
         [&] {
             letterAtThePlansPlace();
             writeFile("pub/Work/Plan (2).doc", contents[1]);
         },
         "Work/Plan (2).doc", 0},
        {"other bytes", [&] { writeFile("pub/Work/Plan.doc", contents[1].left(100) + "changed"); },
         "Work/Plan.doc", 1},
        {"other bytes, the same size and time", [&] { sameSizeAndTime("pub/Work/Plan.doc"); },
         "Work/Plan.doc", 1},
        {"other bytes of the same size and time beside another item's document",
         [&] {
             letterAtThePlansPlace();
             sameSizeAndTime("pub/Work/Plan (2).doc");
         },
         "Work/Plan (3).doc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseConnection();
        QDir(at("pub")).removeRecursively();
        mount("pub", DriveType::Removable, "CARRY");
        dbclass().createDB(pub);
        writeFile("docs/Work/Plan.doc", contents[1]);
        QFile::remove(at("docs/Work/Plan.doc.klc"));
        db()->Execute("update Object set Published = 'No', Status = 0");
        c.leave();
        prompt.clear();
        prompt.answer(MsgResult::OK);
        const auto inode = [&](const QString& relative) {
            struct stat st {};
            return ::stat(QFile::encodeName(at(relative)).constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t left = inode("pub/" + c.planAt);
        PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
        run.setItems({1, 3});
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        EXPECT_TRUE(run.takeFailures().isEmpty());
        EXPECT_EQ(prompt.questions().size(), c.questions) << prompt.messageTexts().join("|").toStdString();
        EXPECT_EQ(readFile("pub/" + c.planAt), contents[1]);
        EXPECT_EQ(readFile("pub/Mail/report.doc"), contents[3]);
        // A copy left at its place is taken up as it was: not copied again.
        if (c.questions == 0 && left != 0) {
            EXPECT_EQ(inode("pub/" + c.planAt), left);
        }
        const QStringList rows = published();
        EXPECT_TRUE(rows.contains("Cab\\|Plan.doc|Electronic Files|" + c.planAt + "|CARRY"))
            << rows.join("\n").toStdString();
        EXPECT_TRUE(rows.contains("Cab\\|report.doc|Electronic Files|Mail/report.doc|CARRY"))
            << rows.join("\n").toStdString();
        EXPECT_EQ(objectField(1, "Published"), "Yes");
        EXPECT_EQ(files("pub").filter(".klv-"), QStringList{});
    }
}

// A copy a stopped run left, which a rerun takes up, is on the medium before the commit that names
// it, as a copy made anew is; one that cannot be flushed there is not published, and its item
// says so.
TEST_F(Publish, ACopyTakenUpIsOnTheMediumBeforeItsRowAndOneThatCannotBeIsNotPublished) {
    const QString catalogue = QFileInfo(pub).canonicalFilePath();
    for (const bool flushFails : {false, true}) {
        SCOPED_TRACE(flushFails ? "its flush fails" : "its flush succeeds");
        ReleaseConnection();
        QDir(at("pub")).removeRecursively();
        mount("pub", DriveType::Removable, "CARRY");
        dbclass().createDB(pub);
        db()->Execute("update Object set Published = 'No', Status = 0");
        // Left by a run stopped before its commit: the plan's very bytes at its place.
        writeFile("pub/Work/Plan.doc", contents[1]);
        const QString left = QFileInfo(at("pub/Work/Plan.doc")).canonicalFilePath();
        daotest::FlushLog log;
        if (flushFails) log.failFlushesOf(left, EIO);
        prompt.clear();
        if (flushFails) prompt.answer(MsgResult::OK);
        PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
        run.setItems({1, 3});
        QList<std::pair<qint32, int>> ended;
        run.itemEnded = [&](int, const PublishOutcome& o) { ended.append({o.objectId, o.code}); };
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        const QStringList rows = published();
        if (flushFails) {
            EXPECT_EQ(rows.filter("Plan.doc"), QStringList{}) << rows.join("\n").toStdString();
            EXPECT_NE(objectField(1, "Published"), "Yes");
            // Each item told once: the plan failed (the report's copy may have gone with it).
            ASSERT_EQ(ended.size(), 2);
            EXPECT_EQ(ended[0], (std::pair<qint32, int>{1, CannotPublish}));
            EXPECT_EQ(ended[1].first, 3);
        } else {
            EXPECT_TRUE(rows.contains("Cab\\|Plan.doc|Electronic Files|Work/Plan.doc|CARRY"))
                << rows.join("\n").toStdString();
            EXPECT_TRUE(rows.contains("Cab\\|report.doc|Electronic Files|Mail/report.doc|CARRY"))
                << rows.join("\n").toStdString();
            EXPECT_TRUE(archivetest::FlushedBeforeCommit(log.paths(), left, catalogue));
            EXPECT_EQ(ended, (QList<std::pair<qint32, int>>{{1, Done}, {3, Done}}));
        }
    }
}

// Two items of one batch passed over to the same free name: the second finds the first's copy
// there once it is settled, and takes the next free name instead of asking to replace it.
TEST_F(Publish, TwoItemsPassedOverInOneBatchEachTakeAFreeNameOfTheirOwn) {
    // Another plan on the stick, below the same folders as the first one.
    addDocument(5, "Plan of the stick.doc", "usb/Work/Plan.doc", Text("another plan"));
    letterAtThePlansPlace();
    PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
    run.setItems({1, 5});
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    EXPECT_TRUE(run.takeFailures().isEmpty());
    EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.messageTexts().join("|").toStdString();
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), "the letter");
    EXPECT_EQ(readFile("pub/Work/Plan (2).doc"), contents[1]);
    EXPECT_EQ(readFile("pub/Work/Plan (3).doc"), contents[5]);
    EXPECT_EQ(run.takeNotes().size(), 2);
}

// The published file the user agreed to replace goes in one step with its last look: a save into it
// at the very moment the copy takes its place, exchanged or (where the file system refuses the
// exchange) moved aside, brings it back as saved, and the item is not published.
TEST_F(Publish, ASaveAtTheMomentTheCopyTakesThePlaceBringsTheFileBack) {
    ASSERT_EQ(publish(1), Done);
    for (const bool refused : {false, true}) {
        for (const bool saved : {false, true}) {
            SCOPED_TRACE(std::string(refused ? "flags refused" : "flags taken") + (saved ? ", saved" : ""));
            writeFile("pub/Work/Plan.doc", "their copy");
            prompt.clear();
            prompt.answer(MsgResult::OK);
            fso::ScopedActHooks hooks({refused, [&](const QString& movedOut) {
                                           if (!saved) return;
                                           QFile f(movedOut);
                                           ASSERT_TRUE(f.open(QIODevice::Append));
                                           f.write(" and a save");
                                       }});
            QList<std::pair<qint32, int>> failures;
            QString cause;
            {
                PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
                ASSERT_EQ(run.publishDocument(1), Done);
                ASSERT_EQ(run.publishRecord(1), Done);
                run.settle();
                failures = run.takeFailures();
                cause = run.causeOf(1);
            }
            EXPECT_EQ(readFile("pub/Work/Plan.doc"),
                      saved ? QByteArray("their copy and a save") : contents[1]);
            using Failures = QList<std::pair<qint32, int>>;
            EXPECT_EQ(failures, saved ? Failures({{1, CannotPublish}}) : Failures());
            EXPECT_EQ(cause,
                      saved ? at("pub/Work/Plan.doc") + " changed after you were asked; it was left as it is."
                            : QString());
            EXPECT_EQ(files("pub/Work"), QStringList{"Plan.doc"});
        }
    }
}

// The published file the user agreed to replace is replaced only while it is still the one asked
// about: one saved there after the question stays, the item is not published, and that is why.
TEST_F(Publish, AFileSavedAtThePlaceAfterTheQuestionIsLeftAsItIs) {
    ASSERT_EQ(publish(1), Done);
    const QStringList before = published();
    writeFile("pub/Work/Plan.doc", "their copy");
    prompt.clear();
    prompt.answer(MsgResult::OK);
    QList<std::pair<qint32, int>> failures;
    QString cause;
    {
        PublishRun run(pub, DatabaseConnectText(), "CARRY", "Box");
        ASSERT_EQ(run.publishDocument(1), Done);
        ASSERT_EQ(prompt.questions().size(), 1);
        writeFile("pub/Work/Plan.doc", "saved anew");
        ASSERT_EQ(run.publishRecord(1), Done);
        run.settle();
        failures = run.takeFailures();
        cause = run.causeOf(1);
    }
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), "saved anew");
    EXPECT_EQ(failures, (QList<std::pair<qint32, int>>{{1, CannotPublish}}));
    EXPECT_EQ(cause, at("pub/Work/Plan.doc") + " changed after you were asked; it was left as it is.");
    EXPECT_EQ(published(), before);
    EXPECT_EQ(files("pub/Work"), QStringList{"Plan.doc"});
}
