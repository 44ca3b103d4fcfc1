// The search windows' result rows on a small catalogue: rows of the current database listed by
// ObjectID beside rows of another catalogue with the same IDs, and item news reaching only the
// current database's rows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "app/search/SearchResultRows.h"
#include "support/DocumentLooks.h"
#include "tests/app/search/SearchCatalogue.h"

using namespace klv;

namespace {

class SearchResultRowsTest : public klvtest::SearchCatalogue {
protected:
    using Rows = SearchResultRows;
    static AdvancedResultRow elsewhere(qint32 id, const QString& name) {
        AdvancedResultRow r;
        r.dbPath = QStringLiteral("/elsewhere/other.klv");
        r.ObjectID = id;
        r.ObjectType = QStringLiteral("Folder");
        r.name = name;
        return r;
    }
    QStringList names() const {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r) out << rows.at(r).name;
        return out;
    }

    // Every cell of every row, with the row's icon, once the rows read have settled.
    static QList<QStringList> cells(Rows& r) {
        for (int i = 0; i < r.rowCount(); ++i) r.at(i);
        QCoreApplication::processEvents();
        QList<QStringList> out;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList row{r.iconKey(i)};
            for (int col = 0; col < r.columnCount(); ++col) row << r.data(r.index(i, col)).toString();
            out << row;
        }
        return out;
    }
    static inline const QList<Rows::Field> kEveryField{Rows::Name,     Rows::Status,      Rows::Date,
                                                       Rows::Location, Rows::Description, Rows::Database,
                                                       Rows::ID,       Rows::Blank};

    Rows rows{{Rows::Name, Rows::Location, Rows::ID}, QuickResultRowOf};
};

TEST_F(SearchResultRowsTest, TheSameIdOfTwoCataloguesMakesTwoRowsAndNoKeyIsListedTwice) {
    rows.setIds({10, 11, 10});
    rows.append({elsewhere(10, "other ten"), elsewhere(10, "other ten again")});
    rows.appendIds({11, 12, 12});
    EXPECT_EQ(names(), (QStringList{"tax bill 2004", "gas bill", "other ten", "O'Neil letter"}));
    EXPECT_EQ(rows.data(rows.index(1, 2)).toString(), "11");
    EXPECT_EQ(rows.data(rows.index(3, 1)).toString(), "Tax\\");
    EXPECT_EQ(rows.iconKey(3), "notes");
}

// A list of thousands is emptied at once and freed off the window's thread only once the search
// that follows had its turn; a short list is freed where it is let go.
TEST_F(SearchResultRowsTest, AListOfThousandsLetGoIsFreedAfterTheNextSearchsTurn) {
    const auto many = [](int from) {
        QList<AdvancedResultRow> out;
        for (int id = from; id < from + 3000; ++id) out << elsewhere(id, QStringLiteral("row %1").arg(id));
        return out;
    };
    rows.append(many(1));
    rows.clear();
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_TRUE(rows.lettingGo());
    // The next search lists its rows while the last list waits.
    rows.append(many(5001));
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows.lettingGo());
    EXPECT_EQ(rows.rowCount(), 3000);
    EXPECT_EQ(rows.at(0).name, "row 5001");
    // Let go in turn while the first still waits: both go.
    rows.setIds({10});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rows.lettingGo(); }, 10000));
    EXPECT_EQ(names(), QStringList{"tax bill 2004"});

    rows.clear();
    EXPECT_FALSE(rows.lettingGo());
}

