// Whether a stored file is still used: the rows that name it under the forms a catalogue
// writes, versions whose copy is that file however their row spells the place, and the
// resolver a deletion trusts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "platform/fso/Fso.h"
#include "support/BlockedRead.h"
#include "support/DiskCalls.h"
#include "support/StalledShare.h"
#include "tests/app/storage/MediaDbSupport.h"

using namespace klv;

namespace {

class StoredFileUseTest : public mediatest::MediaDbTest {
protected:
    void addVersion(int id, const QString& version, const QString& destination, const QString& uniqueName,
                    const QString& source = "s") {
        addRow("Migration", {{"ObjectID", id},
                             {"Type", "A"},
                             {"Version", version},
                             {"Source", source},
                             {"Destination", destination},
                             {"UniqueName", uniqueName}});
    }
    static void addObjectTo(const dao::DatabasePtr& catalogue, int id, const QString& filePath) {
        dao::RecordsetPtr rs = catalogue->OpenRecordset("Object");
        rs->AddNew();
        rs->SetField("ObjectID", id);
        rs->SetField("masterID", id);
        rs->SetField("ObjectName", "doc");
        rs->SetField("ObjectType", "Electronic Files");
        rs->SetField("ObjectContainer", "Cab\\");
        rs->SetField("FilePath", filePath);
        rs->Update();
    }
    bool used(const QString& relative, const QSet<qint32>& ignored = {}) {
        return IsStoredFileStillUsed(db(), dbPath, at(relative), ignored);
    }
};

TEST_F(StoredFileUseTest, ARowNamesTheFileUnderEveryFormTheCatalogueWrites) {
    mount("stick", DriveType::Removable, "STICK");
    writeFile("stick/docs/a.doc", "a");
    writeFile("local/b.doc", "b");
    // On the catalogue's own medium documents are kept relative to it.
    const QString onStick = at("stick/cat.klv");
    ASSERT_TRUE(QFile::copy(dbPath, onStick));
    struct Case {
        const char* what;
        QString dbPath;
        QString filePath;  // as the row holds it
        QString asked;     // the usable path asked about
        bool used;
    };
    const Case cases[] = {
        {"this computer's form", dbPath, stored("local/b.doc"), "local/b.doc", true},
        {"the plain form", dbPath, at("local/b.doc"), "local/b.doc", true},
        {"relative to the catalogue's folder", onStick, "docs/a.doc", "stick/docs/a.doc", true},
        {"asked by a layered name", dbPath, stored("local/b.doc"), "local/b.doc.klc", true},
        {"a file not there, by its text alone", dbPath, stored("local/gone.doc"), "local/gone.doc", true},
        {"a file not there, relative", onStick, "docs/gone.doc", "stick/docs/gone.doc", true},
        {"another file", dbPath, stored("local/b.doc"), "local/c.doc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbstate().CurrentDbPath = c.dbPath;
        const dao::DatabasePtr catalogue = OpenKlvDatabase(c.dbPath);
        catalogue->Execute("DELETE FROM Object");
        catalogue->Execute("DELETE FROM Migration");
        addObjectTo(catalogue, 7, c.filePath);
        EXPECT_EQ(IsStoredFileStillUsed(catalogue, c.dbPath, at(c.asked)), c.used);
        EXPECT_FALSE(IsStoredFileStillUsed(catalogue, c.dbPath, at(c.asked), {7}))
            << "its own row is ignored";
        // Read ahead with other places, the answer is the one asked alone.
        StoredFileUse ahead(catalogue, c.dbPath);
        ahead.lookAhead({at("local/other.doc"), at(c.asked), at("stick/docs/other.doc")});
        const std::optional<StoredFileUser> user = ahead.userOf(at(c.asked));
        EXPECT_EQ(user.has_value(), c.used);
        EXPECT_EQ(user ? user->objectId : 7, 7);
        EXPECT_FALSE(ahead.userOf(at(c.asked), {7})) << "its own row is ignored";
    }
}

TEST_F(StoredFileUseTest, AVersionNamesItsCopyNotItsFolder) {
    writeFile("docs/a.doc", "a");
    ASSERT_TRUE(QFile::link(at("docs"), at("linked")));
    struct Case {
        const char* what;
        QString destination, uniqueName, source;
        bool used;
    };
    const Case cases[] = {
        {"by its unique name", stored("docs"), "a.doc", "s", true},
        {"by its source's file name", stored("docs") + "/", "", "C:\\old\\a.doc", true},
        {"kept compressed", stored("docs"), "a.doc.klc", "s", true},
        {"through a linked folder", at("linked"), "a.doc", "s", true},
        {"a destination that is the file itself", stored("docs/a.doc"), "", "s", false},
        {"a copy elsewhere", stored("other"), "a.doc", "s", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db()->Execute("DELETE FROM Migration");
        addVersion(3, "1", c.destination, c.uniqueName, c.source);
        EXPECT_EQ(used("docs/a.doc"), c.used);
    }
}

// A row whose text reaches the file another way names it too: as a place for a copy, any row
// that reaches the same file; as a name to delete, only one that reaches that very name, since
// another name of the file (a hard link) keeps its content when this one goes.
// Looked at ahead, a place where no file lies is answered from that look: a version's copy named
// there by its text, in any letter case, keeps it; a file that turned up there since is looked at
// afresh when the place is asked about again.
TEST_F(StoredFileUseTest, APlaceLookedAtAheadWithoutAFileIsNamedByAVersionsCopy) {
    QDir().mkpath(at("docs"));
    addVersion(3, "1", at("docs"), "Kept.doc");
    writeFile("docs/Mail/alt.doc", "the letter");
    addObjectTo(db(), 7, at("docs/Mail/alt.doc"));
    struct Case {
        const char* what;
        QString asked;
        qint32 user;  // 0: none
    };
    const Case cases[] = {
        {"a version's copy not there", at("docs/Kept.doc"), 3},
        {"in another letter case", at("docs/kept.doc"), 3},
        {"named by none", at("docs/other.doc"), 0},
        {"a file named by a row", at("docs/Mail/alt.doc"), 7},
    };
    QStringList places;
    for (const Case& c : cases) places << c.asked;
    StoredFileUse ahead(db(), dbPath);
    ahead.lookAhead(places);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ahead.userOf(c.asked).value_or(StoredFileUser{}).objectId, c.user);
        EXPECT_EQ(StoredFileUse(db(), dbPath).userOf(c.asked).value_or(StoredFileUser{}).objectId, c.user);
    }
    // Another name of the letter, made after the look: asked again, the file there counts.
    ASSERT_EQ(::link(QFile::encodeName(at("docs/Mail/alt.doc")).constData(),
                     QFile::encodeName(at("docs/other.doc")).constData()),
              0);
    EXPECT_EQ(ahead.userOf(at("docs/other.doc")).value_or(StoredFileUser{}).objectId, 7);
}

TEST_F(StoredFileUseTest, ARowReachingTheFileAnotherWayNamesIt) {
    writeFile("docs/Mail/alt.doc", "the letter");
    ASSERT_TRUE(QFile::link(at("docs"), at("docslink")));
    QDir().mkpath(at("kept"));
    ASSERT_EQ(::link(QFile::encodeName(at("docs/Mail/alt.doc")).constData(),
                     QFile::encodeName(at("kept/letter.doc")).constData()),
              0);
    writeFile("elsewhere/alt.doc", "another file of that name");
    struct Case {
        const char* what;
        QString named;  // the file the row names
        bool place, name;
    };
    const Case cases[] = {
        {"through a symlinked folder", at("docslink/Mail/alt.doc"), true, true},
        {"by another name of the file", at("kept/letter.doc"), true, false},
        {"another file of the same name", at("elsewhere/alt.doc"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db()->Execute("DELETE FROM Object");
        addObjectTo(db(), 7, c.named);
        StoredFileUse use(db(), dbPath);
        const std::optional<StoredFileUser> user = use.userOf(at("docs/Mail/alt.doc"));
        EXPECT_EQ(user.has_value(), c.place);
        EXPECT_EQ(user ? user->objectId : 7, 7);
        EXPECT_FALSE(use.userOf(at("docs/Mail/alt.doc"), {7})) << "its own row is ignored";
        EXPECT_EQ(use.stillUsed(at("docs/Mail/alt.doc")), c.name);
        EXPECT_EQ(StoredFileUse(db(), dbPath).stillUsedEach({at("docs/Mail/alt.doc")}), QList<bool>{c.name});
    }
}

// A command removing many files asks once for them all; each answer is the one asked alone.
TEST_F(StoredFileUseTest, ManyFilesAskedAtOnceGetTheAnswersEachGetsAlone) {
    writeFile("local/b.doc", "b");
    writeFile("local/c.doc", "c");
    writeFile("docs/a.doc", "a");
    writeFile("local/d.doc", "d");
    addObjectTo(db(), 7, stored("local/b.doc"));
    addObjectTo(db(), 8, at("local/c.doc"));
    addVersion(3, "1", stored("docs"), "a.doc");
    struct Case {
        const char* what;
        QString asked;
        bool used;
    };
    const QList<Case> cases = {
        {"named by a row", at("local/b.doc"), true},
        {"by a layered name", at("local/b.doc.klc"), true},
        {"named in plain form", at("local/c.doc"), true},
        {"a version's copy", at("docs/a.doc"), true},
        {"named by none", at("local/d.doc"), false},
        {"named by none, not there", at("local/e.doc"), false},
        {"nothing", QString(), false},
        {"asked twice", at("local/b.doc"), true},
    };
    QStringList asked;
    for (const Case& c : cases) asked << c.asked;
    const QList<bool> answers = StoredFileUse(db(), dbPath).stillUsedEach(asked);
    ASSERT_EQ(answers.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(answers[i], cases[i].used);
        EXPECT_EQ(answers[i], IsStoredFileStillUsed(db(), dbPath, cases[i].asked));
    }
    EXPECT_TRUE(StoredFileUse(db(), dbPath).stillUsedEach({}).isEmpty());
}

TEST_F(StoredFileUseTest, ADeletionFollowsOnlyWhatResolvesWithoutClimbing) {
    writeFile("docs/a.doc", "a");
    // A share's path comes back cleaned under its mount, so only the stored text shows the climb.
    fake.addShare(at("z"), "smb", "SERVER", "Share");
    writeFile("z/a.doc", "z");
    const QString host = "file://" + volumes::HostName();
    struct Case {
        QString stored;
        QString resolved;
    };
    const Case cases[] = {
        {stored("docs/a.doc"), at("docs/a.doc")},
        {at("docs/a.doc"), at("docs/a.doc")},
        {at("docs/../docs/a.doc"), QString()},
        {host + at("docs/../docs/a.doc"), QString()},
        {"docs/a.doc", at("docs/a.doc")},
        {"docs/../docs/a.doc", QString()},
        {"docs\\..\\docs\\a.doc", QString()},
        {"gone/a.doc", QString()},
        {"smb://SERVER/Share/a.doc", at("z/a.doc")},
        {"smb://SERVER/Share/Docs/../a.doc", QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(ResolveStoredFileToDelete(dbPath, c.stored), c.resolved);
    }
}

TEST_F(StoredFileUseTest, TheOpenCatalogueItsWorkingCopyAndJournalsAreNeverDeleted) {
    const QString working = at("tmp/working.klv");
    writeFile("tmp/working.klv", "w");
    dbstate().WorkingDbPath = working;
    // Looked at before the link and the journal are made: what is made since counts all the same.
    const CatalogueFiles early;
    ASSERT_TRUE(QFile::link(dbPath, at("link.klv")));
    writeFile("cat.klv-wal", "j");
    ASSERT_EQ(
        ::link(QFile::encodeName(dbPath + "-wal").constData(), QFile::encodeName(at("wal.doc")).constData()),
        0);
    writeFile("other.klv", "o");
    // Journals made since, reached by a link to one and through a linked folder.
    ASSERT_TRUE(QFile::link(dbPath + "-wal", at("wal-link.doc")));
    writeFile("cat.klv-shm", "s");
    ASSERT_TRUE(QFile::link(at("."), at("alias")));
    struct Case {
        QString path;
        bool catalogue;
    };
    const Case cases[] = {
        {dbPath, true},
        {at("link.klv"), true},
        {at("./cat.klv"), true},
        {dbPath + "-journal", true},
        {dbPath + "-wal", true},
        {working, true},
        {working + "-shm", true},
        {at("other.klv"), false},
        {at("wal.doc"), true},
        {at("wal-link.doc"), true},
        {at("alias/cat.klv-wal"), true},
        {at("alias/cat.klv-shm"), true},
        {at("alias/other.klv"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCatalogueFile(c.path), c.catalogue) << c.path.toStdString();
        EXPECT_EQ(early.contains(c.path), c.catalogue) << c.path.toStdString();
    }
    for (const QString& p : {dbPath, at("link.klv"), dbPath + "-wal", working}) {
        EXPECT_THROW(DeleteStoredFile(p, true), FsoError) << p.toStdString();
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
    }
    DeleteStoredFile(at("other.klv"), true);
    EXPECT_FALSE(QFile::exists(at("other.klv")));
}

}  // namespace

// Asked on the window's thread, the look-ups by what a file is (its identity, a row's place, a
// version's copy) are made through the door: none on the window's thread.
TEST_F(StoredFileUseTest, TheLookUpsByIdentityAreMadeOffTheWindowsThread) {
    writeFile("docs/Mail/alt.doc", "the letter");
    writeFile("docs/Kept/v.doc", "a version's copy");
    ASSERT_TRUE(QFile::link(at("docs"), at("docslink")));
    addObjectTo(db(), 7, at("docslink/Mail/alt.doc"));
    addVersion(3, "1", at("docslink/Kept"), "v.doc");
    klvtest::DiskCalls disk(at("docs"));
    StoredFileUse use(db(), dbPath);
    EXPECT_EQ(use.userOf(at("docs/Mail/alt.doc")).value_or(StoredFileUser{}).objectId, 7);
    EXPECT_TRUE(use.stillUsed(at("docs/Kept/v.doc")));
    EXPECT_EQ(StoredFileUse(db(), dbPath).stillUsedEach({at("docs/Mail/alt.doc"), at("docs/Kept/v.doc")}),
              QList<bool>({true, true}));
    // Places looked at ahead, a file there or none.
    StoredFileUse ahead(db(), dbPath);
    ahead.lookAhead({at("docs/Mail/alt.doc"), at("docs/Mail/none.doc"), at("docs/Kept/v.doc")});
    EXPECT_EQ(ahead.userOf(at("docs/Mail/alt.doc")).value_or(StoredFileUser{}).objectId, 7);
    EXPECT_FALSE(ahead.userOf(at("docs/Mail/none.doc")));
    EXPECT_FALSE(disk.calls().isEmpty()) << "the files were looked at";
    for (const klvtest::DiskCalls::Call& c : disk.onWindowThread())
        ADD_FAILURE() << "on the window's thread: " << c.op.toStdString() << " " << c.path.toStdString();
}

// On a share that stops answering the look-up ends at Cancel with the one message, whether the
// file asked about or a row's place stalls; once the share answers, the next look-up by the same
// StoredFileUse finds the row again.
TEST_F(StoredFileUseTest, ALookUpOnAShareThatStopsAnsweringEndsAtCancelAndTheNextOneAnswers) {
    writeFile("docs/Mail/alt.doc", "the letter");
    ASSERT_TRUE(QFile::link(at("docs"), at("docslink")));
    addObjectTo(db(), 7, at("docslink/Mail/alt.doc"));
    StoredFileUse use(db(), dbPath);
    for (const QString stalled : {"docs", "docslink"})
        for (const bool each : {false, true}) {
            SCOPED_TRACE((stalled + (each ? ", many at once" : ", one")).toStdString());
            prompt.clear();
            klvtest::StalledShare share(at(stalled), prompt);
            const QString message = share.messageOf([&] {
                if (each)
                    use.stillUsedEach({at("docs/Mail/alt.doc")});
                else
                    use.userOf(at("docs/Mail/alt.doc"));
            });
            share.expectEndedAtOnceWithTheWindowServed();
            EXPECT_EQ(message, at("docs/Mail/alt.doc") + ": the disk did not answer");
            share.disk.answer();
            ASSERT_TRUE(klvtest::ReadsReturned());
            EXPECT_EQ(use.userOf(at("docs/Mail/alt.doc")).value_or(StoredFileUser{}).objectId, 7);
            EXPECT_EQ(use.stillUsedEach({at("docs/Mail/alt.doc")}), QList<bool>{true});
        }
    // The places of a batch looked at ahead, the share stalling at the second.
    prompt.clear();
    klvtest::StalledShare share(at("docs"), prompt);
    StoredFileUse ahead(db(), dbPath);
    const QString message = share.messageOf([&] {
        ahead.lookAhead({at("elsewhere/a.doc"), at("docs/Mail/alt.doc")});
    });
    share.expectEndedAtOnceWithTheWindowServed();
    EXPECT_EQ(message, at("docs/Mail/alt.doc") + ": the disk did not answer");
    share.disk.answer();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(ahead.userOf(at("docs/Mail/alt.doc")).value_or(StoredFileUser{}).objectId, 7);
}
