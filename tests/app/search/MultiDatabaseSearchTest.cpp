// The advanced search over several catalogues: added catalogues read on connections of their
// own while the user's stays current, files that cannot be searched named and left untouched,
// rows of equal IDs and equal file names kept apart, one search at a time, and media lists.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "app/common/CurrentDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/search/MultiDatabaseSearch.h"
#include "app/search/SearchText.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/prompt/Prompt.h"
#include "support/DbFixture.h"
#include "support/ForkChild.h"

using namespace klv;

namespace {

struct FileState {
    QByteArray digest;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

class MultiDatabaseSearch : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        mine = makeDatabase(QStringLiteral("home.klv"));
        QDir(dir.path()).mkdir(QStringLiteral("shelf"));
        // The same file name in another folder, holding the same ObjectID.
        twin = makeDatabase(QStringLiteral("shelf/home.klv"));
        locked = makeDatabase(QStringLiteral("locked.klv"));
        old = makeRawDb(QStringLiteral("old.klv"), {schema::ObjectTable(), schema::MigrationTable()});
        foreign = path(QStringLiteral("foreign.sqlite"));
        sqlite3* h = nullptr;
        sqlite3_open(foreign.toUtf8().constData(), &h);
        sqlite3_exec(h, "CREATE TABLE Object (ObjectID INTEGER, ObjectName TEXT); CREATE TABLE Migration (x)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(h);

        fillWith(mine, "bill of home", "Label A", "Vol1");
        fillWith(twin, "bill of twin", "Label B", "Vol2");
        fillWith(locked, "bill of locked", "Label C", "Vol3");
        QFile(locked).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        attributes.setAttributes(locked, attr::ReadOnly);
        makeCurrent(mine);
    }

    void fillWith(const QString& file, const char* name, const char* label, const char* vol) {
        dao::DatabasePtr db = rawOpen(file);
        addObject(db, 1, "C", QVariant(), "Cabinet");
        addObject(db, 7, name, "C\\", "Electronic Files",
                  {{"Type", ".pdf"}, {"FilePath", "x.pdf"}, {"Label", label}, {"VolName", vol}});
        // A reference whose own name matches: its master is listed.
        addObject(db, 8, "bill copy", "C\\", "Memo", {{"MasterID", 9}, {"Type", "Notes"}});
        addObject(db, 9, "memo", "C\\", "Memo", {{"Type", "Notes"}, {"Description", "plain"}});
        db->Close();
    }

    static FileState stateOf(const QString& file) {
        return {klvtest::FileDigest(file), QFileInfo(file).lastModified()};
    }

    static AdvancedCriteria bills() {
        AdvancedCriteria c;
        c.name = NameCriterion{"bill*", "All"};
        return c;
    }

