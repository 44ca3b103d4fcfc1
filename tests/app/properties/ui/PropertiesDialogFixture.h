// The explorer's catalogue with a Properties dialog opened on some of its items, for tests that
// drive the dialog as a user does.
#pragma once

#include <QCoreApplication>
#include <QTabBar>
#include <QTest>
#include <memory>

#include "app/database/ObjectRecord.h"
#include "app/explorer/ExplorerFixture.h"
#include "app/properties/ui/Properties.h"
#include "support/Widgets.h"

namespace propertiestest {

class DialogFixture : public explorertest::OpeningFixture {
protected:
    void TearDown() override {
        dialog.reset();
        OpeningFixture::TearDown();
    }
    // Loads the dialog for the items and shows it.
    klv::Properties& open(const QList<qint32>& ids) {
        dialog = std::make_unique<klv::Properties>(ids);
        EXPECT_TRUE(dialog->loaded());
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QCoreApplication::processEvents();
        return *dialog;
    }
    template <typename T>
    T* child(const char* name) {
        return klvtest::Child<T>(*dialog, name);
    }
    // The captions of the tab strip, left to right.
    QStringList tabs() {
        QStringList out;
        QTabBar* bar = child<QTabBar>("TabStrip1");
        for (int i = 0; i < bar->count(); ++i) out << bar->tabText(i);
        return out;
    }
    klv::ObjectRecord row(qint32 id) { return *klv::ReadObjectByID(db, id); }

    std::unique_ptr<klv::Properties> dialog;
};

}  // namespace propertiestest
