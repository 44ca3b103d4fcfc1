// The text index behind the quick search: the indexed path lists exactly what reading every
// row lists; rows written by anyone are found; a read-only catalogue without an index, one whose
// index is being built, a backup and a repaired catalogue all search correctly. The keeper gives
// way to the program's writes and lets go of a catalogue at once, whatever its step runs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <thread>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/settings/KlvSettings.h"
#include "app/registration/RegisterItems.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/WriteTurns.h"
#include "tests/app/search/SearchCatalogue.h"

using namespace klv;

namespace {

QList<qint32> sorted(QList<qint32> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

void rawExec(const QString& file, const char* sql) { klvtest::RawExec(file, sql); }

// The integers of a query's one row, read through SQLite alone.
QList<qint64> rawRow(const QString& file, const char* sql) {
    QList<qint64> values;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(s); ++i) values << sqlite3_column_int64(s, i);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return values;
}

// Lets the event loop run until the keeper has nothing left to do; false when it never got there.
bool waitForTheKeeper() {
    QElapsedTimer t;
    t.start();
    while (SearchIndexKeeper::instance().working()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class IndexedSearch : public klvtest::SearchCatalogue {
protected:
    void SetUp() override {
        SearchCatalogue::SetUp();
        addObject(db, 20, "Ünïcödé “quoted” 50% [draft]", "Tax\\", "Memo", {{"Type", "Notes"}});
        addObject(db, 21, "ab", "Tax\\", "Memo", {{"Type", "Notes"}, {"Keywords", "x\"y'z"}});
        // Two annotations of one item, indexed together; and one of a reference.
        addObject(db, 22, "Two notes", "Tax\\Odd-x\\", "Memo", {{"Type", "Notes"}});
        addRow(db, "Annotation", {{"ObjectID", 22}, {"AnnoID", 5}, {"Annotation", "first part"}});
        addRow(db, "Annotation", {{"ObjectID", 22}, {"AnnoID", 6}, {"Annotation", "second part"}});
        addRow(db, "Annotation", {{"ObjectID", 14}, {"AnnoID", 7}, {"Annotation", "receipt kept"}});
        // Names and keywords are compared as stored, also when they look like rich text.
        addObject(db, 23, "{\\rtf1 caf\\'e9 menu}", "Tax\\", "Memo",
                  {{"Type", "Notes"}, {"Keywords", "{\\rtf1 urgent\\par}"}});
        addObject(db, 24, "lax]quill", "Tax\\", "Memo", {{"Type", "Notes"}});
        SearchIndexKeeper::instance().keep(db);
        SearchIndexKeeper::instance().finish();
        ASSERT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Ready);
        ASSERT_EQ(dao::TextIndex::state(*db, AnnotationTextIndex()), dao::TextIndexState::Ready);
    }
    void TearDown() override {
        SetIndexKeptColumnsFrom(-1);
        SearchCatalogue::TearDown();
    }
};

// The two ways the indexed path judges the rows the index found: by the items' columns the index
// keeps (as for many rows), and by reading the items' rows (as for few).
struct JudgedBy {
    const char* name;
    qsizetype keptColumnsFrom;
};
constexpr JudgedBy kBothWays[] = {{"kept columns", 0}, {"item rows", 1 << 30}};

struct PatternCase {
    const char* name;
    SearchField field;
    const char* text;
    bool narrowed;  // the index offers candidates (three literal characters in a row in each group)
    const char* location = "";
    const char* filterBy = kAllTypes;
    int rows = -1;  // the rows reading every row lists, where it matters
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class IndexedAgainstScan : public IndexedSearch, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(IndexedAgainstScan, ListsExactlyWhatReadingEveryRowLists) {
    const PatternCase& c = GetParam();
    const TextSearch search{c.field, QString::fromUtf8(c.text), QString::fromUtf8(c.filterBy),
                            QString::fromUtf8(c.location)};
    EXPECT_EQ(IndexCandidates(db, search).has_value(), c.narrowed);
    const QList<qint32> scanned = sorted(FindObjects(db, search, SearchPath::Scan));
    for (const JudgedBy& way : kBothWays) {
        SetIndexKeptColumnsFrom(way.keptColumnsFrom);
        EXPECT_EQ(sorted(FindObjects(db, search, SearchPath::Indexed)), scanned) << way.name;
    }
    if (c.rows >= 0) {
        EXPECT_EQ(scanned.size(), c.rows);
    }
}

constexpr SearchField Name = SearchField::Name;

INSTANTIATE_TEST_SUITE_P(
    Patterns, IndexedAgainstScan,
    ::testing::Values(
        PatternCase{"PlainWord", Name, "bill", true},
        PatternCase{"WildcardsInsideAWord", Name, "t?x*bi#l", false},
        PatternCase{"WildcardBetweenRuns", Name, "tax*2004", true},
        // Both runs stand in the name, but not in this order.
        PatternCase{"RunsInTheWrongOrder", Name, "bill*tax", true},
        PatternCase{"ShortWord", Name, "ab", false}, PatternCase{"ShortAndLongOred", Name, "ab bill", false},
        PatternCase{"ShortAndLongAnded", Name, "ab AND bill", true},
        PatternCase{"LetterCase", Name, "TAX BILL", true}, PatternCase{"NonAscii", Name, "ÜNÏCÖDÉ", true},
        PatternCase{"CapitalSharpS", Name, "STRAẞE", true},
        PatternCase{"TypographicQuotes", Name, "“quoted”", true},
        PatternCase{"SetAndPercent", Name, "50% [[]draft]", true},
        PatternCase{"NothingMatches", Name, "zebra", true},
        PatternCase{"EverythingMatches", Name, " ", false},
        PatternCase{"QuotesInKeywords", SearchField::Keywords, "x\"y'z", true},
        PatternCase{"RichText", SearchField::Description, "groceries", true},
        PatternCase{"RichTextMarkup", SearchField::Description, "fonttbl", true},
        PatternCase{"Annotations", SearchField::Annotation, "amount", true},
        PatternCase{"AnnotationAcrossTwo", SearchField::Annotation, "paid*due", true},
        // Two annotations of one item hold the runs; neither matches alone.
        PatternCase{"AnnotationsMatchedOneByOne", SearchField::Annotation, "check*paid", true},
        PatternCase{"AnnotationWordsAndedAcrossTwo", SearchField::Annotation, "first AND second", true},
        PatternCase{"AnnotationWordAcrossTheJoin", SearchField::Annotation, "part\nsecond", true},
        PatternCase{"AnnotationOfAReferenceListsItsMaster", SearchField::Annotation, "kept", true},
        PatternCase{"AnnotationLimitedToTheItemsFolder", SearchField::Annotation, "amount", true,
                    "Tax\\Odd-x\\"},
        PatternCase{"ReferenceLimitedToItsOwnFolder", SearchField::Annotation, "kept", true,
                    "Tax\\Odd*?#['%\\"},
        PatternCase{"AnnotationOfAnotherType", SearchField::Annotation, "part", true, "", "Memo"},
        PatternCase{"MasterOfAnotherType", SearchField::Annotation, "kept", true, "", "Memo"},
        PatternCase{"RichTextInAFolder", SearchField::Description, "groceries", true, "Tax\\"},
        // A "]" right after "[" or "[!" is a member of the set, not its end.
        PatternCase{"SetOpenedByBracket", Name, "[]tax]", false, "", kAllTypes, 12},
        PatternCase{"NegatedSetOpenedByBracket", Name, "[!]tax]", false, "", kAllTypes, 12},
        PatternCase{"SetOpenedByBracketThenRun", Name, "[]x]quill", true, "", kAllTypes, 1},
        PatternCase{"BracketClosingNothing", Name, "lax]", true, "", kAllTypes, 1},
        PatternCase{"UnclosedBracketIsItself", Name, "[draft", true, "", kAllTypes, 1},
        PatternCase{"EscapedBracket", Name, "[[]draft]", true, "", kAllTypes, 1},
        PatternCase{"EscapedWildcards", Name, "odd[*][?][#]", true, "", kAllTypes, 1},
        PatternCase{"RichTextNameAsStored", Name, "caf\\'e9", true, "", kAllTypes, 1},
        PatternCase{"RichTextNameMarkup", Name, "rtf1", true, "", kAllTypes, 1},
        PatternCase{"RichTextNameShownTextIsNotStored", Name, "café", true, "", kAllTypes, 0},
        PatternCase{"RichTextKeywordsAsStored", SearchField::Keywords, "urgent\\par", true, "", kAllTypes, 1},
        PatternCase{"RichTextKeywordsAnded", SearchField::Keywords, "rtf1 AND urgent", true, "", kAllTypes,
                    1}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts and patterns drawn at random from the characters that matter to the matcher (sets,
// wildcards, brackets, letters that fold, rich text, line breaks): both paths list the same rows.
TEST_F(IndexedSearch, RandomTextsAndPatternsAgreeOnBothPaths) {
    const QStringList letters{"a", "b", "c", "A", "B", "é",  "É", "ß", "ẞ", "]",  "[",  "!", "-",
                              "*", "?", "#", "%", "'", "\"", "1", "2", " ", "\n", "\\", "{"};
    const QStringList pieces{"*", "?", "#",   "[ab]", "[!a]",  "[]a]",  "[!]]", "[a-c]",
                             "[", "]", "[*]", "[[]",  "[!]b]", "abc",   "bca",  "ab",
                             "ß", "ẞ", "é",   "É",    "\\rtf", "rtf1 ", "{"};
    std::mt19937 random(qEnvironmentVariableIntValue("KLV_SEARCH_SEED") + 7);
    const auto pick = [&](const QStringList& from) { return from[int(random() % from.size())]; };
    const auto text = [&](int most) {
        QString out = random() % 4 == 0 ? QStringLiteral("{\\rtf1 ") : QString();
        const int n = 1 + int(random() % most);
        for (int i = 0; i < n; ++i) out += random() % 3 ? pick({"a", "b", "c"}) : pick(letters);
        return out;
    };
    db->BeginTrans();
    for (int id = 200; id < 320; ++id) {
        addObject(db, id, text(12), "Tax\\", "Memo",
                  {{"Type", "Notes"}, {"Keywords", text(10)}, {"Description", text(16)}});
        if (id % 3 == 0) {
            addRow(db, "Annotation", {{"ObjectID", id}, {"AnnoID", id * 2}, {"Annotation", text(12)}});
            addRow(db, "Annotation", {{"ObjectID", id}, {"AnnoID", id * 2 + 1}, {"Annotation", text(8)}});
        }
    }
    db->CommitTrans();
    SearchIndexKeeper::instance().keep(db);
    SearchIndexKeeper::instance().finish();
    int narrowed = 0;
    for (int round = 0; round < 300; ++round) {
        QString pattern;
        const int n = 1 + int(random() % 5);
        for (int i = 0; i < n; ++i) pattern += random() % 2 ? pick(pieces) : pick(letters);
        if (random() % 8 == 0) pattern += QStringLiteral(" AND ") + pick(pieces) + pick(pieces);
        const SearchField field = std::array{SearchField::Name, SearchField::Keywords,
                                             SearchField::Description, SearchField::Annotation}[random() % 4];
        const TextSearch search{field, pattern, QString::fromLatin1(kAllTypes), QString()};
        std::optional<QList<qint32>> indexed;
        std::optional<QList<qint32>> scanned;
        // By turns, the rows found judged by the columns the index keeps or by the rows.
        SetIndexKeptColumnsFrom(kBothWays[round % 2].keptColumnsFrom);
        try {
            indexed = sorted(FindObjects(db, search, SearchPath::Indexed));
        } catch (const dao::DaoError&) {
        }
        try {
            scanned = sorted(FindObjects(db, search, SearchPath::Scan));
        } catch (const dao::DaoError&) {
        }
        if (IndexCandidates(db, search)) ++narrowed;
        EXPECT_EQ(indexed, scanned) << int(field) << " " << pattern.toStdString();
    }
    // Enough of the patterns went through the index to say something of it.
    EXPECT_GT(narrowed, 30);
}

// An item whose own row changes after its annotations or its name were indexed: listed as its row
// says now, before the index has taken the change up and after.
struct ItemChangeCase {
    const char* name;
    const char* change;  // through the program's connection
    const char* location;
    const char* filterBy;
    QList<qint32> expected;
    SearchField field = SearchField::Annotation;
    const char* text = "amount";
};

void PrintTo(const ItemChangeCase& c, std::ostream* os) { *os << c.name; }

class ItemChangedAfterIndexing : public IndexedSearch,
                                 public ::testing::WithParamInterface<ItemChangeCase> {};

TEST_P(ItemChangedAfterIndexing, IsListedAsItsRowSaysNow) {
    const ItemChangeCase& c = GetParam();
    db->Execute(QString::fromUtf8(c.change));
    const TextSearch search{c.field, QString::fromUtf8(c.text), QString::fromUtf8(c.filterBy),
                            QString::fromUtf8(c.location)};
    for (const char* when : {"changed", "taken up"}) {
        EXPECT_TRUE(IndexCandidates(db, search)) << when;
        for (const JudgedBy& way : kBothWays) {
            SetIndexKeptColumnsFrom(way.keptColumnsFrom);
            EXPECT_EQ(sorted(FindObjects(db, search, SearchPath::Indexed)), c.expected)
                << when << ", " << way.name;
        }
        EXPECT_EQ(sorted(FindObjects(db, search, SearchPath::Scan)), c.expected) << when;
        SearchIndexKeeper::instance().finish();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ItemChangedAfterIndexing,
    ::testing::Values(
        ItemChangeCase{"MovedOutOfTheFolder",
                       "UPDATE Object SET ObjectContainer = 'Elsewhere\\' WHERE ObjectID = 10",
                       "Tax\\",
                       kAllTypes,
                       {11}},
        ItemChangeCase{"MovedIntoTheFolder",
                       "UPDATE Object SET ObjectContainer = 'Tax\\Odd-x\\' WHERE ObjectID = 10",
                       "Tax\\Odd-x\\",
                       kAllTypes,
                       {10, 11}},
        ItemChangeCase{
            "ItsFolderRenamed",
            "UPDATE Object SET ObjectContainer = 'Tax\\Paid\\' WHERE ObjectContainer = 'Tax\\Odd-x\\'",
            "Tax\\Paid\\",
            kAllTypes,
            {11}},
        ItemChangeCase{
            "TypeChanged", "UPDATE Object SET ObjectType = 'Memo' WHERE ObjectID = 11", "", "Memo", {11}},
        ItemChangeCase{
            "MadeAReference", "UPDATE Object SET MasterID = 12 WHERE ObjectID = 11", "", kAllTypes, {10, 12}},
        ItemChangeCase{"Deleted", "DELETE * FROM Object WHERE ObjectID = 11", "", kAllTypes, {10}},
        ItemChangeCase{"Renumbered",
                       "UPDATE Object SET ObjectID = 30, MasterID = 30 WHERE ObjectID = 11",
                       "",
                       kAllTypes,
                       {10}},
        ItemChangeCase{
            "TheItemOfAnOrphanAnnotationAdded",
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) "
            "VALUES (99, 99, 'Memo', 'found again', 'Tax\\', 'Notes')",
            "Tax\\",
            kAllTypes,
            {10, 11, 99}},
        // The name index keeps each item's MasterID and type beside its text.
        ItemChangeCase{"NameOfAnItemWhoseTypeChanged",
                       "UPDATE Object SET ObjectType = 'Memo' WHERE ObjectID = 11",
                       "",
                       "Memo",
                       {11},
                       Name,
                       "bill"},
        ItemChangeCase{"NameOfAnItemMadeAReference",
                       "UPDATE Object SET MasterID = 12 WHERE ObjectID = 11",
                       "",
                       kAllTypes,
                       {10, 12},
                       Name,
                       "bill"},
        ItemChangeCase{"NameOfAReferenceMadeItsOwnMaster",
                       "UPDATE Object SET MasterID = 14 WHERE ObjectID = 14",
                       "",
                       kAllTypes,
                       {14},
                       Name,
                       "receipt"},
        ItemChangeCase{"NameOfADeletedItem",
                       "DELETE * FROM Object WHERE ObjectID = 11",
                       "",
                       kAllTypes,
                       {10},
                       Name,
                       "bill"},
        ItemChangeCase{"NameOfARenumberedItem",
                       "UPDATE Object SET ObjectID = 30, MasterID = 30 WHERE ObjectID = 11",
                       "",
                       kAllTypes,
                       {10, 30},
                       Name,
                       "bill"}),
    [](const auto& info) { return std::string(info.param.name); });

// As earlier builds left them: the annotations' index without the items' columns, the names'
// index without them too. Either is made again, and searched meanwhile by reading the rows.
struct OlderIndexCase {
    const char* name;
    const char* older;
    const dao::TextIndexSpec& (*spec)();
    SearchField field;
    const char* text;
};

void PrintTo(const OlderIndexCase& c, std::ostream* os) { *os << c.name; }

class OlderIndex : public IndexedSearch, public ::testing::WithParamInterface<OlderIndexCase> {};

TEST_P(OlderIndex, IsMadeAgain) {
    const OlderIndexCase& c = GetParam();
    db.reset();
    CloseCurrentDatabase();
    rawExec(file, c.older);
    rawExec(file, "UPDATE Object SET ObjectContainer = 'Elsewhere\\' WHERE ObjectID = 10;");
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    const TextSearch search{c.field, QString::fromUtf8(c.text), QString::fromLatin1(kAllTypes),
                            QStringLiteral("Tax\\")};
    EXPECT_EQ(dao::TextIndex::state(*db, c.spec()), dao::TextIndexState::Absent);
    EXPECT_EQ(FindObjects(db, search), QList<qint32>{11});
    SearchIndexKeeper::instance().finish();
    EXPECT_EQ(dao::TextIndex::state(*db, c.spec()), dao::TextIndexState::Ready);
    EXPECT_TRUE(IndexCandidates(db, search));
    EXPECT_EQ(FindObjects(db, search), QList<qint32>{11});
    EXPECT_EQ(FindObjects(db, TextSearch{c.field, QString::fromUtf8(c.text)}), (QList<qint32>{10, 11}));
}

INSTANTIATE_TEST_SUITE_P(
    Earlier, OlderIndex,
    ::testing::Values(
        OlderIndexCase{"AnnotationsWithoutTheItemsColumns",
                       "DROP TRIGGER __klv_text_annotation_ci; DROP TRIGGER "
                       "__klv_text_annotation_cu; DROP TRIGGER __klv_text_annotation_ck; DROP "
                       "TRIGGER __klv_text_annotation_cd; DROP TABLE __klv_text_annotation_rows;",
                       &AnnotationTextIndex, SearchField::Annotation, "amount"},
        OlderIndexCase{"NamesWithoutTheItemsColumns", "DROP TABLE __klv_text_object_rows;", &ObjectTextIndex,
                       Name, "bill"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IndexedSearch, AnIndexMadeOtherwiseIsMadeAgain) {
    db.reset();
    CloseCurrentDatabase();
    // As an earlier build made it: the names held as the text a rich text shows.
    rawExec(file,
            "UPDATE __klv_text_object SET c0 = 'café menu' WHERE rowid = 23;"
            "UPDATE __klv_text_index SET form = 'earlier' WHERE name = '__klv_text_object';");
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    EXPECT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Absent);
    const TextSearch search{Name, QStringLiteral("caf\\'e9")};
    EXPECT_EQ(FindObjects(db, search), QList<qint32>{23});
    SearchIndexKeeper::instance().finish();
    EXPECT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Ready);
    EXPECT_TRUE(IndexCandidates(db, search));
    EXPECT_EQ(FindObjects(db, search), QList<qint32>{23});
}

TEST_F(IndexedSearch, RowsWrittenByAnotherProgramAreFound) {
    const TextSearch search{Name, QStringLiteral("zeppelin")};
    db.reset();
    CloseCurrentDatabase();
    rawExec(file,
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) VALUES "
            "(40, 40, 'Memo', 'zeppelin ride', 'Tax\\', 'Notes');"
            "UPDATE Object SET ObjectName = 'zeppelin tickets' WHERE ObjectID = 11;"
            "DELETE FROM Object WHERE ObjectID = 10;"
            "INSERT INTO Annotation (ObjectID, AnnoID, Annotation) VALUES (12, 9, 'zeppelin note');");
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    EXPECT_EQ(sorted(FindObjects(db, search)), (QList<qint32>{11, 40}));
    EXPECT_EQ(FindObjects(db, TextSearch{Name, QStringLiteral("tax bill")}), QList<qint32>{1});
    EXPECT_EQ(FindObjects(db, TextSearch{SearchField::Annotation, QStringLiteral("zeppelin")}),
              QList<qint32>{12});
    // The searches had the keeper take up the rows, off their own thread: nothing is left
    // pending and the index answers alone.
    EXPECT_TRUE(waitForTheKeeper());
    EXPECT_TRUE(dao::TextIndex::step(*db, ObjectTextIndex(), 1));
    EXPECT_TRUE(dao::TextIndex::step(*db, AnnotationTextIndex(), 1));
}

// Keys the index offers as changed since they were indexed, for a word of the names.
QList<qint32> pendingFor(const dao::DatabasePtr& db, const char* word) {
    const std::optional<dao::TextCandidates> c = dao::TextIndex::candidates(
        *db, ObjectTextIndex(), 0, {{QStringLiteral("*%1*").arg(QLatin1String(word))}});
    return c ? c->pending : QList<qint32>{-1};
}

TEST_F(IndexedSearch, RowsAnotherProgramWritesWhileOpenAreTakenUpOnceASearchMetThem) {
    ASSERT_TRUE(waitForTheKeeper());
    rawExec(file,
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) VALUES "
            "(40, 40, 'Memo', 'zeppelin ride', 'Tax\\', 'Notes');");
    EXPECT_EQ(pendingFor(db, "zeppelin"), QList<qint32>{40});
    // The search lists the row it was offered, and has the keeper take it up once it is done: the
    // work waits meanwhile, and says so.
    EXPECT_EQ(FindObjects(db, TextSearch{Name, QStringLiteral("zeppelin")}), QList<qint32>{40});
    EXPECT_TRUE(SearchIndexKeeper::instance().working());
    EXPECT_TRUE(waitForTheKeeper());
    EXPECT_EQ(pendingFor(db, "zeppelin"), QList<qint32>{});
    EXPECT_EQ(IndexCandidates(db, TextSearch{Name, QStringLiteral("zeppelin")}), QList<qint32>{40});
}

// Another program's commit that waits for no lock: whether it went through.
bool anotherProgramCommits(const QString& file) {
    sqlite3* other = nullptr;
    int rc = sqlite3_open(file.toUtf8().constData(), &other);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(other, 0);
        rc = sqlite3_exec(other, "INSERT INTO UserTab (LoginName) VALUES ('other')", nullptr, nullptr,
                          nullptr);
    }
    sqlite3_close(other);
    return rc == SQLITE_OK;
}

TEST_F(IndexedSearch, AnotherProgramCommitsWhileASearchHandsItsRowsAndOnceItIsDone) {
    // Enough names of the word that the index's answer is handed in batches.
    rawExec(file,
            "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 5700) "
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) "
            "SELECT i, i, 'Memo', 'zeppelin ' || i, 'Tax\\', 'Notes' FROM n;");
    SearchIndexKeeper::instance().keep(db);
    SearchIndexKeeper::instance().finish();
    ASSERT_EQ(pendingFor(db, "zeppelin"), QList<qint32>{});
    int batches = 0;
    qsizetype rows = 0;
    FindObjectsInBatches(
        db, TextSearch{Name, QStringLiteral("zeppelin")}, [&](const QList<qint32>& batch, bool) {
            ++batches;
            rows += batch.size();
            EXPECT_TRUE(anotherProgramCommits(file)) << "while batch " << batches << " is handed";
        });
    EXPECT_GT(batches, 1);
    EXPECT_EQ(rows, 5601);
    EXPECT_TRUE(anotherProgramCommits(file)) << "once the search is done";
}

TEST_F(IndexedSearch, ItemsTheProgramAnnouncesAreTakenUpWithoutASearch) {
    ASSERT_TRUE(waitForTheKeeper());
    addObject(db, 41, "zeppelin tour", "Tax\\", "Memo", {{"Type", "Notes"}});
    EXPECT_EQ(pendingFor(db, "zeppelin"), QList<qint32>{41});
    AnnounceObjects({41}, ItemChange::Added);
    // Taken up once the writes paused, by the keeper's own thread.
    QElapsedTimer t;
    t.start();
    while (!pendingFor(db, "zeppelin").isEmpty() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(pendingFor(db, "zeppelin"), QList<qint32>{});
    EXPECT_EQ(IndexCandidates(db, TextSearch{Name, QStringLiteral("zeppelin")}), QList<qint32>{41});
}

// A note added every 50 ms, each announced: the keeper takes each up while the news goes on,
// rather than once it stops.
TEST_F(IndexedSearch, ItemsAnnouncedOneAfterAnotherAreTakenUpWhileTheNewsGoesOn) {
    ASSERT_TRUE(waitForTheKeeper());
    addObject(db, 41, "zeppelin tour", "Tax\\", "Memo", {{"Type", "Notes"}});
    AnnounceObjects({41}, ItemChange::Added);
    QElapsedTimer t;
    t.start();
    int news = 0;
    while (!pendingFor(db, "zeppelin").isEmpty() && t.elapsed() < 20000) {
        addObject(db, 100 + news, QStringLiteral("walnut %1").arg(news), "Tax\\", "Memo",
                  {{"Type", "Notes"}});
        AnnounceObjects({100 + news}, ItemChange::Added);
        ++news;
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(pendingFor(db, "zeppelin"), QList<qint32>{}) << news << " notes added meanwhile";
    EXPECT_EQ(IndexCandidates(db, TextSearch{Name, QStringLiteral("zeppelin")}), QList<qint32>{41});
}

// Another program puts a trigger on the index's pending keys that does its work in one long call
// of the program's like(); the keeper's next step runs it. The program's writes still go on, the
// catalogue closes at once, and the trigger is dropped when the index is checked next.
TEST_F(IndexedSearch, TheKeeperLetsGoAtOnceWhateverItsStepRuns) {
    ASSERT_TRUE(waitForTheKeeper());
    rawExec(file,
            "CREATE TRIGGER slow AFTER DELETE ON __klv_text_object_pending BEGIN SELECT like('*' || "
            "replace(hex(zeroblob(20000)), '0', 'a') || '?b*', replace(hex(zeroblob(200000)), '0', 'a')); "
            "END;"
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) VALUES "
            "(40, 40, 'Memo', 'zeppelin ride', 'Tax\\', 'Notes');");
    SearchIndexKeeper& keeper = SearchIndexKeeper::instance();
    keeper.catchUp();
    // The step has the file once its changes have a journal; the trigger runs as it ends.
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(file + QStringLiteral("-journal")) && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    ASSERT_TRUE(keeper.working());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    for (int i = 0; i < 3; ++i) {
        NewMemo memo;
        memo.subtype = QStringLiteral("Notes");
        memo.name = QStringLiteral("quokka %1").arg(i);
        memo.location = QStringLiteral("Tax\\");
        memo.now = memo.first = memo.second = QDateTime(QDate(2024, 5, 1), QTime(9, 0));
        try {
            EXPECT_EQ(AddMemo(memo).result, ItemAdded::Added) << i;
        } catch (const dao::DaoError& e) {
            ADD_FAILURE() << "note " << i << ": " << e.number() << " " << e.what();
        }
    }
    // Closed while a step runs the trigger: the keeper lets go of the file at once (the call
    // alone would run for minutes).
    t.restart();
    db.reset();
    CloseCurrentDatabase();
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_FALSE(keeper.working());
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    EXPECT_EQ(FindObjects(db, TextSearch{Name, QStringLiteral("zeppelin")}), QList<qint32>{40});
    EXPECT_EQ(rawRow(file, "SELECT count(*) FROM sqlite_master WHERE name = 'slow'"), QList<qint64>{0});
    EXPECT_TRUE(waitForTheKeeper());
    EXPECT_EQ(IndexCandidates(db, TextSearch{Name, QStringLiteral("zeppelin")}), QList<qint32>{40});
}

TEST_F(IndexedSearch, ACatalogueReadOnlyAfterOthersChangedItListsWhatItsRowsHoldNow) {
    db.reset();
    CloseCurrentDatabase();
    rawExec(file,
            "UPDATE Annotation SET Annotation = 'settled' WHERE ObjectID = 11;"
            "INSERT INTO Annotation (ObjectID, AnnoID, Annotation) VALUES (13, 8, 'amount owed');"
            "UPDATE Object SET ObjectContainer = 'Elsewhere\\' WHERE ObjectID = 10;");
    // Nothing is caught up read-only: the changed items are offered by what they held.
    dao::DatabasePtr ro = reopenReadOnly(file);
    ASSERT_TRUE(ro);
    for (const auto& [location, expected] : {std::pair{QString(), QList<qint32>{10, 13}},
                                             std::pair{QStringLiteral("Tax\\"), QList<qint32>{13}}}) {
        const TextSearch search{SearchField::Annotation, QStringLiteral("amount"),
                                QString::fromLatin1(kAllTypes), location};
        EXPECT_EQ(sorted(FindObjects(ro, search)), expected) << location.toStdString();
        EXPECT_EQ(sorted(FindObjects(ro, search, SearchPath::Scan)), expected) << location.toStdString();
    }
}

TEST_F(IndexedSearch, ABackupCarriesTheIndex) {
    const QString backup = path(QStringLiteral("backup.klv"));
    dao::DBEngine::CompactDatabase(file, backup, QString(), 0, DatabaseConnectText());
    db.reset();
    CloseCurrentDatabase();
    dao::DatabasePtr copy = OpenKlvDatabase(backup);
    ASSERT_TRUE(copy);
    EXPECT_EQ(dao::TextIndex::state(*copy, ObjectTextIndex()), dao::TextIndexState::Ready);
    EXPECT_EQ(dao::TextIndex::state(*copy, AnnotationTextIndex()), dao::TextIndexState::Ready);
    EXPECT_EQ(sorted(FindObjects(copy, TextSearch{Name, QStringLiteral("bill")})), (QList<qint32>{10, 11}));
    // The items' columns kept beside the annotations came along, and their triggers with them.
    copy->Execute(QStringLiteral("UPDATE Object SET ObjectType = 'Memo' WHERE ObjectID = 11"));
    const TextSearch memos{SearchField::Annotation, QStringLiteral("amount"), QStringLiteral("Memo")};
    EXPECT_TRUE(IndexCandidates(copy, memos));
    EXPECT_EQ(FindObjects(copy, memos), QList<qint32>{11});
    // The layer's own tables are not listed among the catalogue's.
    for (const dao::TableDef& t : copy->TableDefs())
        EXPECT_FALSE(t.name.startsWith(QStringLiteral("__klv"))) << t.name.toStdString();
}

TEST_F(IndexedSearch, ARepairedCatalogueSearchesAndMakesTheIndexAgain) {
    db.reset();
    CloseCurrentDatabase();
    // A damaged page of the index makes repair rebuild the file table by table.
    const QList<qint64> where = rawRow(file,
                                       "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM "
                                       "sqlite_master WHERE name = '__klv_text_object_content'");
    ASSERT_EQ(where.size(), 2);
    const qint64 page = where[0], pageSize = where[1];
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek((page - 1) * pageSize);
        f.write(QByteArray(int(pageSize), '\x5a'));
    }
    dao::DBEngine::RepairDatabase(file, DatabaseConnectText());
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    EXPECT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Absent);
    const TextSearch search{Name, QStringLiteral("bill")};
    EXPECT_EQ(sorted(FindObjects(db, search)), (QList<qint32>{10, 11}));
    SearchIndexKeeper::instance().finish();
    EXPECT_TRUE(IndexCandidates(db, search));
    EXPECT_EQ(sorted(FindObjects(db, search)), (QList<qint32>{10, 11}));
}

TEST_F(IndexedSearch, AFolderLargerThanWhatTheIndexOffersListsWhatReadingItsRowsLists) {
    // A folder of many rows, a few of them matching, one a reference to an item elsewhere, and
    // matching rows outside it.
    db->BeginTrans();
    for (int id = 1000; id < 6000; ++id)
        addObject(db, id, QStringLiteral("filler %1").arg(id), "Tax\\Big\\", "Memo", {{"Type", "Notes"}});
    addObject(db, 6001, "medlar jam", "Tax\\Big\\Deeper\\", "Memo", {{"Type", "Notes"}});
    addObject(db, 6002, "medlar copy", "Tax\\Big\\", "Memo", {{"Type", "Notes"}, {"MasterID", 6003}});
    addObject(db, 6003, "plain", "Elsewhere\\", "Memo", {{"Type", "Notes"}});
    addObject(db, 6004, "medlar tree", "Elsewhere\\", "Memo", {{"Type", "Notes"}});
    addObject(db, 6005, "medlar", "Tax\\Bigger\\", "Memo", {{"Type", "Notes"}});
    db->CommitTrans();
    SearchIndexKeeper::instance().finish();
    for (const auto& [location, expected] :
         {std::pair{QStringLiteral("Tax\\Big\\"), QList<qint32>{6001, 6003}},
          std::pair{QStringLiteral("Tax\\"), QList<qint32>{6001, 6003, 6005}}}) {
        const TextSearch search{Name, QStringLiteral("medlar"), QString::fromLatin1(kAllTypes), location};
        EXPECT_EQ(sorted(FindObjects(db, search, SearchPath::Indexed)), expected) << location.toStdString();
        EXPECT_EQ(sorted(FindObjects(db, search, SearchPath::Scan)), expected) << location.toStdString();
    }
}

TEST_F(IndexedSearch, AMasterReachedFromSeveralBatchesIsListedOnce) {
    // So many candidates that they are read in batches; the last rows are references to the first ones.
    db->BeginTrans();
    for (int id = 100; id < 5700; ++id) {
        addObject(db, id, QStringLiteral("quince %1").arg(id), "Tax\\", "Memo",
                  {{"Type", "Notes"}, {"MasterID", id >= 5600 ? id - 5500 : id}});
    }
    db->CommitTrans();
    // Taken up by the index: found, not pending.
    SearchIndexKeeper::instance().finish();
    const TextSearch search{Name, QStringLiteral("quince")};
    QList<QList<qint32>> batches;
    QList<bool> more;
    FindObjectsInBatches(db, search, [&](const QList<qint32>& batch, bool m) {
        batches << batch;
        more << m;
    });
    ASSERT_GT(batches.size(), 1);
    // Only the last batch says that none follows.
    EXPECT_EQ(more.count(false), 1);
    EXPECT_FALSE(more.last());
    QList<qint32> all;
    for (const QList<qint32>& b : batches) all += b;
    EXPECT_EQ(all.size(), 5500);
    EXPECT_EQ(sorted(all), sorted(FindObjects(db, search, SearchPath::Scan)));
}

// Items at the places in the table of their ObjectIDs, as where every item was added with the next
// number of both, but for two that swapped places: each is listed for the ObjectID its row holds,
// never for the place it stands at, the rows read or judged by what the index kept.
TEST_F(IndexedSearch, AnItemAtThePlaceOfAnotherItemsIdIsListedByItsOwn) {
    rawExec(file,
            "UPDATE Object SET rowid = ObjectID + 100000; UPDATE Object SET rowid = ObjectID; "
            "UPDATE Object SET rowid = 100010 WHERE ObjectID = 10; UPDATE Object SET rowid = 10 WHERE "
            "ObjectID = 13; UPDATE Object SET rowid = 13 WHERE ObjectID = 10;");
    ASSERT_EQ(rawRow(file, "SELECT rowid FROM Object WHERE ObjectID = 13"), QList<qint64>{10});
    for (const auto& [text, expected] :
         {std::pair{"bill", QList<qint32>{10, 11}}, std::pair{"bank", QList<qint32>{13}},
          std::pair{"receipt", QList<qint32>{11}}}) {
        const TextSearch search{Name, QString::fromLatin1(text)};
        for (const JudgedBy& way : kBothWays) {
            SetIndexKeptColumnsFrom(way.keptColumnsFrom);
            EXPECT_EQ(sorted(FindObjects(db, search, SearchPath::Indexed)), expected) << text << way.name;
            QList<qint32> listed;
            FindListedInBatches(db, search, [&](const QList<ListedColumns>& batch, bool) {
                for (const ListedColumns& c : batch) {
                    listed << c.ObjectID;
                    // A row read is the row of the item listed.
                    if (c.read) {
                        EXPECT_EQ(c.record().ObjectID, c.ObjectID) << text;
                    }
                }
            });
            EXPECT_EQ(sorted(listed), expected) << text << way.name;
        }
        EXPECT_EQ(sorted(FindObjects(db, search, SearchPath::Scan)), expected) << text;
    }
}

class UnindexedSearch : public klvtest::SearchCatalogue {};

TEST_F(UnindexedSearch, AReadOnlyCatalogueWithoutTheIndexIsSearchedAndLeftAsItWas) {
    db.reset();
    CloseCurrentDatabase();
    const QByteArray before = klvtest::FileDigest(file);
    dao::DatabasePtr ro = reopenReadOnly(file);
    ASSERT_TRUE(ro);
    EXPECT_EQ(sorted(FindObjects(ro, TextSearch{Name, QStringLiteral("bill")})), (QList<qint32>{10, 11}));
    EXPECT_EQ(dao::TextIndex::state(*ro, ObjectTextIndex()), dao::TextIndexState::Absent);
    ro.reset();
    CloseCurrentDatabase();
    EXPECT_EQ(klvtest::FileDigest(file), before);
}

TEST_F(UnindexedSearch, WhileTheIndexIsBuiltEverySearchReadsAllRows) {
    SearchIndexKeeper::instance().keep(db);
    ASSERT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Building);
    const TextSearch search{Name, QStringLiteral("bill")};
    EXPECT_FALSE(IndexCandidates(db, search));
    EXPECT_EQ(sorted(FindObjects(db, search)), (QList<qint32>{10, 11}));
    // Rows added during the build are taken by it.
    addObject(db, 50, "late bill", "Tax\\", "Memo", {{"Type", "Notes"}});
    SearchIndexKeeper::instance().finish();
    EXPECT_TRUE(IndexCandidates(db, search));
    EXPECT_EQ(sorted(FindObjects(db, search)), (QList<qint32>{10, 11, 50}));
}

