/*
 * Wraps a rich-text control, created by its ProgID, in a modal window with OK and Cancel.
 * SetContent hands the text to the control, Run blocks until the window closes, and Content then
 * gives the result, so they are called in that order.
 */
#include "app/storage/opening/ui/NoteEditorDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/HandlerGuard.h"
#include "platform/com/ComFactory.h"

namespace klv {

namespace {

const QString kEditorProgId = QStringLiteral("VeTextCtrl.txtCtrl");

}  // namespace

NoteEditorDialog::NoteEditorDialog(QWidget* parent)
    : QDialog(parent), control_(com::CreateObject(kEditorProgId)) {
    setObjectName(QStringLiteral("NoteEditor"));
    setWindowTitle(QStringLiteral("Notes"));
    setModal(true);
    // A second view of the object control_ holds; null when that object is no widget, and the
    // window then shows only its buttons.
    editor_ = qobject_cast<QWidget*>(control_.get());
    auto* layout = new QVBoxLayout(this);
    if (editor_) {
        editor_->setObjectName(QStringLiteral("txtCtrl"));
        layout->addWidget(editor_, 1);
    }
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName(QStringLiteral("buttons"));
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(640, 480);
}

// Detaches before the QDialog base is destroyed, since a QWidget deletes the children it still
// has.
NoteEditorDialog::~NoteEditorDialog() {
    // The control belongs to its handle, not to this window.
    if (editor_) editor_->setParent(nullptr);
}

void NoteEditorDialog::SetContent(const QString& rtf) {
    given_ = rtf;
    content_ = rtf;
    control_.Set("RTFText", rtf);
}

void NoteEditorDialog::Run() {
    // The control is read only after OK; otherwise content_ keeps what SetContent put there.
    if (exec() == QDialog::Accepted) content_ = control_.Get("RTFText").toString();
}

QString NoteEditorDialog::Content() const { return content_; }

std::unique_ptr<NoteEditor> NoteEditorDialog::Create(QWidget* parent) {
    std::unique_ptr<NoteEditor> editor;
    // When the constructor throws, the assignment is not reached and editor stays null.
    Quietly([&] { editor = std::make_unique<NoteEditorDialog>(parent); });
    return editor;
}

}  // namespace klv