    QString mine, twin, locked, old, foreign;
};

TEST_F(MultiDatabaseSearch, SearchesEveryCatalogueAndWritesNoneOfThem) {
    const QString missing = path(QStringLiteral("gone.klv"));
    const QList<QString> sides{twin, locked, old, foreign};
    QList<FileState> before;
    for (const QString& f : sides) before << stateOf(f);

    SearchDbList list;
    prompt.answer(MsgResult::OK).answer(MsgResult::OK).answer(MsgResult::OK);
    EXPECT_EQ(list.add(twin), AddOutcome::Added);
    EXPECT_EQ(list.add(locked), AddOutcome::Added);
    for (const QString& f : {old, foreign, missing})
        EXPECT_EQ(list.add(f), AddOutcome::Refused) << f.toStdString();
    const QStringList messages = prompt.messageTexts();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0],
              old +
                  "\r\nThe database must be upgraded before it can be searched: open it once with "
                  "Open Database.");
    EXPECT_EQ(messages[1], foreign + "\r\nThe file is not a document database.");
    EXPECT_EQ(messages[2], missing + "\r\nThe file does not exist.");
    EXPECT_EQ(list.addedPaths(), (QStringList{twin, locked}));
    // Already listed (in other letter case), the current database, nothing chosen: not added.
    EXPECT_EQ(list.add(twin.toUpper()), AddOutcome::Skipped);
    EXPECT_EQ(list.add(mine), AddOutcome::Skipped);
    EXPECT_EQ(list.add(QString()), AddOutcome::Skipped);

    QList<AdvancedResultRow> rows;
    int yields = 0;
    const SearchRunOutcome outcome = RunAdvancedSearch(
        list, bills(), [&](const QList<AdvancedResultRow>& batch) { rows += batch; },
        [&] {
            ++yields;
            // What runs in a pause sees the user's database, and no second search starts.
            EXPECT_EQ(dbstate().CurrentDbPath, mine);
            EXPECT_EQ(RunAdvancedSearch(list, bills(), {}, {}), SearchRunOutcome::Refused);
            EXPECT_TRUE(AdvancedSearchRunning());
        },
        1);
    EXPECT_EQ(outcome, SearchRunOutcome::Done);
    EXPECT_FALSE(AdvancedSearchRunning());
    EXPECT_GE(yields, 6);

    // The last added first, the user's own last; equal IDs and equal file names apart.
    QStringList keys;
    for (const AdvancedResultRow& r : rows) keys << r.key();
    EXPECT_EQ(keys, (QStringList{locked + ":7", locked + ":9", twin + ":7", twin + ":9", mine + ":7",
                                 mine + ":9"}));
    EXPECT_EQ(rows[0].name, "bill of locked");
    EXPECT_FALSE(rows[0].ofCurrent);
    EXPECT_TRUE(rows[4].ofCurrent);
    EXPECT_EQ(dbstate().CurrentDbPath, mine);

    const QStringList labels = SearchMediaValues(list, MediaList::Labels);
    EXPECT_EQ(labels, (QStringList{"Label C", "Label B", "Label A"}));
    EXPECT_EQ(SearchMediaValues(list, MediaList::VolumeNames), (QStringList{"Vol3", "Vol2", "Vol1"}));
    EXPECT_EQ(dbstate().CurrentDbPath, mine);

    list.clear();
    ResetDbState();
    for (qsizetype i = 0; i < sides.size(); ++i)
        EXPECT_EQ(stateOf(sides[i]), before[i]) << sides[i].toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// However the file may be written, an added catalogue is only read: a write through its
// connection fails, and its bytes and its time stay.
TEST_F(MultiDatabaseSearch, AnAddedCatalogueIsOpenedReadOnly) {
    ASSERT_TRUE(QFileInfo(twin).isWritable());
    const FileState before = stateOf(twin);
    SearchDbList list;
    ASSERT_EQ(list.add(twin), AddOutcome::Added);
    const dao::DatabasePtr db = list.added().first().db;
    for (const char* write : {"UPDATE Object SET ObjectName = 'changed' WHERE ObjectID = 7",
                              "DELETE FROM Object", "CREATE TABLE Extra (x INTEGER)"})
        EXPECT_THROW(db->Execute(QLatin1String(write)), dao::DaoError) << write;
    list.clear();
    EXPECT_EQ(stateOf(twin), before);
}

TEST_F(MultiDatabaseSearch, TheOpenCatalogueOrOneListedUnderAnotherNameIsNotAddedAgain) {
    SearchDbList list;
    ASSERT_EQ(list.add(twin), AddOutcome::Added);
    const struct {
        const char* name;
        QString target;
        bool symbolic;
    } links[] = {
        {"mine-symbolic.klv", mine, true},
        {"mine-hard.klv", mine, false},
        {"twin-symbolic.klv", twin, true},
        {"twin-hard.klv", twin, false},
    };
    for (const auto& k : links) {
        const QString link = path(QLatin1String(k.name));
        ASSERT_TRUE(k.symbolic ? QFile::link(k.target, link)
                               : ::link(QFile::encodeName(k.target), QFile::encodeName(link)) == 0)
            << k.name;
        EXPECT_EQ(list.add(link), AddOutcome::Skipped) << k.name;
    }
    expectMessages({});
    EXPECT_EQ(list.addedPaths(), QStringList{twin});

    // Searched once each: every item listed once.
    QList<AdvancedResultRow> rows;
    EXPECT_EQ(RunAdvancedSearch(list, bills(), [&](const auto& batch) { rows += batch; }, {}),
              SearchRunOutcome::Done);
    EXPECT_EQ(rows.size(), 4);
    list.clear();
}

