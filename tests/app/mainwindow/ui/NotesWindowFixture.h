// The main window shown on a catalogue of three notes in one cabinet, for the tests of the search
// windows it opens: "Home" (1) holds "tax bill" (10), "gas bill" (11) and "letter" (12).
#pragma once

#include <QAction>
#include <memory>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "platform/dao/Database.h"
#include "support/DbFixture.h"
#include "support/ShownMainWindow.h"
#include "support/Widgets.h"

namespace mainwindowtest {

class NotesWindowFixture : public klvtest::DbFixture {
protected:
    // Makes the catalogue named name and shows the main window on it.
    void showOnNotes(const QString& name) {
        file = makeDb(name);
        dao::DatabasePtr db = klv::dbstate().CurrentDb;
        addObject(db, 1, "Home", QVariant(), "Cabinet");
        addObject(db, 10, "tax bill", "Home\\", "Memo", {{"Type", "Notes"}});
        addObject(db, 11, "gas bill", "Home\\", "Memo", {{"Type", "Notes"}});
        addObject(db, 12, "letter", "Home\\", "Memo", {{"Type", "Notes"}});
        db.reset();
        klv::CloseCurrentDatabase();
        window = klvtest::ShownMainWindow(file);
    }
    void TearDown() override {
        window.reset();
        DbFixture::TearDown();
    }
    QAction* action(const char* name) { return klvtest::Child<QAction>(*window, name); }
    // The item's Favourite column in the catalogue db, read on a connection of its own.
    QString favourite(const QString& db, int id) {
        return column(rawOpen(db, true)->OpenRecordset(
                          QStringLiteral("select Favourite from Object where ObjectID = %1").arg(id)),
                      QStringLiteral("Favourite"))
            .value(0);
    }

    QString file;
    std::unique_ptr<klv::FrmMain> window;
};

}  // namespace mainwindowtest
