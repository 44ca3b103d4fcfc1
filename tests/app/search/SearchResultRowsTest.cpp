// The search windows' result rows on a small catalogue: rows of the current database listed by
// ObjectID beside rows of another catalogue with the same IDs, and item news reaching only the
// current database's rows.
#include <gtest/gtest.h>

#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectRecord.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchResultRows.h"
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

}  // namespace