// A catalogue another program keeps in WAL mode: the engine makes "-wal" and "-shm" files beside
// it even to read it. Those the search made go when it is done; those of others stay.
class WalCatalogue : public MultiDatabaseSearch {
protected:
    void SetUp() override {
        MultiDatabaseSearch::SetUp();
        wal = makeDatabase(QStringLiteral("wal.klv"));
        fillWith(wal, "bill of wal", "Label W", "VolW");
        exec(wal, "PRAGMA journal_mode=WAL");
        makeCurrent(mine);
        ASSERT_EQ(companions(), QStringList{});
    }
    // Runs sql on a connection of its own, closed at once (the last one out removes its files).
    static void exec(const QString& file, const char* sql) {
        sqlite3* h = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &h);
        sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    QStringList companions() const {
        QStringList there;
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            if (QFileInfo::exists(wal + QLatin1String(suffix))) there << QLatin1String(suffix);
        return there;
    }
    // Another program, started before the search opens the catalogue (an engine's open files do
    // not survive a fork): when told, it opens the catalogue and runs sql, says so, and ends when
    // told again, closing its connection or dropping it as a crash does.
    pid_t otherProgram(const char* sql, bool crash) {
        if (::pipe(ready) != 0 || ::pipe(go) != 0) return -1;
        return klvtest::ForkChild([&] {
            char c = 0;
            (void)!::read(go[0], &c, 1);
            sqlite3* h = nullptr;
            sqlite3_open(QFile::encodeName(wal).constData(), &h);
            sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
            (void)!::write(ready[1], &c, 1);
            (void)!::read(go[0], &c, 1);
            if (crash) ::_exit(0);
            sqlite3_close(h);
        });
    }
    void tell(pid_t child) {
        char c = 'g';
        (void)!::write(go[1], &c, 1);
        (void)!::read(ready[0], &c, 1);
        (void)child;
    }
    void letEnd(pid_t child) {
        char c = 'g';
        (void)!::write(go[1], &c, 1);
        klvtest::EndChild(child);
        for (int* p : {ready, go}) {
            ::close(p[0]);
            ::close(p[1]);
        }
    }

    QString wal;
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};
};

TEST_F(WalCatalogue, SearchedAndClosedItLeavesTheFolderAsItWas) {
    const FileState before = stateOf(wal);
    {
        SearchDbList list;
        ASSERT_EQ(list.add(wal), AddOutcome::Added);
        QList<AdvancedResultRow> rows;
        EXPECT_EQ(RunAdvancedSearch(list, bills(), [&](const auto& batch) { rows += batch; }, {}),
                  SearchRunOutcome::Done);
        EXPECT_EQ(rows.size(), 4);
        EXPECT_EQ(rows.first().name, "bill of wal");
        EXPECT_EQ(SearchMediaValues(list, MediaList::Labels), (QStringList{"Label W", "Label A"}));
        list.clear();
        EXPECT_EQ(companions(), QStringList{});
        // The list going away closes what is still in it the same way.
        ASSERT_EQ(list.add(wal), AddOutcome::Added);
    }
    EXPECT_EQ(companions(), QStringList{});
    EXPECT_EQ(stateOf(wal), before);

    // Refused after it was opened: a catalogue that must be upgraded first.
    exec(wal, "DROP TABLE ScanDirs");
    SearchDbList list;
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(list.add(wal), AddOutcome::Refused);
    EXPECT_EQ(companions(), QStringList{});
}

TEST_F(WalCatalogue, FilesOfAConnectionThatCameMeanwhileStayAndSoDoItsCommits) {
    // Still open elsewhere: its files are that program's.
    const pid_t reader = otherProgram("SELECT count(*) FROM Object", false);
    ASSERT_GT(reader, 0);
    SearchDbList list;
    ASSERT_EQ(list.add(wal), AddOutcome::Added);
    tell(reader);
    list.clear();
    EXPECT_EQ(companions(), (QStringList{"-wal", "-shm"}));
    letEnd(reader);
    EXPECT_EQ(companions(), QStringList{});

    // A program that committed and then died: its commit lives only in the "-wal", which stays.
    const pid_t writer = otherProgram(
        "PRAGMA wal_autocheckpoint=0; CREATE TABLE Later (x); INSERT INTO Later VALUES ('written meanwhile')",
        true);
    ASSERT_GT(writer, 0);
    ASSERT_EQ(list.add(wal), AddOutcome::Added);
    tell(writer);
    letEnd(writer);
    list.clear();
    EXPECT_TRUE(companions().contains("-wal"));
    EXPECT_GT(QFileInfo(wal + "-wal").size(), 0);
    const dao::DatabasePtr db = rawOpen(wal, true);
    EXPECT_EQ(column(db->OpenRecordset("SELECT x FROM Later"), "x"), QStringList{"written meanwhile"});
}

