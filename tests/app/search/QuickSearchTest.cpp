// The quick search's queries on a small catalogue: words, connectors and the user's own
// wildcards; quotes; references listing their masters; the location limit with pattern
// characters and quotes in folder names; rich text compared by what it shows; annotations of
// deleted items; type filters and date ranges.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <unistd.h>

#include "app/search/QuickSearch.h"
#include "app/search/QuickSearchScan.h"
#include "platform/dao/Connection.h"
#include "platform/volumes/FakeVolumeTable.h"
#include "tests/app/search/SearchCatalogue.h"

using namespace klv;

namespace {

struct TextCase {
    const char* name;
    SearchField field;
    const char* text;
    const char* location;
    const char* filterBy;
    QList<qint32> ids;
};

class TextSearchCases : public klvtest::SearchCatalogue, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextSearchCases, ListsTheMastersOfTheMatchingRows) {
    const TextCase& c = GetParam();
    TextSearch search{c.field, QString::fromUtf8(c.text), QString::fromUtf8(c.filterBy),
                      QString::fromUtf8(c.location)};
    for (SearchPath path : {SearchPath::Indexed, SearchPath::Scan}) {
        QList<qint32> ids = FindObjects(db, search, path);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids) << (path == SearchPath::Scan ? "scan" : "indexed");
    }
}

// Rows matched but none of the type asked for: the search says so (the window then shows its
// list, empty).
TEST_P(TextSearchCases, SaysWhetherAnyRowMatchedWhateverItsType) {
    const TextCase& c = GetParam();
    TextSearch search{c.field, QString::fromUtf8(c.text), QString::fromUtf8(c.filterBy),
                      QString::fromUtf8(c.location)};
    TextSearch anyType = search;
    anyType.filterBy = QString::fromLatin1(kAllTypes);
    for (SearchPath path : {SearchPath::Indexed, SearchPath::Scan}) {
        bool matched = true;
        QList<qint32> ids;
        FindObjectsInBatches(
            db, search, [&](const QList<qint32>& batch, bool) { ids += batch; }, path, &matched);
        EXPECT_EQ(matched, !FindObjects(db, anyType, path).isEmpty())
            << (path == SearchPath::Scan ? "scan" : "indexed");
        if (!ids.isEmpty()) {
            EXPECT_TRUE(matched);
        }
    }
}

constexpr SearchField Name = SearchField::Name;
constexpr SearchField Keywords = SearchField::Keywords;
constexpr SearchField Description = SearchField::Description;
constexpr SearchField Annotation = SearchField::Annotation;

