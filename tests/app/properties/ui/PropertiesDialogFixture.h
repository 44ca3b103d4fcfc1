// The Properties dialog shown on the explorer's small catalogue, and the ways its tests reach
// its controls: by name, typed into, picked and clicked as a user does, the rows read back.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QVariant>
#include <memory>

#include "app/database/ObjectRecord.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/ExplorerFixture.h"
#include "app/properties/ui/Properties.h"
#include "platform/dao/Recordset.h"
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
    klv::ObjectRecord row(qint32 id) { return *klv::ReadObjectByID(db, id); }
    // One column of a row as stored, Null included.
    QVariant field(const QString& table, const QString& column, const QString& where) {
        return db->OpenRecordset(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(column, table, where))
            ->Field(0);
    }
    // A click on a row of the Select Item list (with Control: added to the selection); the
    // dialog settles the selection after it.
    static void clickRow(QTreeWidget* list, int row, Qt::KeyboardModifiers keys = {}) {
        list->scrollToItem(list->topLevelItem(row));
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, keys, rect.center());
        QCoreApplication::processEvents();
    }
    // The user types at the end of a box's text.
    static void typeInto(QWidget* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    }
    // The user picks an entry of a combo box's list.
    void choose(const char* combo, const QString& entry) {
        QComboBox* box = child<QComboBox>(combo);
        const int at = box->findText(entry);
        ASSERT_GE(at, 0) << entry.toStdString();
        box->setCurrentIndex(at);
        emit box->activated(at);
        QCoreApplication::processEvents();
    }
    // Apply, which the edits made available.
    void apply() {
        QPushButton* button = child<QPushButton>("Apply");
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A click on a check box's or option's own box, where a user clicks it.
    static void clickBox(QAbstractButton* button) {
        QStyleOptionButton look;
        look.initFrom(button);
        const bool round = qobject_cast<QRadioButton*>(button) != nullptr;
        const QRect box = button->style()->subElementRect(
            round ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &look, button);
        QTest::mouseClick(button, Qt::LeftButton, {}, box.center());
    }
    static void ctrlClick(QTreeWidget* list, int row) { clickRow(list, row, Qt::ControlModifier); }

    std::unique_ptr<klv::Properties> dialog;
};

}  // namespace propertiestest