TEST_F(MultiDatabaseSearch, OtherVersionRefusedAndGivenUpLoginNotAdded) {
    const QString other = makeDatabase(QStringLiteral("other.klv"));
    rawOpen(other)->Execute(
        QStringLiteral("UPDATE Custom SET ParamValue = '2.0' WHERE ParamName = 'VersionNo'"));
    const QString guarded =
        makeDatabase(QStringLiteral("guarded.klv"), {{QStringLiteral("ann"), QStringLiteral("x")}});
    makeCurrent(mine);
    host.logins = {LoginEntry{QString(), QString(), true}};

    SearchDbList list;
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(list.add(other), AddOutcome::Refused);
    EXPECT_EQ(prompt.messageTexts(), QStringList{other + "\r\nInvalid Database Version."});
    EXPECT_EQ(list.add(guarded), AddOutcome::Skipped);
    EXPECT_TRUE(host.events.contains("LoginWindow:Login:- guarded.klv"));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(dbstate().CurrentDbPath, mine);
}

// Taken or refused as connecting would take the file, without the writes connecting makes.
TEST_F(MultiDatabaseSearch, OlderFilesAreTakenAsConnectingTakesThemOrRefused) {
    const QString upgrade = QStringLiteral(
        "\r\nThe database must be upgraded before it can be searched: open it once with Open Database.");
    const struct {
        const char* file;
        bool custom;
        const char* version;  // the version row's value; nothing: no row
        bool scanDirs;
        QString refusal;  // empty: added
    } cases[] = {
        {"no-version-row.klv", true, nullptr, true, {}},
        {"current.klv", true, "1.0", true, {}},
        {"no-custom.klv", false, nullptr, true, upgrade},
        {"no-scandirs.klv", true, "1.0", false, upgrade},
        {"newer.klv", true, "2.0", true, QStringLiteral("\r\nInvalid Database Version.")},
    };
    for (const auto& k : cases) {
        QList<dao::TableDef> tables{schema::ObjectTable(), schema::MigrationTable()};
        if (k.custom) tables << schema::CustomTable();
        if (k.scanDirs) tables << schema::ScanDirsTable();
        const QString file = makeRawDb(QLatin1String(k.file), tables);
        if (k.version) {
            dao::DatabasePtr db = rawOpen(file);
            addRow(db, "Custom", {{"ParamName", "VersionNo"}, {"ParamValue", k.version}});
            db->Close();
        }
        const FileState before = stateOf(file);
        SearchDbList list;
        if (!k.refusal.isEmpty()) prompt.answer(MsgResult::OK);
        const AddOutcome outcome = list.add(file);
        const QStringList messages = prompt.messageTexts();
        prompt.clear();
        if (!k.refusal.isEmpty()) {
            EXPECT_EQ(outcome, AddOutcome::Refused) << k.file;
            EXPECT_EQ(messages, QStringList{file + k.refusal}) << k.file;
        } else {
            EXPECT_EQ(outcome, AddOutcome::Added) << k.file;
            EXPECT_TRUE(messages.isEmpty()) << k.file;
        }
        list.clear();
        EXPECT_EQ(stateOf(file), before) << k.file;
    }
}

TEST_F(MultiDatabaseSearch, HalfASurrogatePairInAnyTextIsRefusedNeverMatchedAsAWildcard) {
    const QString half = QString(QChar(0xD83D));
    const std::function<void(AdvancedCriteria&)> sets[] = {
        [&](AdvancedCriteria& c) {
            c.name = NameCriterion{"bill" + half, "All"};
        },
        [&](AdvancedCriteria& c) {
            c.name = NameCriterion{"", half};
        },
        [&](AdvancedCriteria& c) { c.keywords = "tax " + half; },
        [&](AdvancedCriteria& c) { c.description = half; },
        [&](AdvancedCriteria& c) { c.label = half; },
        [&](AdvancedCriteria& c) { c.volName = QChar(0xDE00); },
    };
    SearchDbList list;
    for (const auto& set : sets) {
        AdvancedCriteria c;
        set(c);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        int rows = 0;
        EXPECT_EQ(RunAdvancedSearch(list, c, [&](const auto& batch) { rows += batch.size(); }, {}),
                  SearchRunOutcome::InvalidText);
        expectMessages({QString::fromLatin1(kUnsearchableText)});
        EXPECT_EQ(rows, 0);
    }
}