TEST_F(UnindexedSearch, TheBuildGoesOnBesideTheWindowAndLetsGoOfTheFileWhenTheCatalogueCloses) {
    db.reset();
    CloseCurrentDatabase();
    rawExec(file,
            "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) "
            "SELECT i, i, 'Memo', 'note ' || i, 'Tax\\', 'Notes' FROM n;");
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    QList<int> percents;
    const auto watch = QObject::connect(&SearchIndexKeeper::instance(), &SearchIndexKeeper::building,
                                        [&](int percent) { percents << percent; });
    EXPECT_EQ(sorted(FindObjects(db, TextSearch{Name, QStringLiteral("bill")})), (QList<qint32>{10, 11}));
    // The window's thread goes on while the build says how far it is.
    QElapsedTimer t;
    t.start();
    while (percents.isEmpty() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(watch);
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_LT(percents.first(), 100);
    // Closed in the middle of the build: the keeper's connection is gone at once, with its
    // transaction, and the file can be had whole by anyone.
    db.reset();
    CloseCurrentDatabase();
    EXPECT_FALSE(SearchIndexKeeper::instance().working());
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal")));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    // The next search of the catalogue builds on from where the build stood.
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    EXPECT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Building);
    FindObjects(db, TextSearch{Name, QStringLiteral("bill")});
    SearchIndexKeeper::instance().finish();
    EXPECT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Ready);
    EXPECT_EQ(FindObjects(db, TextSearch{Name, QStringLiteral("59999")}), QList<qint32>{59999});
}

