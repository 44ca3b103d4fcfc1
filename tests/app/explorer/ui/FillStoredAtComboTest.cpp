// Filling a "stored at" combo box.
#include <QComboBox>

#include "../ExplorerFixture.h"
#include "app/explorer/ui/FillStoredAtCombo.h"

using namespace klv;
using explorertest::ExplorerFixture;

using StoredAtCombo = ExplorerFixture;

// One combo is filled again and again, so each fill has to clear the rows left before it; without
// a default the first listed place becomes the text, and with the database closed the rows still
// go while the edit text stays as it was.
TEST_F(StoredAtCombo, TheComboShowsTheDefaultOrTheFirstPlace) {
    QComboBox combo;
    combo.setEditable(true);
    combo.addItem("stale");
    FillStoredAtCombo(&combo, "Notes", QString());
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.currentText(), "Drawer 2");
    FillStoredAtCombo(&combo, "Notes", "Shelf 9");
    EXPECT_EQ(combo.currentText(), "Shelf 9") << "a default that is not listed still shows";
    FillStoredAtCombo(&combo, "Reminder", "Typed");
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.currentText(), "Typed");
    CloseCurrentDatabase();
    // Emptied by hand, or "Typed" from the fill above would still show.
    combo.setEditText(QString());
    FillStoredAtCombo(&combo, "Notes", "Kept out");
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.currentText(), "") << "without a database no text is set";
}
