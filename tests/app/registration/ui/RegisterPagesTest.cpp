// Rules of the Register dialog's pages that only show over more than one entry: a reminder or
// to-do right after another can still ask for a sticky note, the memo page entered again gives
// a reminder a stop after its start, and a compressed or encrypted document is registered under
// its plain name.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <optional>

#include "DialogFixture.h"
#include "app/registration/RegisterItems.h"
#include "app/registration/clsRegister.h"
#include "app/registration/ui/Register.h"
#include "platform/clock/Clock.h"

using namespace klv;

namespace {

class RegisterPages : public registrationtest::DialogFixture {
protected:
    QDateTime at(int day, int hour) { return QDateTime(QDate(2024, 5, day), QTime(hour, 0)); }
    void SetUp() override {
        DialogFixture::SetUp();
        // After the reset of every test's state, which sets the clock free.
        clock.emplace(QDateTime(QDate(2024, 5, 6), QTime(9, 0)));
    }
    std::optional<ScopedClock> clock;
};

}  // namespace

TEST_F(RegisterPages, EveryReminderAndToDoRightAfterAnotherCanBeAStickyNote) {
    const struct {
        const char* subtype;
        const char* option;
    } kinds[] = {{memotype::Reminder, "Reminder"}, {memotype::ToDo, "ToDo"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.subtype);
        Register dialog(&state);
        dialog.AsType = "Memo";
        dialog.AsSubType = kind.subtype;
        dialog.show();
        auto* sticky = find<QCheckBox>(&dialog, "chkStickyNote");
        auto* add = find<QPushButton>(&dialog, "Command7");
        for (const QString& name : {QString(kind.option) + " one", QString(kind.option) + " two"}) {
            ASSERT_TRUE(sticky->isVisible()) << name.toStdString();
            sticky->setChecked(true);
            type(find<QLineEdit>(&dialog, "txtMiscName"), name);
            ASSERT_TRUE(add->isEnabled());
            add->click();
            EXPECT_EQ(rows("ObjectName = '" + name + "'", "Arguments"), QStringList{"Yes"});
            EXPECT_EQ(rows("ObjectName = '" + name + "'", "Type"), QStringList{kind.subtype});
        }
        // A note has no sticky note, whatever the box said before.
        find<QRadioButton>(&dialog, "Notes")->click();
        EXPECT_FALSE(sticky->isVisible());
        type(find<QLineEdit>(&dialog, "txtMiscName"), QString(kind.option) + " note");
        add->click();
        EXPECT_EQ(rows("ObjectName = '" + QString(kind.option) + " note'", "Arguments"), QStringList{""});
        EXPECT_TRUE(listed().contains(QString(kind.option) + " two")) << listed().join(", ").toStdString();
        dialog.done(0);
    }
}

// Entering the memo page again gives the subtype its own dates: a reminder or to-do ends
// tomorrow, so it is due from now on, while the others keep one day.
TEST_F(RegisterPages, TheMemoPageEnteredAgainGivesEachSubtypeItsOwnDates) {
    const struct {
        const char* option;
        const char* subtype;
        int stopDay;
    } kinds[] = {{"Reminder", memotype::Reminder, 7},
                 {"ToDo", memotype::ToDo, 7},
                 {"PaperDoc", memotype::PaperDocs, 6},
                 {"MiscItems", memotype::MiscItems, 6}};
    Register dialog(&state);
    dialog.show();
    QTabBar* tabs = find<QTabBar>(&dialog, "TabStrip1");
    auto* stop = find<QDateEdit>(&dialog, "DTPicker2Date");
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.option);
        chooseTab(tabs, "&Memo");
        find<QRadioButton>(&dialog, kind.option)->click();
        ASSERT_EQ(stop->date(), QDate(2024, 5, kind.stopDay));
        // Away to the links and the keywords, and back.
        chooseTab(tabs, "&Internet Links");
        chooseTab(tabs, "&Memo");
        chooseTab(tabs, "&Keywords");
        chooseTab(tabs, "&Memo");
        ASSERT_TRUE(find<QRadioButton>(&dialog, kind.option)->isChecked());
        EXPECT_EQ(find<QDateEdit>(&dialog, "DTPicker1Date")->date(), QDate(2024, 5, 6));
        EXPECT_EQ(stop->date(), QDate(2024, 5, kind.stopDay));
        const QString name = QString(kind.option) + " again";
        type(find<QLineEdit>(&dialog, "txtMiscName"), name);
        auto* add = find<QPushButton>(&dialog, "Command7");
        ASSERT_TRUE(add->isEnabled());
        add->click();
        const QString where = "ObjectName = '" + name + "'";
        ASSERT_EQ(count(where), 1);
        const dao::RecordsetPtr row =
            db->OpenRecordset("SELECT ObjDate1, ObjDate2 FROM Object WHERE " + where);
        EXPECT_EQ(row->Field("ObjDate1").toDateTime(), at(6, 9));
        EXPECT_EQ(row->Field("ObjDate2").toDateTime(), at(kind.stopDay, 9));
        // A reminder or to-do is due from now on: started, not yet stopped.
        if (HoldsRepeatCode(QString::fromLatin1(kind.subtype))) {
            EXPECT_GT(row->Field("ObjDate2").toDateTime(), Clock::now());
        }
    }
    dialog.done(0);
}

