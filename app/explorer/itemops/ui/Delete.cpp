/*
 * Asks for confirmation and runs the deletion from inside the dialog. Yes hands the items and both
 * check states to DeleteItems while the dialog is still open, keeps the answer in result_ and then
 * closes; Run reads result_ once exec() returns. The dialog code is not used, so an empty result_
 * is what tells the caller that no deletion completed, whether through No, the close box or an
 * error.
 */
#include "app/explorer/itemops/ui/Delete.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/BusyPointer.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/explorer/itemops/DeleteItems.h"

namespace klv {

namespace {

// Sizes in twips, 15 to a pixel.
constexpr int kWidth = 5460 / 15;
// The height comes to 181 pixels and the width to 364. Both are only the minimum: the constructor
// opens the dialog 60 wider, at 424, and as high as the wrapped texts ask for.
constexpr int kHeight = 2715 / 15;

// A check box whose long text wraps: the box and a label beside it (ClickableLabel toggles it).
QLabel* wrappedText(QCheckBox* box, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(box->objectName() + QStringLiteral("Text"));
    label->setWordWrap(true);
    label->setBuddy(box);
    // The box itself carries no text, so without this a screen reader would have nothing to read
    // out for it.
    box->setAccessibleName(text);
    return label;
}

// Watches the label's events and passes a click on to the check box. It is a child of the label,
// so it needs no owner of its own and goes when the label goes.
class ClickableLabel : public QObject {
public:
    ClickableLabel(QLabel* label, QCheckBox* box) : QObject(label), box_(box) {
        label->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // The toggle comes on release, as with a real check box; returning false afterwards leaves
        // the label its normal handling of the event.
        if (event->type() == QEvent::MouseButtonRelease) box_->toggle();
        return false;
    }

private:
    QCheckBox* box_;
};

}  // namespace

Delete::Delete(QWidget* owner, QList<SelectedItem> items) : QDialog(owner), items_(std::move(items)) {
    setObjectName(QStringLiteral("delete"));
    setWindowTitle(QStringLiteral("Delete"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    Check1 = new QCheckBox(this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check2 = new QCheckBox(this);
    Check2->setObjectName(QStringLiteral("Check2"));
    QLabel* text1 = wrappedText(
        Check1,
        QStringLiteral(
            "Check this box if you also wish to permanently delete selected electronic files.  Once "
            "deleted you will not be able to recover the files.  If a file is referenced it will not be "
            "deleted till all references have been deleted."),
        this);
    QLabel* text2 = wrappedText(
        Check2,
        QStringLiteral(
            "Check this box if you wish to remove all references and associations that exist for  items "
            "to be deleted.  This will cause deletion of all referenced entries in the Ledgerly Database."),
        this);
    // The pointer is not kept: the label passed in becomes the parent and deletes the filter.
    new ClickableLabel(text1, Check1);
    new ClickableLabel(text2, Check2);
    Label1 =
        new QLabel(QStringLiteral("Do you wish to delete selected items from the Ledgerly Database? "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    // Yes and No, No the default, in the middle.
    const OkCancelRow buttons = MakeOkCancelRow(this, {.okName = "Command1",
                                                       .okCaption = QStringLiteral("&Yes"),
                                                       .okTip = QStringLiteral("Press to delete."),
                                                       .cancelName = "Command2",
                                                       .cancelCaption = QStringLiteral("&No"),
                                                       .cancelTip = QStringLiteral("Press to exit."),
                                                       .okDefault = false,
                                                       .okAccepts = false,
                                                       .autoDefault = true});
    Command1 = buttons.ok;
    Command2 = buttons.cancel;
    // Enter pressed while a check box has the focus therefore answers No; deleting takes a
    // deliberate step to Yes.
    Command2->setDefault(true);
    buttons.layout->addStretch();

    auto* checks = new QGridLayout;
    checks->setColumnStretch(1, 1);
    checks->addWidget(Check1, 0, 0, Qt::AlignTop);
    checks->addWidget(text1, 0, 1);
    checks->addWidget(Check2, 1, 0, Qt::AlignTop);
    checks->addWidget(text2, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(checks);
    layout->addWidget(Label1);
    layout->addLayout(buttons.layout);
    setMinimumSize(kWidth, kHeight);
    resize(kWidth + 60, sizeHint().height());

    // Yes is connected here and the button row is told not to accept by itself, because the
    // deletion has to run before the dialog closes.
    connect(Command1, &QPushButton::clicked, this, [this] { yes(); });
}

void Delete::yes() {
    // A failure deletes nothing; the box says why and the dialog closes all the same.
    RunGuarded(QStringLiteral("delete.Command1_Click"), [this] {
        // Lives only inside the guarded lambda, so the normal pointer is back before the dialog
        // closes.
        BusyPointer busy;
        // When DeleteItems throws, this assignment never happens and result_ stays empty, which
        // the caller sees just like a No.
        result_ = DeleteItems(items_, Check1->isChecked(), Check2->isChecked());
    });
    accept();
}

// The result is returned by value because the dialog, and the result_ that result() refers to, end
// with this function.
std::optional<ItemOpResult> Delete::Run(QWidget* owner, const QList<SelectedItem>& items) {
    Delete dialog(owner, items);
    dialog.exec();
    return dialog.result();
}

}  // namespace klv
