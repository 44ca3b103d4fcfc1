// The Register dialog's memo page as the dialog uses it: entering it, and what its Select Folder
// and Cancel ask of the dialog. The page itself (MemoPage) is shared with the Properties dialog.
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "app/common/HandlerGuard.h"
#include "app/common/ui/PagedDialog.h"
#include "app/registration/ui/MemoPage.h"
#include "app/registration/ui/Register.h"
#include "controls/texteditor/txtCtrl.h"

namespace klv {

MemoPage* Register::buildMemoPage() {
    auto* page = new MemoPage(MemoPage::Host::Register, this);
    connect(page, &MemoPage::folderRequested, this,
            [this] { RunGuarded(QStringLiteral("Command5_Click"), [&] { SelectLocation(); }); });
    connect(page, &MemoPage::cancelled, this, [this] { close(); });
    return page;
}

void Register::enterMemo(bool fresh) {
    if (fresh) {
        // A dialog opened for memos keeps what its caller put into it.
        if (AsType.isEmpty()) Pfiles_clearVal();
        memoPage_->addButton()->setEnabled(false);
        memoPage_->setLocation(DefaultLocation);
        // The subtype's own dates: a reminder entered again still ends tomorrow.
        memoPage_->applySubtype(memoPage_->subtype());
        setHelp(memoPage_->subtypeHelp());
    }
    memoPage_->keywordsBox()->setText(curKeywordControl->text());
    if (EditorTouched || frames_->shownPage() == gEditor) {
        memoPage_->takeEditorText(txtCtrl1->RTFText(), txtCtrl1->Text());
        EditorTouched = false;
    }
    frames_->showPage(memoPage_);
    memoPage_->focusName();
    CurrentTypeTab = keyOf(Page::Memo);
}

void Register::Pfiles_clearVal() { memoPage_->clearEntry(); }

void Register::paper_validate() { memoPage_->validate(); }

int Register::GetRescheduleValue() const { return memoPage_->rescheduleValue(); }

}  // namespace klv
