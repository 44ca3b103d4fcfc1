// Associations between items: making them (master rows, one row per pair, types), listing
// types and associated items, the one-query test for many rows, removing, read-only databases.
#include "support/DbFixture.h"

#include <QSignalSpy>

#include "app/common/CurrentDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/associations/ClsAssociate.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"

using namespace klv;

namespace {

const QString kReadOnly = QStringLiteral("Cannot update. Database or object is read-only.");

class Associations : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        file = makeDatabase(QStringLiteral("cab.klv"));
        dao::DatabasePtr db = rawOpen(file);
        addObject(db, 1, "Cab", QVariant(), "Cabinet");
        for (int id : {5, 8, 9, 10}) addObject(db, id, QStringLiteral("Doc%1").arg(id), "Cab\\", "Memo");
        // A reference row of item 5 in another place.
        addObject(db, 6, "Doc5", "Cab\\Other\\", "Memo", {{"MasterID", 5}});
        db->Close();
        makeCurrent(file);
    }
    // Every row as "P-A:type", in the order written.
    QStringList rows() {
        dao::DatabasePtr db = rawOpen(file, true);
        if (!db->HasTable(QStringLiteral("Associate"))) return {QStringLiteral("<no table>")};
        QStringList out;
        dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("select * from Associate order by rowid"));
        for (; !rs->IsEOF(); rs->MoveNext()) {
            out << QStringLiteral("%1-%2:%3")
                       .arg(rs->Field("PObjID").toInt())
                       .arg(rs->Field("AObjID").toInt())
                       .arg(rs->Field("AType").toString());
        }
        return out;
    }
    void store(const QList<std::tuple<int, int, QString>>& pairs) {
        dao::DatabasePtr db = rawOpen(file);
        if (!db->HasTable(QStringLiteral("Associate"))) db->AppendTable(schema::AssociateTable());
        for (const auto& [p, a, type] : pairs)
            addRow(db, "Associate", {{"PObjID", p}, {"AObjID", a}, {"AType", type}});
    }
    bool associate(qint32 primary, const QList<qint32>& secondary, QString type) {
        return associations.AssociateObjects(primary, secondary, type);
    }
    void makeReadOnly() {
        ResetDbState();
        attributes.setAttributes(file, attr::ReadOnly);
        makeCurrent(file);
    }

    QString file;
    ClsAssociate associations;
    const QString connect = DatabaseConnectText();
};

TEST_F(Associations, BeforeTheFirstAssociationNothingIsListedAndNothingIsTold) {
    EXPECT_EQ(rows(), QStringList{"<no table>"});
    EXPECT_TRUE(associations.GetAssociations(file, connect).isEmpty());
    EXPECT_TRUE(associations.GetAssociatedObjIDs(file, connect, 5, true).isEmpty());
    EXPECT_FALSE(associations.IsAssociated(file, connect, 5));
    EXPECT_TRUE(associations.AssociatedAmong(file, connect, {5, 8}).isEmpty());
    expectMessages({});
}

TEST_F(Associations, TheFirstAssociationCreatesTheTableAndJoinsMasterRows) {
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    QString type = QStringLiteral("  Letters ");
    // Pasted onto the reference row 6: the association belongs to its master 5.
    EXPECT_TRUE(associations.AssociateObjects(6, {8, 9}, type));
    EXPECT_EQ(type, "Letters");
    EXPECT_EQ(rows(), QStringList({"5-8:Letters", "5-9:Letters"}));
    ASSERT_EQ(news.size(), 1);
    EXPECT_EQ(news.first().first().value<QList<qint32>>(), QList<qint32>({5, 8, 9}));
    expectMessages({});
}

TEST_F(Associations, TypesAreTrimmedAndNoneWhenNoneIsGiven) {
    QString none;
    EXPECT_TRUE(associations.AssociateObjects(5, {8}, none));
    EXPECT_EQ(none, "None");
    // Pasted onto itself, or onto another row of the same master: the master with itself.
    EXPECT_TRUE(associate(5, {6}, "Self"));
    EXPECT_EQ(rows(), QStringList({"5-8:None", "5-5:Self"}));
}

TEST_F(Associations, APairIsStoredOnceInTheDirectionItWasFirstMade) {
    ASSERT_TRUE(associate(5, {8}, "Letters"));
    // Again with another type (case counts): the row made in this direction takes it.
    EXPECT_TRUE(associate(6, {8}, "letters"));
    // The other way round: no second row, and the type stays.
    EXPECT_TRUE(associate(8, {5, 6}, "Other"));
    EXPECT_EQ(rows(), QStringList{"5-8:letters"});

    // A type of blanks becomes empty: the existing row keeps its type...
    EXPECT_TRUE(associate(5, {8}, "   "));
    EXPECT_EQ(rows(), QStringList{"5-8:letters"});
    // ...and a new row with it is refused, silently.
    EXPECT_FALSE(associate(5, {9}, "   "));
    EXPECT_EQ(rows(), QStringList{"5-8:letters"});
    expectMessages({});
}

