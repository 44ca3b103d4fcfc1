// The Properties dialog shown on the explorer's small catalogue, and the ways its tests reach
// its controls.
#pragma once

#include <QCoreApplication>
#include <QTabBar>
#include <QTest>
#include <memory>

#include "app/explorer/ExplorerFixture.h"
#include "app/properties/ui/Properties.h"
#include "support/Widgets.h"

namespace propertiestest {

class PropertiesDialogFixture : public explorertest::OpeningFixture {
protected:
    void TearDown() override {
        dialog.reset();
        OpeningFixture::TearDown();
    }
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
    QStringList tabs() {
        QStringList out;
        QTabBar* bar = child<QTabBar>("TabStrip1");
        for (int i = 0; i < bar->count(); ++i) out << bar->tabText(i);
        return out;
    }
    // Clicks the tab of this caption.
    void showTab(const QString& caption) {
        child<QTabBar>("TabStrip1")->setCurrentIndex(int(tabs().indexOf(caption)));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<klv::Properties> dialog;
};

}  // namespace propertiestest