TEST_F(SearchResultRowsTest, NewsReachOnlyTheCurrentDatabasesRowsAndAChangedItemThatIsGoneLeaves) {
    rows.setIds({10, 11, 12});
    rows.append({elsewhere(11, "other eleven"), elsewhere(12, "other twelve")});
    db->Execute(QStringLiteral("update Object set ObjectName = 'water bill' where ObjectID = 11"));
    db->Execute(QStringLiteral("delete from Object where ObjectID = 12"));
    AnnounceObjects({11, 12}, ItemChange::Changed);
    EXPECT_EQ(names(), (QStringList{"tax bill 2004", "water bill", "other eleven", "other twelve"}));
    AnnounceObjects({10}, ItemChange::Removed);
    EXPECT_EQ(names(), (QStringList{"water bill", "other eleven", "other twelve"}));
}

TEST_F(SearchResultRowsTest, AChangedItemTheWindowNoLongerShowsLeaves) {
    Rows picky{{Rows::Name},
               [](const ObjectRecord& r, const QString& dbPath) -> std::optional<AdvancedResultRow> {
                   if (r.ObjectName.startsWith(QLatin1String("hidden"))) return std::nullopt;
                   return QuickResultRowOf(r, dbPath);
               }};
    picky.setIds({10, 11, 12});
    ASSERT_EQ(picky.at(1).name, "gas bill");
    db->Execute(QStringLiteral("update Object set ObjectName = 'hidden bill' where ObjectID = 11"));
    db->Execute(QStringLiteral("update Object set ObjectName = 'new letter' where ObjectID = 12"));
    AnnounceObjects({11, 12}, ItemChange::Changed);
    ASSERT_EQ(picky.rowCount(), 2);
    EXPECT_EQ(picky.at(0).name, "tax bill 2004");
    EXPECT_EQ(picky.at(1).name, "new letter");
}