TEST_F(RegisterPages, ALayeredDocumentIsRegisteredUnderItsPlainName) {
    put("b/layers/report.doc.klc", "compressed");
    put("b/layers/plan.txt.kle", "encrypted");
    put("b/layers/both.odt.klc.kle", "compressed, then encrypted");
    put("b/layers/x.klc.doc", "a plain name with a suffix inside");
    clsRegister collector;
    collector.InitRegister();
    collector.AddFilesInFolder(path("b/layers"), false);
    ASSERT_EQ(FilesToRegister().size(), 4);

    Register dialog(&state);
    dialog.AsType = "Electronic Files";
    dialog.FileListInitialized = true;
    dialog.DefaultLocation = "Home\\Letters\\";
    dialog.show();
    auto* add = find<QPushButton>(&dialog, "cmdEAdd");
    ASSERT_TRUE(add->isEnabled());
    add->click();

    const QString where =
        "ObjectContainer = 'Home\\Letters\\' AND ObjectType = 'Electronic Files' AND "
        "Label = 'Shelf B'";
    QStringList names = rows(where);
    names.sort();
    EXPECT_EQ(names, (QStringList{"both.odt", "plan.txt", "report.doc", "x.klc.doc"}));
    QStringList stored = rows(where, "FilePath");
    stored.sort();
    QStringList plain;
    for (const char* f : {"both.odt", "plan.txt", "report.doc", "x.klc.doc"})
        plain << storedOf(path("b/layers/") + f);
    plain.sort();
    EXPECT_EQ(stored, plain);
    for (const char* f : {"report.doc", "plan.txt", "both.odt", "x.klc.doc"})
        EXPECT_TRUE(listed().contains(f)) << f;
    EXPECT_FALSE(listed().contains("report.doc.klc"));

    // Collected again, every one is found registered under its plain path.
    collector.InitRegister();
    collector.AddFilesInFolder(path("b/layers"), false);
    EXPECT_TRUE(FilesToRegister().isEmpty());
    EXPECT_EQ(collector.RegisteredNames.size(), 4);
}

// A document in the home folder on the disk the system runs from: the page shows that disk's own
// identity, asks nothing (no label can be written at the root of "/"), and the entry records it.
TEST_F(RegisterPages, ADocumentOnTheSystemDiskIsRegisteredWithoutAQuestion) {
    Volume& system = volumes.add(path("a"), DriveType::Fixed);
    system.system = true;
    system.uuid = "4B1F-0C3E";
    put("a/home/ann/letter.doc");
    clsRegister collector;
    collector.InitRegister();
    collector.AddFilesInFolder(path("a/home/ann"), false);
    ASSERT_EQ(FilesToRegister().size(), 1);

    Register dialog(&state);
    dialog.AsType = "Electronic Files";
    dialog.FileListInitialized = true;
    dialog.DefaultLocation = "Home\\Letters\\";
    dialog.show();
    auto* labels = find<QComboBox>(&dialog, "txtEVolLabel");
    EXPECT_EQ(labels->currentText(), "uuid:4b1f-0c3e");
    EXPECT_FALSE(labels->isEnabled());
    auto* add = find<QPushButton>(&dialog, "cmdEAdd");
    ASSERT_TRUE(add->isEnabled());
    add->click();

    EXPECT_EQ(rows("ObjectName = 'letter.doc'", "Label"), QStringList{"uuid:4b1f-0c3e"});
    EXPECT_EQ(rows("ObjectName = 'letter.doc'", "VolName"), QStringList{""});
    EXPECT_FALSE(QFile::exists(path("a/klv.lbl")));
}