// Notes added while the index of an older catalogue is built, some while a read of the program's
// is under way: the build gives way to each, none fails or waits for its steps, and the notes are
// indexed beside the build rather than once it is done.
TEST_F(UnindexedSearch, NotesAddedWhileTheIndexIsBuiltNeitherFailNorWaitForIt) {
    db.reset();
    CloseCurrentDatabase();
    rawExec(file,
            "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type, "
            "Keywords) SELECT i, i, 'Memo', 'note ' || i || ' on the monthly gas and water bills', "
            "'Tax\\', 'Notes', 'bills,' || i FROM n;");
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    SearchIndexKeeper& keeper = SearchIndexKeeper::instance();
    keeper.keep(db);
    const auto built = [&] { return dao::TextIndex::builtPercent(*db, ObjectTextIndex()).value_or(-1); };
    const int notes = 30;
    int duringTheBuild = 0;
    qint64 longest = 0;
    // Notes are indexed while the build goes on, not once it is done.
    bool indexedDuringTheBuild = false;
    const auto lookForIndexedNotes = [&] {
        const QList<qint64> seen =
            rawRow(file,
                   "SELECT (SELECT ready FROM __klv_text_index WHERE name = '__klv_text_object'), (SELECT "
                   "count(*) FROM __klv_text_object WHERE __klv_text_object MATCH 'quokka')");
        if (seen.size() == 2 && seen[0] == 0 && seen[1] > 0) indexedDuringTheBuild = true;
    };
    for (int i = 0; i < notes; ++i) {
        // Each added once the build has gone on since the last, at some point of its step.
        const int before = built();
        QElapsedTimer t;
        t.start();
        while (built() == before && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        lookForIndexedNotes();
        t.restart();
        while (t.elapsed() < i * 37 % 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (dao::TextIndex::state(*db, ObjectTextIndex()) == dao::TextIndexState::Building) ++duringTheBuild;
        NewMemo memo;
        memo.subtype = QStringLiteral("Notes");
        memo.name = QStringLiteral("quokka %1").arg(i);
        memo.location = QStringLiteral("Tax\\");
        memo.now = memo.first = memo.second = QDateTime(QDate(2024, 5, 1), QTime(9, 0));
        ItemAdded added;
        QElapsedTimer add;
        add.start();
        try {
            if (i % 3 == 2) {
                // Added from inside a read of the catalogue, which holds its lock meanwhile.
                ReadComposed(db, ComposedQuery{QStringLiteral("select top 2 ObjectID from Object"), {}},
                             [&](const dao::RowValues&) {
                                 if (added.result != ItemAdded::Added) added = AddMemo(memo);
                             });
            } else {
                added = AddMemo(memo);
            }
        } catch (const dao::DaoError& e) {
            ADD_FAILURE() << "note " << i << ": " << e.number() << " " << e.what();
        }
        longest = std::max(longest, add.elapsed());
        EXPECT_EQ(added.result, ItemAdded::Added) << i;
    }
    // The build went on between the adds. A note that met the build's lock would have waited out
    // the whole busy wait: none came near it (how long a note takes is the benchmark's to say).
    EXPECT_GE(duringTheBuild, notes * 2 / 3);
    EXPECT_LT(longest, dao::DBEngine::BusyTimeout());
    QElapsedTimer t;
    t.start();
    while (!indexedDuringTheBuild && t.elapsed() < 10000 &&
           dao::TextIndex::state(*db, ObjectTextIndex()) == dao::TextIndexState::Building) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        lookForIndexedNotes();
    }
    EXPECT_TRUE(indexedDuringTheBuild);
    const TextSearch quokka{Name, QStringLiteral("quokka")};
    const QList<qint32> scanned = sorted(FindObjects(db, quokka, SearchPath::Scan));
    EXPECT_EQ(scanned.size(), notes);
    // Steps that gave way left nothing half done: once built, the index holds every item once.
    keeper.finish();
    ASSERT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Ready);
    EXPECT_EQ(sorted(FindObjects(db, quokka, SearchPath::Indexed)), scanned);
    const QList<qint64> counts = rawRow(file,
                                        "SELECT (SELECT count(*) FROM __klv_text_object), (SELECT count(*) "
                                        "FROM __klv_text_object_rows), (SELECT count(*) FROM Object)");
    ASSERT_EQ(counts.size(), 3);
    EXPECT_EQ(counts[0], counts[2]);
    EXPECT_EQ(counts[1], counts[2]);
}

