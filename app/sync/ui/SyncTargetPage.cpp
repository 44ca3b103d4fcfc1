/*
 * Builds the wizard page on which the user picks the other catalogue, and keeps its settings in
 * the widgets themselves, with no separate copy. Clicks and toggles leave as signals, and the page
 * neither opens a file dialog nor reacts to its own new-database box. The owner answers by calling
 * setTargetPath and showNewDatabaseSetting. The direction lives in three hidden radio buttons,
 * which only code can change and which bothWays and directionMask read back.
 */
#include "app/sync/ui/SyncTargetPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/ui/DialogKit.h"
#include "app/sync/DifferenceModel.h"

namespace klv {

namespace {

// Read with fromLatin1 and shown as plain text, so characters outside Latin-1 would come out wrong
// and markup would appear literally.
const char* const kLabel1 =
    "You can synchronize selected items from the current open database with either a new or an existing "
    "database.  When synchronizing with a new database selected items are copied to the new database.  For "
    "an existing database, synchronize compares modification date and time of entries, the selected cabinet "
    "folder heirarchy must exist in both databases.  If they dont exist, you can copy entries from source to "
    "destination database, creating a similar cabinet/folder heirarchy in the destination database.";

}  // namespace

SyncTargetPage::SyncTargetPage(QWidget* parent)
    : QGroupBox(QStringLiteral("Select target database to synchronize with."), parent) {
    setObjectName(QStringLiteral("Frame1"));
    setToolTip(QStringLiteral("Select the database to synchronize with."));
    Label1 = Named(new QLabel(QString::fromLatin1(kLabel1), this), "Label1");
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    chkNewDatabase =
        Named(new QCheckBox(QStringLiteral("Set to create a new target database."), this), "chkNewDatabase",
              QStringLiteral("Set to create a new database.  All selected entries in the source "
                             "database will be copied to the new database."));
    cmdSelectTarget = CommandButton(this, "cmdSelectTarget", QStringLiteral("Select  Database"),
                                    QStringLiteral("Select a database to compare the selected entries to."));
    txtSyncDB = Named(new QLineEdit(this), "txtSyncDB",
                      QStringLiteral("Datbase from which entries will be synchronized."));
    txtSyncDB->setReadOnly(true);
    // A read-only line edit keeps the white base of an editable one, so the window colour is used
    // to show that typing has no effect.
    QPalette grey = txtSyncDB->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    txtSyncDB->setPalette(grey);
    optSrcToDest =
        Named(new QRadioButton(QStringLiteral("Synch from Source to Target only"), this), "optSrcToDest");
    optSrcAndDest =
        Named(new QRadioButton(QStringLiteral("Synch both Source and Target"), this), "optSrcAndDest");
    optDestToSrc =
        Named(new QRadioButton(QStringLiteral("Synch from Target to Source only"), this), "optDestToSrc");
    // The three buttons share this parent and are auto-exclusive, so checking one unchecks the
    // others. This runs before the connections below, so building the page emits no
    // directionChosen.
    optSrcAndDest->setChecked(true);
    for (QRadioButton* option : {optSrcToDest, optSrcAndDest, optDestToSrc}) option->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addSpacing(12);
    layout->addWidget(chkNewDatabase);
    layout->addWidget(cmdSelectTarget, 0, Qt::AlignLeft);
    layout->addSpacing(8);
    layout->addWidget(Named(new QLabel(QStringLiteral("Target Database Path"), this), "Label2"));
    layout->addWidget(txtSyncDB);
    layout->addStretch(1);

    connect(chkNewDatabase, &QCheckBox::toggled, this, &SyncTargetPage::newDatabaseToggled);
    connect(cmdSelectTarget, &QPushButton::clicked, this, &SyncTargetPage::selectClicked);
    for (QRadioButton* option : {optSrcToDest, optSrcAndDest})
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            // A change of choice toggles two buttons, one off and one on; passing on only the
            // latter gives one signal per change.
            if (on) emit directionChosen();
        });
}

QString SyncTargetPage::targetPath() const { return txtSyncDB->text(); }
void SyncTargetPage::setTargetPath(const QString& path) { txtSyncDB->setText(path); }
bool SyncTargetPage::createsNew() const { return chkNewDatabase->isChecked(); }
// The box emits toggled only when its state really changes, so setting the value it already has
// does not raise newDatabaseToggled.
void SyncTargetPage::setCreatesNew(bool on) { chkNewDatabase->setChecked(on); }
void SyncTargetPage::focusSelect() { cmdSelectTarget->setFocus(); }
bool SyncTargetPage::bothWays() const { return optSrcAndDest->isChecked(); }

int SyncTargetPage::directionMask() const {
    return optDestToSrc->isChecked() ? SyncToSource : optSrcToDest->isChecked() ? SyncToTarget : SyncBothWays;
}

void SyncTargetPage::showNewDatabaseSetting(bool on) {
    if (on) {
        cmdSelectTarget->setText(QStringLiteral("Select New Database"));
        optDestToSrc->setChecked(false);
        optDestToSrc->setEnabled(false);
        optSrcAndDest->setEnabled(false);
        optSrcToDest->setEnabled(true);
        // In an exclusive group a button loses its mark when another gains it, so this moves the
        // choice to the one direction left enabled. It emits directionChosen if that button was
        // not already checked.
        optSrcToDest->setChecked(true);
    } else {
        cmdSelectTarget->setText(QStringLiteral("Select Database"));
        // Returns to both ways whatever was chosen before the new-database setting; an earlier
        // one-way choice is not restored.
        optSrcAndDest->setChecked(true);
        for (QRadioButton* option : {optSrcToDest, optSrcAndDest, optDestToSrc}) option->setEnabled(true);
    }
}

}  // namespace klv
