/*
 * Lets a user pick a recorded label and give its medium a new label and volume name. The first
 * showing loads the labels and selects one; labelChosen then fills the fields from the records and
 * finds the sample path, which relabel() passes on to RelabelMedium. samplePath_ links these steps
 * and always belongs to the last label whose record was found. The window stays open after a
 * relabel, with its list brought up to date, so another medium can follow.
 */
#include "app/storage/media/ui/frmRelabelMedia.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/media/MediaLists.h"
#include "app/storage/media/RelabelMedia.h"
#include "platform/fso/CanWriteToPath.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("frmRelabelMedia");

}  // namespace

frmRelabelMedia::frmRelabelMedia(QWidget* parent) : QDialog(parent) {
    setObjectName(kSource);
    setWindowTitle(QStringLiteral("Relabel Volumes"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Frame1 = Named(new QGroupBox(QStringLiteral("Modify"), this), "Frame1");
    cbVolLabel = Named(new QComboBox(Frame1), "cbVolLabel");
    cbVolLabel->setMinimumWidth(200);
    cbVolName = Named(new QComboBox(Frame1), "cbVolName");
    // Shows what is recorded; only a label choice changes it.
    cbVolName->setEnabled(false);
    cbVolName->setMinimumWidth(200);
    auto* frame = new QGridLayout(Frame1);
    frame->addWidget(new QLabel(QStringLiteral("Volume Label"), Frame1), 0, 0);
    frame->addWidget(cbVolLabel, 0, 1);
    frame->addWidget(new QLabel(QStringLiteral("On Volume"), Frame1), 1, 0);
    frame->addWidget(cbVolName, 1, 1);

    txtNewVolName = Named(new QLineEdit(this), "txtNewVolName");
    txtNewLabel = Named(new QLineEdit(this), "txtNewLabel");
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("To Volume Name"), this), 0, 0);
    fields->addWidget(txtNewVolName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("and Volume Label"), this), 1, 0);
    fields->addWidget(txtNewLabel, 1, 1);

    // The press on OK is handled by relabel(), connected below, which does not close the window.
    const OkCancelRow buttons = MakeOkCancelRow(this, {.okAccepts = false, .autoDefault = true});
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // activated reports choices made by the user only, so code that sets the index itself must
    // call labelChosen() afterwards, as activate() and relabel() do.
    connect(cbVolLabel, &QComboBox::activated, this,
            [this] { RunGuarded(kSource + QStringLiteral(".cbVolLabel_Click"), [this] { labelChosen(); }); });
    connect(txtNewLabel, &QLineEdit::textChanged, this, &frmRelabelMedia::updateOk);
    connect(txtNewVolName, &QLineEdit::textChanged, this, &frmRelabelMedia::updateOk);
    connect(cmdOK, &QPushButton::clicked, this,
            [this] { RunGuarded(kSource + QStringLiteral(".cmdOK_Click"), [this] { relabel(); }); });
}

void frmRelabelMedia::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Filling happens once; showing the window again keeps the user's choice and typed texts.
    if (activated_) return;
    activated_ = true;
    QTimer::singleShot(0, this, [this] { RunGuarded(kSource, [this] { activate(); }); });
}

void frmRelabelMedia::activate() {
    // The volume name box is still empty here, so the lookup is made with an empty name.
    const QStringList labels = GetMediaLabels(dbstate().CurrentDbPath, cbVolName->currentText(),
                                              {QStringLiteral("Object"), QStringLiteral("Migration")});
    cbVolLabel->clear();
    if (labels.isEmpty()) return;
    cbVolLabel->addItems(labels);
    cbVolLabel->setCurrentIndex(0);
    labelChosen();
    // labelChosen() returns early when no record is found; this still puts the label in the field.
    txtNewLabel->setText(cbVolLabel->currentText());
}

void frmRelabelMedia::labelChosen() {
    const std::optional<RecordedLabel> recorded = ReadRecordedLabel(cbVolLabel->currentText());
    // Without a record the fields and the sample path stay as they were for the previous choice.
    if (!recorded) return;
    cbVolName->clear();
    cbVolName->addItem(recorded->volName);
    cbVolName->setCurrentIndex(0);
    txtNewVolName->setText(recorded->volName);
    txtNewLabel->setText(cbVolLabel->currentText());
    // Set before the look, so a usable starting path remains if the medium does not answer.
    samplePath_ = recorded->samplePath;
    // A medium that cannot be written (a disc) keeps its name, and so does one that did not answer.
    // Its file, when stored beside the catalogue, is found in the same look.
    const QString folder = fso::GetParentFolderName(samplePath_);
    const auto looked = UnlessNotAnswering([&] {
        // The lambda takes copies of the database path and the record, so it does not rely on this
        // method's variables.
        return ThroughDoor(folder, [dbPath = dbstate().CurrentDbPath, recorded = *recorded] {
            const QString place = RecordedSamplePath(dbPath, recorded);
            return std::pair{place, CanWriteToPath(fso::GetParentFolderName(place))};
        });
    });
    // Replaces the path with the one the look found; for a path not stored relative to the
    // catalogue the two are the same.
    if (looked) samplePath_ = looked->first;
    if (!looked || !looked->second) txtNewVolName->setEnabled(false);
    // Needed even after the setText calls, because the name box and the chosen label count in the
    // comparison and their changes are not connected to updateOk.
    updateOk();
}

void frmRelabelMedia::updateOk() {
    cmdOK->setEnabled(RelabelOkAllowed(cbVolLabel->currentText(), cbVolName->currentText(),
                                       txtNewLabel->text(), txtNewVolName->text()));
}

void frmRelabelMedia::relabel() {
    // With an empty list there is no current entry and so nothing to relabel.
    if (cbVolLabel->currentIndex() < 0) return;
    // Copied now because the entry's text is replaced below, while the loop still compares against
    // the old label.
    const QString selected = cbVolLabel->currentText();
    const QString newLabel = txtNewLabel->text();
    const RelabelResult result =
        RelabelMedium(samplePath_, selected, cbVolName->currentText(), txtNewVolName->text(), newLabel);
    // OK stays enabled here, so the user can mount the medium and press again.
    if (result == RelabelResult::NotReached) return;
    if (result == RelabelResult::Relabelled) {
        for (int i = 0; i < cbVolLabel->count(); ++i) {
            // Entries are renamed in place, which keeps their order. After "Disk1" becomes
            // "Disk9", the list shows "Disk9" where "Disk1" stood.
            if (cbVolLabel->itemText(i) == selected) cbVolLabel->setItemText(i, newLabel);
        }
        cbVolLabel->setCurrentIndex(
            cbVolLabel->findText(newLabel, Qt::MatchExactly | Qt::MatchCaseSensitive));
        // Reads the new record back, so the fields show what the database now holds and the next
        // comparison starts from it.
        labelChosen();
    }
    // Also reached after a refusal: the same values cannot be sent again until an edit or another
    // choice runs updateOk.
    cmdOK->setEnabled(false);
}

}  // namespace klv