// A run of the program's writes while the index is built: the keeper waits for it to pass before
// it asks for the lock again, rather than being refused among the writes.
TEST_F(UnindexedSearch, TheBuildWaitsForARunOfTheProgramsWritesToPass) {
    db.reset();
    CloseCurrentDatabase();
    rawExec(file,
            "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) "
            "SELECT i, i, 'Memo', 'note ' || i || ' on the monthly gas and water bills', 'Tax\\', 'Notes' "
            "FROM n;");
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    SearchIndexKeeper& keeper = SearchIndexKeeper::instance();
    keeper.keep(db);
    const auto built = [&] { return dao::TextIndex::builtPercent(*db, ObjectTextIndex()).value_or(-1); };
    QElapsedTimer t;
    t.start();
    while (built() < 1 && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Building);
    const int refusedBefore = dao::detail::WriteTurns::refusals(db->Name());
    // Writes one after another for a while, each on its own.
    int writes = 0;
    t.restart();
    while (t.elapsed() < 1500 || writes < 20) {
        try {
            db->Execute(QStringLiteral("UPDATE Object SET Keywords = 'k%1' WHERE ObjectID = 10").arg(writes));
        } catch (const dao::DaoError& e) {
            ADD_FAILURE() << "write " << writes << ": " << e.number() << " " << e.what();
        }
        ++writes;
    }
    // A keeper that asked among the writes was refused several times in a thousand; one that waits
    // for them to pass is refused only when a write begins in the instant between its look and its
    // ask, which a busy machine makes possible once or twice.
    EXPECT_LE(dao::detail::WriteTurns::refusals(db->Name()) - refusedBefore, 2) << writes << " writes";
    keeper.finish();
    EXPECT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Ready);
}

