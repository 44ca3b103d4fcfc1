// The note editor window: the note's text goes in, OK brings the edited text back and Cancel
// the text as it was; opening a note through it stores what the user typed.
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/opening/ui/NoteEditorDialog.h"
#include "platform/dao/Recordset.h"
#include "support/DbFixture.h"
#include "support/Widgets.h"

using namespace klv;

namespace {

class NoteEditorTest : public klvtest::DbFixture {
protected:
    // While the window is up: types text into the editor and presses the button.
    void whileShown(const QString& typed, QDialogButtonBox::StandardButton press) {
        QTimer::singleShot(0, [typed, press] {
            auto* dialog = qobject_cast<NoteEditorDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Notes");
            QWidget* editor = klvtest::Child<QWidget>(*dialog, "txtCtrl");
            ASSERT_TRUE(editor);
            if (!typed.isEmpty()) editor->setProperty("Text", typed);
            klvtest::Child<QDialogButtonBox>(*dialog, "buttons")->button(press)->click();
        });
    }
};

}  // namespace

TEST_F(NoteEditorTest, OkKeepsTheEditAndCancelTheTextAsItWas) {
    NoteEditorDialog dialog;
    dialog.SetContent("{\\rtf1\\ansi before\\par}");
    whileShown("after", QDialogButtonBox::Cancel);
    dialog.Run();
    EXPECT_EQ(dialog.Content(), "{\\rtf1\\ansi before\\par}");
    whileShown("after", QDialogButtonBox::Ok);
    dialog.Run();
    EXPECT_TRUE(dialog.Content().startsWith("{\\rtf1")) << dialog.Content().toStdString();
    EXPECT_TRUE(dialog.Content().contains("after"));
    EXPECT_FALSE(dialog.Content().contains("before"));
}

TEST_F(NoteEditorTest, ANoteOpenedForEditingStoresWhatWasTyped) {
    makeDb("cat.klv");
    addObject(OpenKlvDatabase(dbstate().CurrentDbPath), 13, "A note", "Cab\\", "Memo",
              {{"Type", "Notes"}, {"Description", "{\\rtf1\\ansi first\\par}"}});
    InstallOpenServices(OpenServices{[] { return NoteEditorDialog::Create(nullptr); }, nullptr, {}});
    whileShown("second thoughts", QDialogButtonBox::Ok);
    EXPECT_EQ(OpenObject(13, true), kOpenDone);
    const QString stored =
        QueryObjectByID(OpenKlvDatabase(dbstate().CurrentDbPath), 13)->Field("Description").toString();
    EXPECT_TRUE(stored.contains("second thoughts")) << stored.toStdString();
}
