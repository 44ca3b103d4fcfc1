// The Properties dialog's tab strip and its Editor page: which page a tab shows, what a switch
// does with the page being left, and the editor's text going to and from the field it edits.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>

#include "app/common/ui/PagedDialog.h"
#include "app/database/keywords/ui/KeywordPage.h"
#include "app/database/settings/LocaleObj.h"
#include "app/properties/ui/AnnotationPage.h"
#include "app/properties/ui/Properties.h"
#include "app/properties/ui/StatusPage.h"
#include "controls/texteditor/txtCtrl.h"
#include "platform/clock/Clock.h"

namespace klv {

// Selecting the tab that is selected runs the page logic all the same.
void Properties::selectTab(const QString& caption) { pages_->selectTab(caption); }

void Properties::TabStrip1_Click() {
    if (!loading_) {
        SyncEditorText();
        // Only a changed list goes back: the list spells the keywords its own way.
        if (pages_->shownPage() == keywordTab_ && keywordTab_->isModified()) keywordTab_->WriteBack();
    }
    cmdEditor->hide();
    const QString caption = pages_->currentTabKey();
    if (caption == QLatin1String(tab::Status)) {
        if (!(Archived->isChecked() || Migrated->isChecked())) {
            selectTab(QString::fromLatin1(tab::Detail));
            return;
        }
        pages_->showPage(statusPage_);
        statusPage_->focusVersion();
        return;
    }
    QWidget* page = pages_->page(caption);
    pages_->showPage(page ? page : Details);
    if (page == keywordTab_) keywordTab_->LoadItemKeywords(Keywords->text());
    if (page == Editor) loadEditor();
}

bool Properties::isNoteShown() const { return Frame3->title() == QLatin1String("Note"); }

void Properties::loadEditor() {
    editorLoading_ = true;
    editorBinding_ = Option2->isChecked()   ? EditorBinding::Body
                     : Option1->isChecked() ? EditorBinding::Annotation
                                            : EditorBinding::None;
    if (Option2->isChecked()) {
        if (isNoteShown())
            txtCtrl1->setRTFText(richText(RichTextBox1));
        else
            txtCtrl1->setText(Description->toPlainText());
    } else if (Option1->isChecked()) {
        // The annotation keeps its formatting on its way through the editor.
        txtCtrl1->setRTFText(annotationPage_->editorText());
    }
    editorLoading_ = false;
    editorDirty_ = false;
}

void Properties::SyncEditorText() {
    // Only what was edited goes back: a visit leaves the fields as they were.
    if (pages_->shownPage() != Editor || !editorDirty_) return;
    if (editorBinding_ == EditorBinding::Annotation) {
        annotationPage_->takeEditorText(txtCtrl1->RTFText());
    } else if (editorBinding_ == EditorBinding::Body) {
        if (isNoteShown())
            setRichText(RichTextBox1, txtCtrl1->RTFText());
        else
            Description->setPlainText(txtCtrl1->Text());
    }
    editorDirty_ = false;
}

void Properties::Option1_Click() {
    SyncEditorText();
    Option2->setChecked(false);
    Option1->setChecked(true);
    if (pages_->shownPage() == Editor) loadEditor();
}

void Properties::Option2_Click() {
    SyncEditorText();
    Option1->setChecked(false);
    Option2->setChecked(true);
    if (pages_->shownPage() == Editor) loadEditor();
}

}  // namespace klv