TEST_F(SearchResultRowsTest, ARestoredFilesMarkComesOnceItsDocumentIsFoundWithoutTheListWaitingForIt) {
    db->Execute(QStringLiteral("update Object set Status = 14, Restored = 'Ver2' where ObjectID = 10"));
    QFile document(path("bill.pdf"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.close();
    Rows listed{{Rows::Name, Rows::Status}, QuickResultRowOf};
    listed.setIds({11, 10});
    QSignalSpy changed(&listed, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(listed.data(listed.index(1, 1)).toString(), "AM");
    ASSERT_TRUE(klvtest::LooksAnswered());
    EXPECT_EQ(listed.data(listed.index(1, 1)).toString(), "AMR(Ver2)");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), listed.index(1, 1));
}

TEST_F(SearchResultRowsTest, SortingByTextReadsRowsBeyondTheFirstScreenful) {
    // Names run against the IDs, and more rows than one read takes.
    const int count = Rows::kBatch + 44;
    QList<qint32> ids;
    for (int i = 0; i < count; ++i) {
        addObject(db, 1000 + i, QStringLiteral("item %1").arg(count - i, 3, 10, QLatin1Char('0')), "Tax\\",
                  "Folder");
        ids << 1000 + i;
    }
    rows.setIds(ids + QList<qint32>{12});
    rows.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(rows.at(0).name, "item 001");
    EXPECT_EQ(rows.at(count - 1).name, QStringLiteral("item %1").arg(count, 3, 10, QLatin1Char('0')));
    // IDs sort as numbers: 12 before 1000, though "1000" sorts first as text.
    rows.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(rows.at(0).ObjectID, 12);
    rows.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(rows.data(rows.index(0, 2), Rows::SortRole).toInt(), 1000 + count - 1);
}

void rename(const dao::DatabasePtr& db, qint32 id, const QString& name) {
    db->Execute(QStringLiteral("update Object set ObjectName = '%1' where ObjectID = %2").arg(name).arg(id));
    AnnounceObjects({id}, ItemChange::Changed);
}

void remove(const dao::DatabasePtr& db, qint32 id) {
    db->Execute(QStringLiteral("delete from Object where ObjectID = %1").arg(id));
    AnnounceObjects({id}, ItemChange::Removed);
}

// A list fed in batches makes a row only when it is shown: rows shown from an early batch, a sort
// across batches, a later batch left unread, an item renamed after its row was made and another
// removed. Each row still shows its own item, in the order the list had them, the selection stays
// on its items through the sort, and a row handed out stays what it was while others are read.
TEST_F(SearchResultRowsTest, RowsMadeWhenShownKeepTheirOwnItemsThroughBatchesSortsAndNews) {
    // Names run against the IDs; the search reads them in batches of a few rows.
    const int count = 300;
    QHash<qint32, QString> nameOf;
    for (int i = 0; i < count; ++i) {
        nameOf.insert(1000 + i, QStringLiteral("row %1").arg(count - i, 3, 10, QLatin1Char('0')));
        addObject(db, 1000 + i, nameOf.value(1000 + i), "Tax\\", "Folder");
    }
    SetScanRanges(70);
    const auto programs = qScopeGuard([] { SetScanRanges(0); });
    QList<QList<ListedColumns>> batches;
    ReadRowsLeft(db, TextSearch{SearchField::Name, QStringLiteral("row")}, RowsLeft{0, 100000},
                 [&](const QList<ListedColumns>& batch, bool) {
                     if (!batch.isEmpty()) batches << batch;
                 });
    ASSERT_GE(batches.size(), 4);
    const auto idOf = [&](int r) { return rows.data(rows.index(r, 0), Rows::ObjectIdRole).toInt(); };
    QItemSelectionModel selection(&rows);

    rows.appendListed(batches[0]);
    for (int r = 0; r < 10; ++r) rows.data(rows.index(r, 0));
    const AdvancedResultRow& early = rows.at(0);
    const qint32 earlyId = idOf(0);
    selection.select(rows.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const qint32 selectedId = idOf(3);
    rows.appendListed(batches[1]);
    rows.sort(0, Qt::AscendingOrder);
    rows.appendListed(batches[2]);
    const qint32 renamed = batches[0][5].ObjectID;
    const qint32 removed = batches[1][2].ObjectID;
    rename(db, renamed, QStringLiteral("row renamed"));
    nameOf[renamed] = QStringLiteral("row renamed");
    remove(db, removed);
    for (qsizetype b = 3; b < batches.size(); ++b) rows.appendListed(batches[b]);

    // The two first batches sorted by name as they were then, the rest in the order they came.
    QStringList sorted, later;
    for (qsizetype b = 0; b < batches.size(); ++b) {
        for (const ListedColumns& l : std::as_const(batches[b])) {
            if (l.ObjectID != removed) (b < 2 ? sorted : later) << l.record().ObjectName;
        }
    }
    sorted.sort();
    sorted.replace(sorted.indexOf(batches[0][5].record().ObjectName), QStringLiteral("row renamed"));
    QStringList shown;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const qint32 id = idOf(r);
        EXPECT_EQ(rows.at(r).ObjectID, id) << r;
        EXPECT_EQ(rows.data(rows.index(r, 0)).toString(), nameOf.value(id)) << r;
        EXPECT_EQ(rows.data(rows.index(r, 2)).toString(), QString::number(id)) << r;
        shown << rows.at(r).name;
    }
    EXPECT_EQ(shown, sorted + later);
    const QModelIndexList chosen = selection.selectedRows();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(idOf(chosen[0].row()), selectedId);
    EXPECT_EQ(early.ObjectID, earlyId);
    EXPECT_EQ(early.name, nameOf.value(earlyId));
}

// Every way the quick search reaches its rows hands the list what it would read of them by their
// ObjectIDs: through the index (the rows read, or judged by what the index kept of them and read
// when shown), within a folder, and reading every row.
TEST_F(SearchResultRowsTest, EveryPathOfTheQuickSearchListsWhatItsIdsList) {
    SearchIndexKeeper::instance().keep(db);
    SearchIndexKeeper::instance().finish();
    const auto programs = qScopeGuard([] { SetIndexKeptColumnsFrom(-1); });
    struct Path {
        const char* what;
        SearchPath path;
        qsizetype keptFrom;
        QString text;
        QString location;
    };
    for (const Path& p : {Path{"index, rows read", SearchPath::Indexed, -1, "bill", ""},
                          Path{"index, kept columns", SearchPath::Indexed, 0, "bill", ""},
                          Path{"a reference through the index", SearchPath::Indexed, -1, "copy", ""},
                          Path{"folder", SearchPath::Indexed, -1, "*", "Tax\\"},
                          Path{"every row", SearchPath::Scan, -1, "*", ""}}) {
        SetIndexKeptColumnsFrom(p.keptFrom);
        const TextSearch search{SearchField::Name, p.text, QStringLiteral("All"), p.location};
        Rows listed{kEveryField, QuickResultRowOf}, byId{kEveryField, QuickResultRowOf};
        FindListedInBatches(
            db, search, [&](const QList<ListedColumns>& batch, bool) { listed.appendListed(batch); }, p.path);
        FindObjectsInBatches(
            db, search, [&](const QList<qint32>& ids, bool) { byId.appendIds(ids); }, p.path);
        const QList<QStringList> shown = cells(listed);
        EXPECT_FALSE(shown.isEmpty()) << p.what;
        EXPECT_EQ(shown, cells(byId)) << p.what;
    }
}

// The fields of an item that a list is handed with the rows found.
QVariantList listedFields(const ObjectRecord& r) {
    return {r.ObjectID,   r.masterID,     r.ObjectType,     r.ObjectName,  r.ObjectContainer, r.Type,
            r.TypeIsNull, r.FilePath,     r.FilePathIsNull, r.Description, r.Restored,        r.Published,
            r.Status,     r.StatusIsNull, r.RegisteredOn,   r.Modified};
}

// The columns handed with the rows a search read are the item's own, each in its place, on every path
// that reads rows: a file registered on one day and changed on another, a memo of Nulls, a reference
// that hands its master, texts of every kind.
TEST_F(SearchResultRowsTest, TheColumnsHandedWithTheRowsFoundAreTheItemsOwn) {
    addObject(db, 30, QStringLiteral("dated file"), "Tax\\", "Electronic Files",
              {{"Type", ".txt"},
               {"FilePath", "dated.txt"},
               {"Description", "changed since"},
               {"Restored", "Yes"},
               {"Published", "No"},
               {"Status", statusbit::Registered},
               {"RegisteredOn", at(3, 8)},
               {"Modified", at(7, 9)}});
    addObject(db, 31, QStringLiteral("dated memo"), "Tax\\", "Memo", {{"RegisteredOn", at(4, 10)}});
    addObject(db, 32, QStringLiteral("dated copy"), "Tax\\Odd-x\\", "Electronic Files", {{"MasterID", 30}});
    // Texts beyond ASCII and with a NUL inside, and empty texts beside the memo's Nulls, handed in
    // one block with the rows above.
    addObject(db, 33, QStringLiteral("dated Zoë 東京"), "Tax\\", "Memo",
              {{"Description", QString::fromUtf8("a\0b €", 7)}, {"RegisteredOn", at(5, 11)}});
    addObject(db, 34, QStringLiteral("dated blank"), "Tax\\", "Electronic Files",
              {{"FilePath", ""}, {"Description", ""}});
    // Lengths on either side of where a length takes one byte more to keep.
    const int lengths[] = {126, 127, 16382, 16383};
    for (int i = 0; i < 4; ++i) {
        addObject(db, 35 + i, QStringLiteral("dated %1").arg(lengths[i]), "Tax\\", "Memo",
                  {{"Description", QString(lengths[i], QChar(u'a' + i))}, {"Restored", "Yes"}});
    }
    SearchIndexKeeper::instance().keep(db);
    SearchIndexKeeper::instance().finish();
    const TextSearch everywhere{SearchField::Name, QStringLiteral("dated"), QStringLiteral("All"), QString()};
    TextSearch inFolder = everywhere;
    inFolder.location = QStringLiteral("Tax\\");
    const std::function<void(const std::function<void(const QList<ListedColumns>&, bool)>&)> paths[] = {
        [&](const auto& each) { FindListedInBatches(db, everywhere, each, SearchPath::Indexed); },
        [&](const auto& each) { FindListedInBatches(db, everywhere, each, SearchPath::Scan); },
        [&](const auto& each) { FindListedInBatches(db, inFolder, each, SearchPath::Indexed); },
        [&](const auto& each) {
            ReadRowsLeft(db, everywhere, RowsLeft{0, 1000}, each);
        },
    };
    for (size_t p = 0; p < std::size(paths); ++p) {
        SCOPED_TRACE(testing::Message() << "path " << p);
        QList<qint32> ids;
        paths[p]([&](const QList<ListedColumns>& batch, bool) {
            for (const ListedColumns& l : batch) {
                ids << l.ObjectID;
                ASSERT_TRUE(l.read);
                const std::optional<ObjectRecord> item = ReadObjectByID(db, l.ObjectID);
                ASSERT_TRUE(item);
                EXPECT_EQ(listedFields(l.record()), listedFields(*item)) << l.ObjectID;
            }
        });
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (QList<qint32>{30, 31, 33, 34, 35, 36, 37, 38}));
    }
}