INSTANTIATE_TEST_SUITE_P(
    Catalogue, TextSearchCases,
    ::testing::Values(
        TextCase{"EitherWord", Name, "tax bill", "", "All", {1, 10, 11}},
        TextCase{"BothWords", Name, "tax AND bill", "", "All", {10}},
        TextCase{"ConnectorFirstIsAWord", Name, "AND bill", "", "All", {10, 11}},
        TextCase{"OwnWildcardInsideAWord", Name, "g?s", "", "All", {11}},
        TextCase{"DigitWildcard", Name, "200#", "", "All", {10}},
        TextCase{"QuoteInAWord", Name, "o'neil", "", "All", {12}},
        TextCase{"BlanksMatchEveryName", Name, " ", "", "All", {1, 2, 3, 10, 11, 12, 13, 15}},
        TextCase{"NothingMatches", Name, "zebra", "", "All", {}},
        TextCase{"LetterCaseAndNonAscii", Name, "STRAẞE ÄRGER", "", "All", {15}},
        // The reference's own name matches: its master is listed, once.
        TextCase{"ReferenceListsItsMaster", Name, "receipt gas", "", "All", {11}},
        TextCase{"OnlyTheReferenceMatches", Name, "receipt", "", "All", {11}},
        TextCase{"TypeFilter", Name, "bill", "", "Memo", {}},
        TextCase{"TypedTypeThatIsNoType", Name, "bill", "", "memo", {}},
        TextCase{"FoldersListedWithAll", Name, "odd", "", "All", {2, 3}},
        // The limit is a literal prefix: the sibling "Odd-x" is not inside "Odd*?#['%".
        TextCase{"LimitWithPatternCharacters", Name, "bill receipt", "Tax\\Odd*?#['%\\", "All", {10, 11}},
        TextCase{"LimitToSibling", Name, "bill", "Tax\\Odd-x\\", "All", {11}},
        TextCase{"LimitTakesSubfolders", Name, "bill", "Tax\\", "All", {10, 11}},
        TextCase{"Keywords", Keywords, "tax, energy", "", "All", {10, 11}},
        TextCase{"RichTextByWhatItShows", Description, "groceries AND weekend", "", "All", {12}},
        TextCase{"EscapedLetterOfRichText", Description, "café", "", "All", {12}},
        TextCase{"FontTableIsNotText", Description, "fonttbl", "", "All", {}},
        TextCase{"ControlWordIsNotText", Description, "deff0", "", "All", {}},
        TextCase{"PlainDescriptionAsItIs", Description, "Arial", "", "All", {13}},
        TextCase{"ParagraphMarkIsNotAWord", Description, "par", "", "All", {13}},
        TextCase{"AnnotationsListTheirItemsOnce", Annotation, "amount", "", "All", {10, 11}},
        TextCase{"AnnotationMarkupIsNotText", Annotation, "b0", "", "All", {}},
        TextCase{"AnnotationLimitOnTheItem", Annotation, "amount", "Tax\\Odd-x\\", "All", {11}},
        TextCase{"AnnotationTypeFilter", Annotation, "amount", "", "Memo", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class ScanInRanges : public klvtest::SearchCatalogue {
protected:
    // Memos named "ab <id>" for the ObjectIDs first to last, after the catalogue's own rows;
    // returns the place in the table of the first (ranges go by places).
    qint64 addMemos(int first, int last) {
        const QByteArray sql =
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, "
                "ObjectContainer, Type) SELECT i, i, 'Memo', 'ab ' || i, 'Tax\\', 'Notes' FROM n;")
                .arg(first)
                .arg(last)
                .toUtf8();
        klvtest::RawExec(file, sql.constData());
        sqlite3_stmt* at = nullptr;
        sqlite3_prepare_v2(db->connection()->db(), "SELECT rowid FROM Object WHERE ObjectID = ?1", -1, &at,
                           nullptr);
        sqlite3_bind_int(at, 1, first);
        const qint64 place = sqlite3_step(at) == SQLITE_ROW ? sqlite3_column_int64(at, 0) : -1;
        sqlite3_finalize(at);
        return place;
    }
};

TEST_F(ScanInRanges, ReadingEveryRowHandsTheItemsOfEachRangeOfTheTableAsItGoes) {
    // Rows far apart in the table, as a catalogue that grew over years holds them: a range of their
    // own each. The last one refers to the first of them.
    const auto add = [&](int at, int id, const char* name, int master) {
        const QByteArray sql = QStringLiteral(
                                   "INSERT INTO Object (rowid, ObjectID, MasterID, ObjectType, ObjectName, "
                                   "ObjectContainer, Type) VALUES (%1, %2, %3, 'Memo', '%4', 'Tax\\', "
                                   "'Notes')")
                                   .arg(at)
                                   .arg(id)
                                   .arg(master)
                                   .arg(QLatin1String(name))
                                   .toUtf8();
        ASSERT_EQ(sqlite3_exec(db->connection()->db(), sql.constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
    };
    add(20000, 70, "ab one", 70);
    add(300000, 60, "ab two", 60);
    add(900000, 50, "ab three", 50);
    add(950000, 40, "ab copy", 70);
    // Two letters: no index narrows them, on either path.
    for (SearchPath path : {SearchPath::Indexed, SearchPath::Scan}) {
        QList<QList<qint32>> batches;
        QList<bool> more;
        FindObjectsInBatches(
            db, TextSearch{Name, QStringLiteral("ab")},
            [&](const QList<qint32>& batch, bool m) {
                batches << batch;
                more << m;
            },
            path);
        EXPECT_EQ(batches, (QList<QList<qint32>>{{70}, {60}, {50}})) << int(path);
        EXPECT_EQ(more, (QList<bool>{true, true, false})) << int(path);
    }
}

// A search that leaves the rows past its first range to be read beside the window, and that read,
// find every matching row once between them: the rows on either side of the border too. Items by
// their places in the table, annotations by their items' ObjectIDs.
TEST_F(ScanInRanges, WhatTheFirstRangeLeavesIsReadFromTheRowAfterIt) {
    klvtest::RawExec(
        file,
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 219) "
        "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) "
        "SELECT i, i, 'Memo', 'ab ' || i, 'Tax\\', 'Notes' FROM n;"
        "INSERT INTO Annotation (ObjectID, AnnoID, Annotation) SELECT ObjectID, ObjectID, 'ab note' "
        "FROM Object WHERE ObjectID >= 100;");
    QList<qint32> expected;
    for (int id = 100; id < 220; ++id) expected << id;
    SetScanRanges(40);
    const auto programs = qScopeGuard([] { SetScanRanges(0); });
    for (SearchField field : {Name, Annotation}) {
        SCOPED_TRACE(int(field));
        const TextSearch search{field, QStringLiteral("ab")};
        const auto take = [](QList<qint32>& into) {
            return [&into](const QList<ListedColumns>& batch, bool) {
                for (const ListedColumns& l : batch) into << l.ObjectID;
            };
        };
        QList<qint32> found;
        RowsLeft left;
        FindListedInBatches(db, search, take(found), SearchPath::Scan, nullptr, &left);
        ASSERT_FALSE(left.isEmpty());
        ASSERT_LT(found.size(), expected.size());
        ReadRowsLeft(db, search, left, take(found));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
}

// A read beside the window ends when it is let go, within the range it reads: no range is read
// after, nothing more is said.
TEST_F(ScanInRanges, AReadBesideTheWindowEndsWithinItsRangeWhenLetGo) {
    addMemos(1000, 20999);
    std::atomic<int> ranges{0};
    std::atomic<bool> inRange{false};
    std::atomic<bool> letGo{false};
    std::atomic<int> rangesAfter{0};
    SetScanRanges(2000, [&] {
        if (letGo) {
            ++rangesAfter;
            return;
        }
        if (++ranges < 2) return;
        inRange = true;
        while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The scan is let go right after: the next range starts once it is.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    const auto programs = qScopeGuard([] { SetScanRanges(0); });
    int said = 0;
    auto scan =
        std::make_unique<QuickSearchScan>(db, TextSearch{Name, QStringLiteral("ab")}, RowsLeft{0, 30000});
    QObject::connect(scan.get(), &QuickSearchScan::finished, [&] { ++said; });
    QObject::connect(scan.get(), &QuickSearchScan::failed, [&] { ++said; });
    QElapsedTimer waited;
    waited.start();
    while (!inRange && waited.elapsed() < 60000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(inRange);
    letGo = true;
    scan.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(rangesAfter, 0);
    EXPECT_EQ(said, 0);
}

// A read beside the window tells it of its first rows at once, then of those found since at most
// every tenth of a second, however many ranges it read meanwhile: each telling has the list laid
// out and painted again. Every row comes, once.
TEST_F(ScanInRanges, AReadBesideTheWindowTellsItsFirstRowsAtOnceAndTheRestInFewBatches) {
    addMemos(1000, 5999);
    std::atomic<int> ranges{0};
    std::atomic<bool> firstTold{false};
    std::atomic<bool> waitedForFirst{false};
    // 100 ranges of 50 rows, each a few milliseconds apart; the second waits until the window has
    // the first rows.
    SetScanRanges(50, [&] {
        if (++ranges == 1) {
            QElapsedTimer waited;
            waited.start();
            while (!firstTold && waited.elapsed() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            waitedForFirst = firstTold.load();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    });
    const auto programs = qScopeGuard([] { SetScanRanges(0); });
    QList<qint32> found;
    int told = 0;
    bool finished = false;
    QElapsedTimer clock;
    clock.start();
    auto scan =
        std::make_unique<QuickSearchScan>(db, TextSearch{Name, QStringLiteral("ab")}, RowsLeft{0, 6000});
    QObject::connect(scan.get(), &QuickSearchScan::found, [&](const QList<ListedColumns>& rows, bool) {
        ++told;
        if (!rows.isEmpty()) firstTold = true;
        for (const ListedColumns& l : rows) found << l.ObjectID;
    });
    QObject::connect(scan.get(), &QuickSearchScan::finished, [&] { finished = true; });
    while (!finished && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(waitedForFirst);
    EXPECT_GE(ranges, 100);
    EXPECT_LE(told, 2 + clock.elapsed() / 100) << ranges << " ranges";
    std::sort(found.begin(), found.end());
    QList<qint32> expected;
    for (int id = 1000; id < 6000; ++id) expected << id;
    EXPECT_EQ(found, expected);
}

// A read beside the window hands each row's texts in blocks the list keeps as long as it lives,
// and lists of rows, neither with room to spare; every row keeps its own texts. Ranges whose
// texts run far past the last one's, or fall far short of it, are read into a block made for
// about the last one's.
TEST_F(ScanInRanges, AReadBesideTheWindowHandsItsRowsWithoutRoomToSpare) {
    const qint64 from = addMemos(1000, 1599);
    ASSERT_GT(from, 0);
    // Ranges of 50 rows: short texts, then long, then middling, over and over.
    klvtest::RawExec(file,
                     "UPDATE Object SET Description = 'd' || ObjectID || ':' || "
                     "substr(hex(zeroblob(3000)), 1, CASE (ObjectID / 50) % 3 WHEN 0 THEN 3 "
                     "WHEN 1 THEN 3000 ELSE 200 END) WHERE ObjectID >= 1000");
    const auto description = [](qint32 id) {
        const int length = (id / 50) % 3 == 0 ? 3 : (id / 50) % 3 == 1 ? 3000 : 200;
        return QStringLiteral("d%1:").arg(id) + QString(length, u'0');
    };
    SetScanRanges(50);
    const auto programs = qScopeGuard([] { SetScanRanges(0); });
    QList<QList<ListedColumns>> told;
    bool finished = false;
    auto scan = std::make_unique<QuickSearchScan>(db, TextSearch{Name, QStringLiteral("ab")},
                                                  RowsLeft{from, from + 700});
    QObject::connect(scan.get(), &QuickSearchScan::found,
                     [&](const QList<ListedColumns>& rows, bool) { told << rows; });
    QObject::connect(scan.get(), &QuickSearchScan::finished, [&] { finished = true; });
    QElapsedTimer clock;
    clock.start();
    while (!finished && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    ASSERT_TRUE(finished);
    QList<qint32> found;
    for (const QList<ListedColumns>& rows : std::as_const(told)) {
        EXPECT_EQ(rows.capacity(), rows.size());
        for (const ListedColumns& c : rows) {
            found << c.ObjectID;
            EXPECT_EQ(c.texts.capacity(), c.texts.size()) << c.ObjectID;
            const ObjectRecord r = c.record();
            EXPECT_EQ(r.ObjectName, QStringLiteral("ab %1").arg(c.ObjectID));
            EXPECT_EQ(r.Description, description(c.ObjectID)) << c.ObjectID;
        }
    }
    std::sort(found.begin(), found.end());
    QList<qint32> expected;
    for (int id = 1000; id < 1600; ++id) expected << id;
    EXPECT_EQ(found, expected);
}

// Another program that cuts the catalogue short while every row is read (a backup copied over it,
// a sync put back an older file) fails the read with an error; the program goes on. A page read
// through a mapping of the file would end the program instead, even on a disk fixed in the
// computer.
TEST_F(ScanInRanges, ACatalogueCutShortByAnotherProgramFailsTheReadNotTheProgram) {
    FakeVolumeTable fake;
    fake.add(QFileInfo(QFileInfo(file).canonicalPath()).canonicalFilePath(), DriveType::Fixed);
    volumes::ScopedVolumeTable scoped(fake);
    const qint64 from = addMemos(1000, 60999);
    ASSERT_GT(from, 0);
    // The file is cut a moment into the second range, while its statement reads; the third range
    // waits until it has been.
    int ranges = 0;
    std::thread cut;
    SetScanRanges(20000, [&] {
        if (++ranges == 1) {
            cut = std::thread([path = QFile::encodeName(file)] {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                EXPECT_EQ(::truncate(path.constData(), 16384), 0);
            });
        } else if (ranges == 2) {
            cut.join();
        }
    });
    const auto joined = qScopeGuard([&] {
        if (cut.joinable()) cut.join();
    });
    const auto programs = qScopeGuard([] { SetScanRanges(0); });
    bool failed = false;
    bool finished = false;
    auto scan = std::make_unique<QuickSearchScan>(db, TextSearch{Name, QStringLiteral("ab")},
                                                  RowsLeft{from, from + 30000});
    QObject::connect(scan.get(), &QuickSearchScan::failed, [&] { failed = true; });
    QObject::connect(scan.get(), &QuickSearchScan::finished, [&] { finished = true; });
    QElapsedTimer clock;
    clock.start();
    while (!failed && !finished && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(finished);
}

// A read beside the window that fails after some ranges hands every row it found before the
// failure, those not told yet too, and then the failure.
TEST_F(ScanInRanges, AReadThatFailsHandsEveryRowItFoundBeforeTheFailure) {
    const qint64 from = addMemos(1000, 1999);
    ASSERT_GT(from, 0);
    int ranges = 0;
    SetScanRanges(100, [&] {
        if (++ranges == 3) throw NumberedError(3021, QStringLiteral("the disk did not answer"));
    });
    const auto programs = qScopeGuard([] { SetScanRanges(0); });
    QList<qint32> found;
    QList<bool> order;  // true for rows, false for the failure
    bool ended = false;
    auto scan = std::make_unique<QuickSearchScan>(db, TextSearch{Name, QStringLiteral("ab")},
                                                  RowsLeft{from, from + 5000});
    QObject::connect(scan.get(), &QuickSearchScan::found, [&](const QList<ListedColumns>& rows, bool) {
        order << true;
        for (const ListedColumns& l : rows) found << l.ObjectID;
    });
    QObject::connect(scan.get(), &QuickSearchScan::finished, [&] { ended = true; });
    QObject::connect(scan.get(), &QuickSearchScan::failed, [&](int number) {
        EXPECT_EQ(number, 3021);
        order << false;
        ended = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!ended && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    ASSERT_TRUE(ended);
    ASSERT_FALSE(order.isEmpty());
    EXPECT_FALSE(order.last());
    std::sort(found.begin(), found.end());
    QList<qint32> expected;
    for (int id = 1000; id < 1300; ++id) expected << id;
    EXPECT_EQ(found, expected) << ranges << " ranges";
}

class DateSearchTest : public klvtest::SearchCatalogue {};

TEST_F(DateSearchTest, FilesByModifiedMemosAndLinksByRegisteredBothEndsIncluded) {
    DateSearch search;
    search.from = at(5, 0);
    search.to = at(6, 12);
    QList<qint32> ids = FindObjectsByDate(db, search);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint32>{10, 12, 13}));

    search.filterBy = QStringLiteral("Memo");
    EXPECT_EQ(FindObjectsByDate(db, search), QList<qint32>{12});

    search.filterBy = QStringLiteral("All");
    search.location = QStringLiteral("Tax\\Odd-x\\");
    EXPECT_EQ(FindObjectsByDate(db, search), QList<qint32>{13});
}

TEST_F(DateSearchTest, CabinetsAndFoldersAreNeverFoundByDate) {
    DateSearch search;
    search.from = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    search.to = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
    QList<qint32> ids = FindObjectsByDate(db, search);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint32>{10, 11, 12, 13, 15}));
}

}  // namespace