// The Status column shows a file's letters and a memo's state, as the other lists do.
TEST(AdvancedResultRows, StatusIsAFilesLettersAndAMemosState) {
    const auto record = [](const char* objectType, const char* type, const char* filePath, int status,
                           const char* published) {
        ObjectRecord r;
        r.ObjectID = r.masterID = 5;
        r.ObjectType = QLatin1String(objectType);
        r.Type = QLatin1String(type);
        r.FilePath = QLatin1String(filePath);
        r.Status = status;
        r.Published = QLatin1String(published);
        return r;
    };
    const struct {
        ObjectRecord record;
        const char* status;
    } cases[] = {
        {record("Electronic Files", ".pdf", "x.pdf", 4, "Yes"), "AP"},
        {record("Memo", "ToDo", "Completed", 0, ""), "Completed"},
        {record("Memo", "Reminder", "Pending", 0, ""), "Pending"},
        {record("Memo", "Notes", "", 0, ""), ""},
        {record("Internet Links", "Internet Links", "https://example.org", 0, ""), ""},
        {record("Folder", "", "", 0, ""), ""},
    };
    for (const auto& k : cases) {
        const std::optional<AdvancedResultRow> row =
            ResultRowOf(k.record, QStringLiteral("/x/home.klv"), true);
        ASSERT_TRUE(row) << k.record.ObjectType.toStdString();
        EXPECT_EQ(row->status, QLatin1String(k.status)) << k.record.ObjectType.toStdString();
    }
}

// Every pattern is checked before the search, whether or not a row would reach it.
TEST_F(MultiDatabaseSearch, APatternTheEngineRefusesIsToldBeforeAnyCatalogueIsRead) {
    const struct {
        const char* name;
        const char* keywords;
        const char* description;
    } cases[] = {
        {"zzz", "[c-a]", ""},       // no name matches: no row reaches the keywords
        {"*", "[c-a]", ""},         //
        {"", "tax [c-a]", ""},      // not the first word
        {"", "", "[c-a]"},          //
        {"[c-a]", "tax", "plain"},  //
    };
    SearchDbList list;
    ASSERT_EQ(list.add(twin), AddOutcome::Added);
    for (const auto& k : cases) {
        AdvancedCriteria c;
        if (*k.name) c.name = NameCriterion{k.name, "All"};
        c.keywords = k.keywords;
        c.description = k.description;
        prompt.clear();
        prompt.answer(MsgResult::OK);
        int rows = 0;
        EXPECT_EQ(RunAdvancedSearch(list, c, [&](const auto& batch) { rows += batch.size(); }, {}),
                  SearchRunOutcome::Failed)
            << k.name << " / " << k.keywords << " / " << k.description;
        expectMessages({QString::number(dao::jet::SyntaxError) + ":Invalid pattern string."});
        EXPECT_EQ(rows, 0);
    }
}

TEST_F(MultiDatabaseSearch, NoCriterionRunsNothingAndAnEngineErrorEndsTheSearch) {
    SearchDbList list;
    ASSERT_EQ(list.add(twin), AddOutcome::Added);
    int batches = 0;
    EXPECT_EQ(RunAdvancedSearch(list, {}, [&](const auto&) { ++batches; }, {}), SearchRunOutcome::NoCriteria);
    EXPECT_EQ(batches, 0);

    // A catalogue that went away meanwhile (its medium taken out) ends the search with a message.
    list.added().first().db->Close();
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(RunAdvancedSearch(list, bills(), [&](const auto&) { ++batches; }, {}),
              SearchRunOutcome::Failed);
    EXPECT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_EQ(batches, 0);
    EXPECT_EQ(dbstate().CurrentDbPath, mine);
}

}  // namespace
