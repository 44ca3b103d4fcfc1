// The Associate window, driven headless as a user drives it after a paste onto an item row.
#include "support/DbFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/common/CurrentDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/associations/ClsAssociate.h"
#include "app/database/associations/ui/Associate.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;

namespace {

class AssociateWindow : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        file = makeDatabase(QStringLiteral("cab.klv"));
        dao::DatabasePtr db = rawOpen(file);
        addObject(db, 1, "Cab", QVariant(), "Cabinet");
        for (int id : {5, 8, 9}) addObject(db, id, QStringLiteral("Doc%1").arg(id), "Cab\\", "Memo");
        db->Close();
        makeCurrent(file);
    }
    QStringList rows() {
        dao::DatabasePtr db = rawOpen(file, true);
        if (!db->HasTable(QStringLiteral("Associate"))) return {QStringLiteral("<no table>")};
        return column(db->OpenRecordset(QStringLiteral(
                          "select PObjID & '-' & AObjID & ':' & AType as R from Associate order by rowid")),
                      QStringLiteral("R"));
    }
    void store(const QStringList& types) {
        dao::DatabasePtr db = rawOpen(file);
        db->AppendTable(schema::AssociateTable());
        int id = 100;
        for (const QString& t : types)
            addRow(db, "Associate", {{"PObjID", id++}, {"AObjID", 1}, {"AType", t}});
    }

    QString file;
    QWidget owner;
};

TEST_F(AssociateWindow, OpensWithTheTypesOfTheDatabaseAndNoneAsItsText) {
    store({"Letters", "None", "Invoices"});
    Associate w(&owner, 5, {8});
    EXPECT_EQ(w.windowTitle(), "Associate");
    EXPECT_TRUE(w.isModal());
    EXPECT_EQ(
        Child<QLabel>(w, "lblInfo")->text(),
        "Pasting on an object, creates an assoction between the objects.  You can specify a type for the "
        "association.");
    QComboBox* types = Child<QComboBox>(w, "cbAssociationType");
    ASSERT_TRUE(types);
    EXPECT_TRUE(types->isEditable());
    EXPECT_EQ(types->currentText(), "None");
    QStringList listed;
    for (int i = 0; i < types->count(); ++i) listed << types->itemText(i);
    listed.sort();
    EXPECT_EQ(listed, QStringList({"Invoices", "Letters", "None"}));
    EXPECT_EQ(Child<QPushButton>(w, "cmdOK")->text(), "OK");
    EXPECT_EQ(Child<QPushButton>(w, "cmdCancel")->text(), "Cancel");
    // A fixed dialog border: no resizing, no minimise or maximise button.
    w.show();
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    expectMessages({});
}

TEST_F(AssociateWindow, OkAssociatesEveryPastedItemWithTheRowsItem) {
    Associate w(&owner, 5, {8, 9});
    QComboBox* types = Child<QComboBox>(w, "cbAssociationType");
    ASSERT_TRUE(types);
    types->lineEdit()->selectAll();
    QTest::keyClicks(types->lineEdit(), " Letters ");
    QTest::mouseClick(Child<QPushButton>(w, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(rows(), QStringList({"5-8:Letters", "5-9:Letters"}));
    // The box keeps what the user typed.
    EXPECT_EQ(types->currentText(), " Letters ");
}

TEST_F(AssociateWindow, ATypeCannotBeTypedWiderThanTheTableKeepsIt) {
    Associate w(&owner, 5, {8});
    QComboBox* types = Child<QComboBox>(w, "cbAssociationType");
    ASSERT_TRUE(types);
    types->lineEdit()->selectAll();
    QTest::keyClicks(types->lineEdit(), QString(40, QLatin1Char('t')));
    QTest::mouseClick(Child<QPushButton>(w, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList{"5-8:" + QString(32, QLatin1Char('t'))});
}

TEST_F(AssociateWindow, CancelStoresNothing) {
    Associate w(&owner, 5, {8});
    QTest::mouseClick(Child<QPushButton>(w, "cmdCancel"), Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(rows(), QStringList{"<no table>"});
}

TEST_F(AssociateWindow, OnAReadOnlyDatabaseOkTellsOnceAndCloses) {
    ResetDbState();
    attributes.setAttributes(file, attr::ReadOnly);
    makeCurrent(file);
    Associate w(&owner, 5, {8, 9});
    prompt.answer(MsgResult::OK);
    QTest::mouseClick(Child<QPushButton>(w, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    expectMessages({"Cannot update. Database or object is read-only."});
    EXPECT_EQ(rows(), QStringList{"<no table>"});
}

// What the explorer's paste calls: the window comes up modally over the owner; Enter in the
// type box presses OK.
TEST_F(AssociateWindow, ThePasteShowsTheWindowModallyAndEnterPressesOk) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<Associate*>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        seen = true;
        EXPECT_EQ(w->parentWidget(), &owner);
        QComboBox* types = Child<QComboBox>(*w, "cbAssociationType");
        types->lineEdit()->selectAll();
        QTest::keyClicks(types->lineEdit(), "Copy");
        QTest::keyClick(types->lineEdit(), Qt::Key_Return);
        if (w->isVisible()) w->reject();
    });
    EXPECT_EQ(ShowAssociateDialog(&owner, 5, {9}), QDialog::Accepted);
    EXPECT_TRUE(seen);
    EXPECT_EQ(rows(), QStringList{"5-9:Copy"});
}

}  // namespace
