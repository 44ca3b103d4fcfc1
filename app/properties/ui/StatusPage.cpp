/*
 * Shows an item's archived and migrated versions, lets the label and description of the chosen one
 * be edited, and passes requests to switch or remove a version to its owner as signals. showItem()
 * fills the two version lists and calls showVersion() for the fields; collect() hands the edits
 * back. CurrentVersion and CurrentVersionType name the version in the fields, and an empty type
 * means there is none. While quiet_ is set, filling the boxes by code does not count as an edit.
 */
#include "app/properties/ui/StatusPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/properties/ApplyChanges.h"
#include "app/properties/PropertiesItem.h"

namespace klv {

namespace {

QLineEdit* shownBox(QWidget* parent, const char* name, const char* tip) {
    QLineEdit* box = Named(new QLineEdit(parent), name, QString::fromLatin1(tip));
    box->setReadOnly(true);
    return box;
}

QLabel* caption(QWidget* parent, const char* text) { return new QLabel(QString::fromLatin1(text), parent); }

}  // namespace

StatusPage::StatusPage(QWidget* parent) : DialogPage(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Status = Named(new QGroupBox(QStringLiteral("Status"), this), "Status",
                   QStringLiteral("Archived and Migrated versions of documents and files."));
    outer->addWidget(Status);
    auto* grid = new QGridLayout(Status);
    MA_ArchVer = Named(new QComboBox(Status), "MA_ArchVer", QStringLiteral("List of archived versions."));
    MA_MigVer = Named(new QComboBox(Status), "MA_MigVer", QStringLiteral("List of migrated versions."));
    MA_DateF = shownBox(Status, "MA_DateF", "Archive/Migrate dates for selected version.");
    MA_VolName = shownBox(Status, "MA_VolName",
                          "Volume name of media where selected version was archived/migrated to.");
    MA_StoreType = shownBox(Status, "MA_StoreType", "Type of media - fixed, removable, etc.");
    MA_Label = Named(new QLineEdit(Status), "MA_Label",
                     QStringLiteral("Label on the media where selected version was archived/migrated to."));
    MA_Label->setMaxLength(100);
    grid->addWidget(caption(Status, "Archive Version"), 0, 0);
    grid->addWidget(MA_ArchVer, 0, 1);
    grid->addWidget(caption(Status, "Migrate Version"), 0, 2);
    grid->addWidget(MA_MigVer, 0, 3);
    grid->addWidget(caption(Status, "Date"), 1, 0);
    grid->addWidget(MA_DateF, 1, 1);
    grid->addWidget(caption(Status, "Volume Name"), 1, 2);
    grid->addWidget(MA_VolName, 1, 3);
    grid->addWidget(caption(Status, "Storage Media"), 2, 0);
    grid->addWidget(MA_StoreType, 2, 1);
    grid->addWidget(caption(Status, "Label"), 2, 2);
    grid->addWidget(MA_Label, 2, 3);
    auto* frame = new QGroupBox(QStringLiteral("Description"), Status);
    auto* frameLayout = new QVBoxLayout(frame);
    MA_Description = Named(new QPlainTextEdit(frame), "MA_Description",
                           QStringLiteral("Description of the selected archived/migrated version"));
    frameLayout->addWidget(MA_Description);
    grid->addWidget(frame, 3, 0, 1, 4);
    cmdAMDelete = CommandButton(Status, "cmdAMDelete", QStringLiteral("Remove Version"));
    grid->addWidget(cmdAMDelete, 4, 3, Qt::AlignRight);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // textChanged also fires when code sets the text, so quiet_ has to be checked. modified_ is
    // set before the signal goes out, so a slot that asks for it already sees true.
    const auto edited = [this] {
        if (quiet_) return;
        modified_ = true;
        emit changed();
    };
    connect(MA_Label, &QLineEdit::textChanged, this, edited);
    connect(MA_Description, &QPlainTextEdit::textChanged, this, edited);
    // activated comes only from the user's own choice, so setting the list by code never ends in
    // picked(). It also fires when the same entry is chosen again, which picked() filters out.
    connect(MA_ArchVer, &QComboBox::activated, this, [this] {
        RunGuarded(QStringLiteral("MA_ArchVer_Click"), [&] { picked(MA_ArchVer, QStringLiteral("A")); });
    });
    connect(MA_MigVer, &QComboBox::activated, this, [this] {
        RunGuarded(QStringLiteral("MA_MigVer_Click"), [&] { picked(MA_MigVer, QStringLiteral("M")); });
    });
    // Nothing is deleted here: Properties::cmdAMDelete_Click() does the removal and reports back
    // through versionRemoved().
    connect(cmdAMDelete, &QPushButton::clicked, this, [this] { emit removeRequested(); });
}

// The lists are filled only for an item flagged as archived or migrated, and a list without
// versions is disabled. An item with archived versions alone thus has MA_ArchVer enabled and
// MA_MigVer empty and disabled.
void StatusPage::showItem(const PropertiesItem& item) {
    MA_ArchVer->clear();
    MA_MigVer->clear();
    const bool flagged = item.migrated || item.archived;
    if (flagged) {
        MA_ArchVer->addItems(item.versions.archived);
        MA_MigVer->addItems(item.versions.migrated);
        MA_ArchVer->setEnabled(!item.versions.archived.isEmpty());
        MA_MigVer->setEnabled(!item.versions.migrated.isEmpty());
        if (item.version) {
            QComboBox* box = item.version->type == QLatin1String("A") ? MA_ArchVer : MA_MigVer;
            box->setCurrentText(item.version->version);
            ShownVersionText = item.version->version;
        }
        showVersion(item.version, flagged);
    } else {
        showVersion(std::nullopt, flagged);
    }
    // Drops a mark left by the item shown before; showVersion() on its own does not reset it.
    modified_ = false;
}

// Without details the fields are emptied. flagged then tells whether the item still has versions:
// if so the lists keep their entries, otherwise they are cleared and disabled too.
void StatusPage::showVersion(const std::optional<VersionDetails>& details, bool flagged) {
    quiet_ = true;
    for (QLineEdit* box : {MA_VolName, MA_Label, MA_StoreType, MA_DateF}) box->clear();
    MA_Description->clear();
    versionShown_ = details.has_value();
    if (!details) {
        CurrentVersion.clear();
        CurrentVersionType.clear();
        if (!flagged) {
            MA_ArchVer->clear();
            MA_MigVer->clear();
            MA_ArchVer->setEnabled(false);
            MA_MigVer->setEnabled(false);
        }
    } else {
        CurrentVersion = details->version;
        CurrentVersionType = details->type;
        MA_VolName->setText(details->volName);
        MA_Label->setText(details->label);
        MA_StoreType->setText(details->storeType);
        MA_DateF->setText(details->date);
        MA_Description->setPlainText(details->comment);
    }
    quiet_ = false;
    // versionShown_ may have changed, so the states are worked out again from the last known
    // oneItem_ and editable_.
    applyStates(oneItem_, editable_);
}

// Leaves the fields and lists alone, but collect() then delivers no version, and picking the same
// version again is reported as a new choice.
void StatusPage::forgetCurrent() {
    CurrentVersion.clear();
    CurrentVersionType.clear();
}

// Type and version are compared together because both lists may hold the same text: with archived
// "2" current, picking migrated "2" is still a change.
void StatusPage::picked(QComboBox* box, const QString& type) {
    const QString version = box->currentText();
    if (version == CurrentVersion && type == CurrentVersionType) return;
    emit versionChosen(type, version);
}

void StatusPage::choiceRefused(const QString& type) {
    QComboBox* box = type == QLatin1String("M") ? MA_MigVer : MA_ArchVer;
    // Holds back the list's index change signals while its text is put back.
    const QSignalBlocker block(box);
    box->setCurrentText(ShownVersionText);
}

// Updates only the lists. The returned type and version are what the caller has to load into the
// fields next.
std::pair<QString, QString> StatusPage::versionRemoved(const QString& type, const QString& version) {
    // The version leaves its list; the one now at its place (or the one before it, when it was
    // the last) is the list's choice.
    const bool migrated = type == QLatin1String("M");
    QComboBox* box = migrated ? MA_MigVer : MA_ArchVer;
    QComboBox* other = migrated ? MA_ArchVer : MA_MigVer;
    {
        const QSignalBlocker blockBox(box);
        const int at = box->findText(version, Qt::MatchExactly);
        if (at >= 0) box->removeItem(at);
        // With three versions, removing index 1 leaves two and picks min(1, 1) = 1, the one that
        // followed; removing index 2 picks min(2, 1) = 1, the one before. A version not found
        // gives -1, raised to 0.
        box->setCurrentIndex(box->count() == 0 ? -1 : std::min(std::max(at, 0), box->count() - 1));
        box->setEnabled(box->count() > 0);
    }
    // The choice passes to the other kind only when this list has run empty. If both are empty,
    // the text returned below is empty, which showVersionOf() takes as no version.
    if (box->count() == 0 && other->isEnabled() && other->count() > 0) {
        ShownVersionText = other->currentText();
        return {migrated ? QStringLiteral("A") : QStringLiteral("M"), ShownVersionText};
    }
    ShownVersionText = box->currentText();
    return {type, ShownVersionText};
}

void StatusPage::focusVersion() {
    if (CurrentVersionType == QLatin1String("A")) MA_ArchVer->setFocus();
    if (CurrentVersionType == QLatin1String("M")) MA_MigVer->setFocus();
}

// Delivers the current version's texts whether or not they were edited; with no current version
// edits.version is left untouched.
void StatusPage::collect(ItemEdits& edits) const {
    if (!CurrentVersionType.isEmpty())
        edits.version =
            VersionEdits{CurrentVersionType, CurrentVersion, MA_Label->text(), MA_Description->toPlainText()};
}

// Remembers both arguments so that showVersion() and setReadOnly() can apply them again. For one
// item with a version on a read-only database the boxes are enabled but locked, and the remove
// button is disabled.
void StatusPage::applyStates(bool oneItem, bool editable) {
    oneItem_ = oneItem;
    editable_ = editable;
    // Text boxes stay readable on a read-only database; the version commands write to the one
    // item shown.
    MA_Label->setReadOnly(!editable);
    MA_Description->setReadOnly(!editable);
    MA_Label->setEnabled(oneItem && versionShown_);
    MA_Description->setEnabled(oneItem && versionShown_);
    cmdAMDelete->setEnabled(oneItem && editable && versionShown_);
}

void StatusPage::setReadOnly(bool readOnly) { applyStates(oneItem_, !readOnly); }

}  // namespace klv
