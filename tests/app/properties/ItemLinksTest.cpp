// The logic under the association and reference pages and Delete Item: what a command comes to
// for each kind of row, and the small rules the window relies on.
#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectRecord.h"
#include "app/explorer/ExplorerFixture.h"
#include "app/properties/DeleteItem.h"
#include "app/properties/ItemLinks.h"

using namespace klv;

namespace {

// Runs the link and delete commands straight against the fixture's small database and checks both
// the outcome they return and the rows left afterwards. The database tests share the fixture's db
// and the current database in dbstate(), so steps within a test build on each other. The rules
// test needs neither and stands outside this fixture.
class ItemLinks : public explorertest::ExplorerFixture {};

TEST_F(ItemLinks, OnlyAReferenceRowIsDeletedAsAReference) {
    struct Case {
        qint32 id;
        LinkOutcome outcome;
        bool rowLeft;
    };
    const Case cases[] = {
        {10, LinkOutcome::Refused, true},  // the master
        {99, LinkOutcome::Gone, false},
        {14, LinkOutcome::Done, false},
        {14, LinkOutcome::Gone, false},
    };
    // The cases run in order on one database: the third deletes row 14, which is why the same id
    // gives Gone in the fourth.
    for (const Case& c : cases) {
        EXPECT_EQ(DeleteReference(c.id), c.outcome) << c.id;
        EXPECT_EQ(ReadObjectByID(db, c.id).has_value(), c.rowLeft) << c.id;
    }
    EXPECT_TRUE(ReadObjectByID(db, 10).has_value());
}

TEST_F(ItemLinks, WithoutADatabaseTheCommandsChangeNothing) {
    db.reset();
    ResetDbState();
    EXPECT_EQ(DeleteReference(14), LinkOutcome::NoDatabase);
    EXPECT_EQ(RemoveAssociation(12, 97, true, nullptr).outcome, LinkOutcome::NoDatabase);
    EXPECT_FALSE(AssociationOpenButton(13, true).has_value());
    EXPECT_EQ(ReadDeleteEntry(10).state, DeleteEntryState::NoDatabase);
    // db was dropped above, so the same file is made current again and row 14 is read through
    // dbstate() to show that the attempted delete left it alone.
    makeCurrent(file);
    EXPECT_TRUE(ReadObjectByID(dbstate().CurrentDb, 14).has_value());
}

TEST_F(ItemLinks, TheDeleteEntryIsTheRowAsItIsNow) {
    const DeleteEntry entry = ReadDeleteEntry(14);
    ASSERT_EQ(entry.state, DeleteEntryState::Present);
    EXPECT_EQ(entry.item.ObjectID, 14);
    EXPECT_EQ(entry.item.ObjectType, "Electronic Files");
    EXPECT_EQ(entry.item.ObjectContainer, "Home\\bills\\");
    EXPECT_EQ(ReadDeleteEntry(99).state, DeleteEntryState::Gone);
}

TEST(ItemLinksRules, AFilingsContainerAndTheRowShownNext) {
    const std::pair<QString, QString> places[] = {
        {"Office\\Letters\\Report", "Office\\Letters\\"},
        {"Office\\Report", "Office\\"},
        {"Report", "Report"},
        {"", ""},
    };
    for (const auto& [location, container] : places)
        EXPECT_EQ(FilingContainer(location), container) << location.toStdString();
    // (removed position, rows left) -> position shown
    const std::tuple<int, int, int> next[] = {{1, 2, 1}, {2, 2, 1}, {0, 1, 0}, {0, 0, -1}};
    // Removing 1 with rows 0 and 1 left stays on 1, the row that moved up. Removing 2 there falls
    // back to the last row, 1; -1 means nothing is left to show.
    for (const auto& [removed, left, shown] : next)
        EXPECT_EQ(NextRowAfterRemoval(removed, left), shown) << removed << " " << left;
}

}  // namespace