// A search that reads every row lets go of the catalogue between its ranges, so that a write of the
// program's (a note added, the index keeper's commit) gets its turn while it reads on: another
// connection takes the exclusive lock a commit needs, without waiting, between every two ranges.
// Every row is still read once.
TEST_F(SearchResultRowsTest, AWriteGetsItsTurnBetweenTheRangesOfAScanOfEveryRow) {
    QList<qint32> expected;
    for (int i = 0; i < 300; ++i) {
        addObject(db, 1000 + i, QStringLiteral("scan row %1").arg(i), "Tax\\", "Folder");
        expected << 1000 + i;
    }
    int turns = 0;
    int refused = 0;
    SetScanRanges(40, [&] {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 0);
        ++turns;
        if (sqlite3_exec(other, "begin exclusive; commit", nullptr, nullptr, nullptr) != SQLITE_OK) ++refused;
        sqlite3_close(other);
    });
    const auto programs = qScopeGuard([] { SetScanRanges(0); });
    QList<qint32> found;
    ReadRowsLeft(db,
                 TextSearch{SearchField::Name, QStringLiteral("scan row"), QStringLiteral("All"), QString()},
                 RowsLeft{0, 1400}, [&](const QList<ListedColumns>& batch, bool) {
                     for (const ListedColumns& l : batch) found << l.ObjectID;
                 });
    EXPECT_GE(turns, 8);
    EXPECT_EQ(refused, 0);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

