// The New and Register dialogs driven through their widgets on the fixture catalogue: each Add
// writes its row, the explorer shows it, and the user's mistakes get a message and write nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "../RegistrationFixture.h"
#include "app/explorer/ExplorerState.h"
#include "app/registration/clsRegister.h"
#include "app/registration/ui/Register.h"
#include "app/registration/ui/newFolder.h"

using namespace klv;
using registrationtest::RegistrationFixture;

namespace {

class Dialogs : public RegistrationFixture {
protected:
    void SetUp() override {
        RegistrationFixture::SetUp();
        dbstate().OpenWindowFlags = openwindow::Explorer;
        state.InitDisplay();
        state.NodeClick("Home\\");
    }
    template <typename W>
    static W* find(QWidget* dialog, const char* name) {
        W* w = dialog->findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    static void type(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
    }
    static void chooseTab(QTabBar* tabs, const QString& caption) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                return;
            }
        }
        ADD_FAILURE() << "no tab " << caption.toStdString();
    }
    QStringList listed() {
        QStringList names;
        for (int r = 0; r < state.list().rowCount(); ++r) names << state.list().row(r).name;
        return names;
    }

    ExplorerState state;
};

}  // namespace

TEST_F(Dialogs, TheNewDialogAddsACabinetAndAFolderAndRefusesADuplicate) {
    newFolder dialog(&state);
    dialog.show();
    QTabBar* tabs = find<QTabBar>(&dialog, "TabStrip1");
    chooseTab(tabs, "&Cabinet");
    auto* add = find<QPushButton>(&dialog, "Command1");
    EXPECT_FALSE(add->isEnabled()) << "nothing typed";
    type(find<QLineEdit>(&dialog, "Text3"), "Work 'A' %");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    EXPECT_EQ(rows("ObjectType = 'Cabinet' AND ObjectName = 'Work ''A'' %'", "ObjectName").size(), 1);

    EXPECT_EQ(state.currentKey(), "Work 'A' %\\") << "the explorer shows the new cabinet";

    state.NodeClick("Home\\");
    chooseTab(tabs, "&Folder");
    EXPECT_EQ(find<QLabel>(&dialog, "Label20")->text(), "Home\\") << "the explorer's folder is offered";
    type(find<QLineEdit>(&dialog, "Text8"), "letters");
    prompt.answer(MsgResult::OK);
    find<QPushButton>(&dialog, "Command4")->click();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.questions().at(0).text, "letters  already exists.");
    EXPECT_EQ(count("ObjectName = 'letters'"), 1) << "only the fixture's Letters";

    type(find<QLineEdit>(&dialog, "Text8"), "Taxes");
    find<QPushButton>(&dialog, "Command4")->click();
    EXPECT_EQ(rows("ObjectName = 'Taxes'", "ObjectContainer"), QStringList{"Home\\"});
    EXPECT_TRUE(listed().contains("Taxes")) << listed().join(", ").toStdString();
}

TEST_F(Dialogs, TheLinkPageNeedsAnAddressAndRegistersIntoTheExplorersFolder) {
    Register dialog(&state);
    dialog.AsType = "Internet Links";
    dialog.show();
    auto* add = find<QPushButton>(&dialog, "Command13");
    EXPECT_EQ(find<QLineEdit>(&dialog, "Text26")->text(), "Home\\");
    EXPECT_FALSE(add->isEnabled());
    type(find<QLineEdit>(&dialog, "Text20"), "https://example.org/x");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    EXPECT_EQ(rows("FilePath = 'https://example.org/x'", "ObjectName"), QStringList{"https://example.org/x"});
    EXPECT_EQ(rows("FilePath = 'https://example.org/x'", "ObjectContainer"), QStringList{"Home\\"});
    EXPECT_TRUE(listed().contains("https://example.org/x")) << listed().join(", ").toStdString();
    EXPECT_FALSE(add->isEnabled());

    // An entry left ready is asked about on closing; Cancel registers nothing.
    type(find<QLineEdit>(&dialog, "Text20"), "https://example.org/y");
    prompt.answer(MsgResult::Cancel);
    dialog.reject();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.questions().at(0).text, "Internet Links Not Registered.\r\nPress \"OK\" to register.");
    EXPECT_EQ(count("FilePath = 'https://example.org/y'"), 0);
}

TEST_F(Dialogs, DroppedFilesAreRegisteredFromTheFilePageAndShownInTheExplorer) {
    put("a/one.txt");
    put("a/two.txt");
    clsRegister collector;
    collector.InitRegister();
    for (const char* f : {"a/one.txt", "a/two.txt"}) collector.AddFileNameToRegister(path(f));

    Register dialog(&state);
    dialog.AsType = "Electronic Files";
    dialog.FileListInitialized = true;
    dialog.DefaultLocation = "Home\\Letters\\";
    // The first file's medium carries no label file yet.
    prompt.answer(MsgResult::OK);
    dialog.show();
    EXPECT_EQ(find<QLineEdit>(&dialog, "txtELocation")->text(), "Home\\Letters\\");
    type(find<QLineEdit>(&dialog, "txtEVolume"), "VOLA");
    find<QComboBox>(&dialog, "txtEVolLabel")->setEditText("Shelf A");
    auto* add = find<QPushButton>(&dialog, "cmdEAdd");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    EXPECT_EQ(
        rows("ObjectContainer = 'Home\\Letters\\' AND ObjectType = 'Electronic Files' AND Label = 'Shelf A'"),
        (QStringList{"one.txt", "two.txt"}));
    EXPECT_TRUE(FilesToRegister().isEmpty());
    EXPECT_EQ(state.currentKey(), "Home\\Letters\\");
    EXPECT_TRUE(listed().contains("one.txt") && listed().contains("two.txt"))
        << listed().join(", ").toStdString();
}
