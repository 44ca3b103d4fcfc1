// The places already used for paper documents, miscellaneous items and notes.
#include <QSet>

#include "ExplorerFixture.h"
#include "app/explorer/StoredAtPlaces.h"

using namespace klv;
using explorertest::ExplorerFixture;

using StoredAt = ExplorerFixture;

TEST_F(StoredAt, PlacesOfTheSubtypeOrOfTheThreeTogether) {
    addObject(db, 30, "Deed", "Home\\", "Memo", {{"Type", "PaperDocs"}, {"FilePath", "Safe"}});
    addObject(db, 31, "Lamp", "Home\\", "Memo", {{"Type", "MiscItems"}, {"FilePath", "Attic"}});
    addObject(db, 32, "Lease", "Home\\", "Memo", {{"Type", "PaperDocs"}, {"FilePath", "safe"}});
    addObject(db, 33, "Unplaced", "Home\\", "Memo", {{"Type", "PaperDocs"}});
    EXPECT_EQ(StoredAtPlaces("PaperDocs").size(), 1) << "places compare without regard to case";
    const QStringList all = StoredAtPlaces("*");
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()), QSet<QString>({"Safe", "Attic", "Drawer 2"}))
        << all.join("|").toStdString();
    EXPECT_TRUE(StoredAtPlaces("Reminder").isEmpty());
    EXPECT_TRUE(StoredAtPlaces("paperdocs").isEmpty()) << "subtypes are named exactly";
}