// How rows reach the list and what happens to their items meanwhile.
struct HandedCase {
    const char* what;
    // Run after the search read the rows, before they reach the list (true) or after (false).
    bool before;
    std::function<void(const dao::DatabasePtr&)> change;
    QStringList names;  // the names then shown, sorted
    const char* text = "*";
};

void PrintTo(const HandedCase& c, std::ostream* os) { *os << c.what; }

class RowsHandedWithTheirColumns : public SearchResultRowsTest,
                                   public testing::WithParamInterface<HandedCase> {};

const QStringList kAllNames{"<b>bold</b> <img src=\"x.png\">",
                            "Bank site",
                            "O'Neil letter",
                            "Odd*?#['%",
                            "Odd-x",
                            "Straße Ärger",
                            "Tax",
                            "gas bill",
                            "tax bill 2004"};

QStringList without(QStringList names, const QString& gone, const QString& instead = QString()) {
    names.removeOne(gone);
    if (!instead.isEmpty()) names << instead;
    names.sort();
    return names;
}

// A list fed the columns a search that reads every row read shows what a list that reads its rows
// by ObjectID when they are shown shows: every column under both windows' readers, icons, names
// with markup as their text, and items changed or deleted after the search read them, whether
// their news comes before the rows reach the list or after.
TEST_P(RowsHandedWithTheirColumns, ShowWhatRowsReadByTheirIdsShow) {
    addObject(db, 20, QStringLiteral("<b>bold</b> <img src=\"x.png\">"), "Tax\\", "Electronic Files",
              {{"Type", ".png"},
               {"FilePath", "<i>x</i>.png"},
               {"Status", statusbit::Registered | statusbit::Archived},
               {"Published", "Yes"},
               {"Modified", at(7, 9)},
               {"Description", "<u>plain</u>"}});
    const QList<Rows::Field>& every = kEveryField;
    const Rows::Reader advanced = [](const ObjectRecord& r, const QString& dbPath) {
        return ResultRowOf(r, dbPath, true);
    };
    // Each reader's list fed both ways.
    Rows handedQuick{every, QuickResultRowOf}, byIdQuick{every, QuickResultRowOf};
    Rows handedAdvanced{every, advanced}, byIdAdvanced{every, advanced};
    QList<QList<ListedColumns>> batches;
    const HandedCase& c = GetParam();
    ReadRowsLeft(db,
                 TextSearch{SearchField::Name, QString::fromUtf8(c.text), QStringLiteral("All"), QString()},
                 RowsLeft{0, 1000}, [&](const QList<ListedColumns>& batch, bool) { batches << batch; });
    if (c.change && c.before) c.change(db);
    for (const QList<ListedColumns>& batch : std::as_const(batches)) {
        QList<qint32> ids;
        for (const ListedColumns& l : batch) ids << l.ObjectID;
        for (Rows* r : {&handedQuick, &handedAdvanced}) r->appendListed(batch);
        for (Rows* r : {&byIdQuick, &byIdAdvanced}) r->appendIds(ids);
    }
    if (c.change && !c.before) c.change(db);
    // Every cell, once the rows read have settled.
    const QList<QStringList> quick = cells(handedQuick);
    EXPECT_EQ(quick, cells(byIdQuick));
    EXPECT_EQ(cells(handedAdvanced), cells(byIdAdvanced));
    QStringList names;
    for (const QStringList& row : quick) names << row.at(1);
    names.sort();
    EXPECT_EQ(names, c.names);
    const auto bold =
        std::find_if(quick.begin(), quick.end(), [](const QStringList& r) { return r.at(7) == "20"; });
    if (!names.contains(kAllNames.first())) return;
    ASSERT_NE(bold, quick.end());
    EXPECT_EQ(*bold, (QStringList{"electronic", "<b>bold</b> <img src=\"x.png\">", "AP", "", "Tax\\",
                                  "<u>plain</u>", file, "20", ""}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowsHandedWithTheirColumns,
    testing::Values(HandedCase{"unchanged", true, nullptr, kAllNames},
                    // Found through a reference: its master is read with the columns.
                    HandedCase{"throughAReference", true, nullptr, {"gas bill"}, "copy"},
                    HandedCase{"changedBeforeListed", true, [](auto db) { rename(db, 11, "water bill"); },
                               without(kAllNames, "gas bill", "water bill")},
                    HandedCase{"changedAfterListed", false, [](auto db) { rename(db, 11, "water bill"); },
                               without(kAllNames, "gas bill", "water bill")},
                    HandedCase{"deletedBeforeListed", true, [](auto db) { remove(db, 12); },
                               without(kAllNames, "O'Neil letter")},
                    HandedCase{"deletedAfterListed", false, [](auto db) { remove(db, 12); },
                               without(kAllNames, "O'Neil letter")}),
    [](const testing::TestParamInfo<HandedCase>& info) { return std::string(info.param.what); });

}  // namespace