TEST_F(Associations, TheFirstFailureEndsTheCallSilentlyAndKeepsEarlierRows) {
    // No row for the primary or a secondary ObjectID.
    EXPECT_FALSE(associate(77, {8}, "x"));
    EXPECT_FALSE(associate(5, {8, 77, 9}, "x"));
    EXPECT_EQ(rows(), QStringList{"5-8:x"});
    // A type wider than the column.
    EXPECT_FALSE(associate(5, {9, 10}, QString(33, QLatin1Char('t'))));
    EXPECT_TRUE(associate(5, {9}, QString(32, QLatin1Char('t'))));
    EXPECT_EQ(rows(), QStringList({"5-8:x", "5-9:" + QString(32, QLatin1Char('t'))}));
    expectMessages({});
}

TEST_F(Associations, AssociatedObjectsAreListedOncePerItemWithTheTypeOfTheFirstRow) {
    store({{5, 8, "A"}, {5, 9, "B"}, {5, 10, "C"}, {5, 8, "D"}, {5, 0, "E"}, {9, 5, "F"}});
    EXPECT_EQ(associations.GetAssociatedObjIDs(file, connect, 5, true),
              QList<AssociatedObject>({{8, "A"}, {9, "B"}, {10, "C"}}));
    EXPECT_EQ(associations.GetAssociatedObjIDs(file, connect, 5, false), QList<AssociatedObject>({{9, "F"}}));
    EXPECT_EQ(associations.GetAssociatedObjIDs(file, connect, 8, false), QList<AssociatedObject>({{5, "A"}}));
    EXPECT_TRUE(associations.GetAssociatedObjIDs(QString(), connect, 5, true).isEmpty());
    // An empty path leaves the current database alone.
    EXPECT_EQ(dbstate().CurrentDbPath, file);
}

TEST_F(Associations, TheTypeListHoldsEachTrimmedTypeOnce) {
    store({{5, 8, "Letters"}, {5, 9, " Letters "}, {5, 10, "None"}, {8, 9, "letters"}});
    const QStringList types = associations.GetAssociations(file, connect);
    // The engine's DISTINCT ignores case, so "letters" is one with "Letters".
    QStringList sorted = types;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(sorted, QStringList({"Letters", "None"}));
    EXPECT_TRUE(associations.GetAssociations(QString(), connect).isEmpty());
}

TEST_F(Associations, IsAssociatedLooksAtBothSides) {
    store({{5, 8, "A"}});
    for (const auto& [id, expected] : {std::pair{5, true}, {8, true}, {9, false}, {0, false}}) {
        EXPECT_EQ(associations.IsAssociated(file, connect, id), expected) << id;
    }
}

// The explorer's mark for a whole folder: one question for any number of rows, more than the
// engine binds values to one statement.
TEST_F(Associations, AssociatedAmongFindsTheRowsOnEitherSide) {
    store({{5, 8, "A"}, {9, 1100, "B"}, {2000, 3000, "C"}, {39000, 41000, "D"}});
    EXPECT_EQ(associations.AssociatedAmong(file, connect, {5, 10, 5, 8}), QSet<qint32>({5, 8}));
    QList<qint32> many;
    for (int id = 1; id <= 40000; ++id) many << id;
    EXPECT_EQ(associations.AssociatedAmong(file, connect, many),
              QSet<qint32>({5, 8, 9, 1100, 2000, 3000, 39000}));
    EXPECT_TRUE(associations.AssociatedAmong(file, connect, {}).isEmpty());
    expectMessages({});
}

TEST_F(Associations, RemovingTakesOnlyTheStoredDirection) {
    store({{5, 8, "A"}, {9, 5, "B"}});
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    associations.AssociationRemove(8, 5);
    EXPECT_EQ(rows(), QStringList({"5-8:A", "9-5:B"}));
    EXPECT_TRUE(news.isEmpty());
    associations.AssociationRemove(5, 8);
    EXPECT_EQ(rows(), QStringList{"9-5:B"});
    ASSERT_EQ(news.size(), 1);
    EXPECT_EQ(news.first().first().value<QList<qint32>>(), QList<qint32>({5, 8}));
}

TEST_F(Associations, RemovingPassesEngineErrorsToTheCaller) {
    try {
        associations.AssociationRemove(5, 8);
        ADD_FAILURE() << "no error for a missing table";
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.number(), dao::jet::TableNotFound);
    }
    CloseCurrentDatabase();
    EXPECT_NO_THROW(associations.AssociationRemove(5, 8));
}

TEST_F(Associations, AReadOnlyDatabaseIsToldOnlyWhenARowWouldBeWritten) {
    store({{5, 8, "A"}});
    makeReadOnly();
    EXPECT_TRUE(associate(5, {8}, "A"));
    expectMessages({});
    prompt.answer(MsgResult::OK);
    QString type = QStringLiteral("B");
    EXPECT_EQ(associations.AssociateObjectsOutcome(5, {9, 10}, type), AssociateOutcome::ReadOnly);
    expectMessages({kReadOnly});
    EXPECT_EQ(rows(), QStringList{"5-8:A"});
}

TEST_F(Associations, PastingItemsAssociatesEachAndAnItemWithoutARowStopsNoOther) {
    AssociatePasted(6, {8, 77, 9}, " Letters");
    EXPECT_EQ(rows(), QStringList({"5-8:Letters", "5-9:Letters"}));
    expectMessages({});
}

TEST_F(Associations, PastingOnAReadOnlyDatabaseIsToldOnce) {
    makeReadOnly();
    prompt.answer(MsgResult::OK);
    AssociatePasted(5, {8, 9, 10}, "None");
    expectMessages({kReadOnly});
    EXPECT_EQ(rows(), QStringList{"<no table>"});
}

}  // namespace