// A write of the program's meets every step of the build while it indexes: steps that give way
// are rolled back, and one that comes after several of them holds on, the write waiting for it,
// so that the build goes on however the writes fall.
TEST_F(UnindexedSearch, TheBuildGoesOnWhenAWriteMeetsEveryStep) {
    db.reset();
    CloseCurrentDatabase();
    // Long descriptions, so that each key takes a while to index and a write meets the step.
    rawExec(file,
            "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 199) "
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type, "
            "Description) SELECT i, i, 'Memo', 'note ' || i, 'Tax\\', 'Notes', replace(hex(zeroblob(500)), "
            "'00', 'gas and water ' || i || ' ') FROM n;");
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    const dao::DatabasePtr writer = dao::DBEngine::OpenDatabase(file, false, false, db->Connect());
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    const QString journal = file + QStringLiteral("-journal");
    std::thread meets([&] {
        while (!stop) {
            // A step of the keeper's has written: the write comes, and waits for it.
            if (!QFile::exists(journal)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            try {
                writer->Execute(
                    QStringLiteral("UPDATE Object SET ObjectContainer = 'Tax\\' WHERE ObjectID = 10"));
                ++writes;
            } catch (const dao::DaoError& e) {
                ADD_FAILURE() << e.number() << " " << e.what();
                return;
            }
            while (!stop && QFile::exists(journal))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    SearchIndexKeeper& keeper = SearchIndexKeeper::instance();
    keeper.keep(db);
    QElapsedTimer t;
    t.start();
    while (dao::TextIndex::state(*db, ObjectTextIndex()) != dao::TextIndexState::Ready && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    stop = true;
    meets.join();
    EXPECT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Ready)
        << writes << " writes";
    EXPECT_GT(writes, 0);
    keeper.finish();
    const TextSearch water{SearchField::Description, QStringLiteral("199")};
    EXPECT_EQ(sorted(FindObjects(db, water, SearchPath::Scan)), QList<qint32>{199});
    EXPECT_EQ(sorted(FindObjects(db, water, SearchPath::Indexed)), QList<qint32>{199});
}

// The build says 100 only once every index is built, the annotations' too.
TEST_F(UnindexedSearch, TheBuildSaysItIsDoneOnlyOnceTheLastIndexIs) {
    db.reset();
    CloseCurrentDatabase();
    rawExec(file,
            "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) "
            "SELECT i, i, 'Memo', 'note ' || i, 'Tax\\', 'Notes' FROM n;"
            "INSERT INTO Annotation (ObjectID, AnnoID, Annotation) SELECT ObjectID, ObjectID, "
            "'remark on ' || ObjectName FROM Object WHERE ObjectID >= 100;");
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    QList<int> percents;
    QList<dao::TextIndexState> annotationsAtHundred;
    bool ready = false;
    SearchIndexKeeper& keeper = SearchIndexKeeper::instance();
    const auto watch = QObject::connect(&keeper, &SearchIndexKeeper::building, [&](int percent) {
        percents << percent;
        if (percent == 100) annotationsAtHundred << dao::TextIndex::state(*db, AnnotationTextIndex());
    });
    const auto done = QObject::connect(&keeper, &SearchIndexKeeper::ready, [&] { ready = true; });
    FindObjects(db, TextSearch{Name, QStringLiteral("bill")});
    QElapsedTimer t;
    t.start();
    while (!ready && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(done);
    ASSERT_TRUE(ready);
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << ::testing::PrintToString(percents);
    for (dao::TextIndexState s : annotationsAtHundred) EXPECT_EQ(s, dao::TextIndexState::Ready);
    // A search of a catalogue indexed already, opened again, says nothing of a build.
    db.reset();
    CloseCurrentDatabase();
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    percents.clear();
    FindObjects(db, TextSearch{Name, QStringLiteral("bill")});
    addObject(db, 50, "late bill", "Tax\\", "Memo", {{"Type", "Notes"}});
    keeper.catchUp();
    ASSERT_TRUE(waitForTheKeeper());
    QObject::disconnect(watch);
    EXPECT_TRUE(percents.isEmpty()) << ::testing::PrintToString(percents);
}

TEST_F(UnindexedSearch, ACatalogueTheUserHasReadOnlyGetsNoIndex) {
    dbstate().DbReadOnly = true;
    const TextSearch search{Name, QStringLiteral("bill")};
    EXPECT_EQ(sorted(FindObjects(db, search)), (QList<qint32>{10, 11}));
    EXPECT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Absent);
}

TEST_F(UnindexedSearch, TheBuildWaitsForAnOpenTransaction) {
    SearchIndexKeeper::instance().keep(db);
    db->BeginTrans();
    SearchIndexKeeper::instance().finish();
    EXPECT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Building);
    db->CommitTrans();
    SearchIndexKeeper::instance().finish();
    EXPECT_EQ(dao::TextIndex::state(*db, ObjectTextIndex()), dao::TextIndexState::Ready);
}

TEST_F(UnindexedSearch, APatternTheEngineRefusesIsReportedOnEveryPath) {
    for (SearchPath p : {SearchPath::Indexed, SearchPath::Scan}) {
        EXPECT_THROW(FindObjects(db, TextSearch{Name, QStringLiteral("[c-a]bill")}, p), dao::DaoError);
    }
}

}  // namespace
