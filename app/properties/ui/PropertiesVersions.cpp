// The Properties dialog's version and file commands: "Remove Version" on the Status page and
// "Select a File", which re-links an entry whose document has gone. The work is done below the
// window (VersionRemoval, Relink); this puts its outcome into the controls.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/properties/Relink.h"
#include "app/properties/VersionRemoval.h"
#include "app/properties/ui/Properties.h"
#include "app/properties/ui/StatusPage.h"
#include "app/storage/media/MediaFields.h"
#include "app/storage/media/ui/frmGetVolInfo.h"

namespace klv {

// Both statusPage_ and Browse must exist before this runs, since connect() needs the live objects.
void Properties::wireVersionCommands() {
    connect(statusPage_, &StatusPage::removeRequested, this,
            [this] { RunGuarded(QStringLiteral("cmdAMDelete_Click"), [&] { cmdAMDelete_Click(); }); });
    connect(Browse, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("Browse_Click"), [&] { Browse_Click(); }); });
}

// Removes the version shown on the Status page, then moves the page to the one that takes its
// place. With an outcome other than Removed the controls stay as they are.
void Properties::cmdAMDelete_Click() {
    const QString removedType = statusPage_->currentType();
    const QString removedVersion = statusPage_->currentVersion();
    const RemovalResult result = RemoveVersion(CurrentObjectID, removedType, removedVersion, this);
    if (result.outcome != RemovalOutcome::Removed) return;

    const bool migrated = removedType == QLatin1String("M");
    loading_ = true;
    const auto [nextType, nextVersion] = statusPage_->versionRemoved(removedType, removedVersion);
    // With the kind's last version gone its check box is cleared, and shown_ gets the same value
    // so that the two agree. For type "M" that is Migrated; any other type counts as archived.
    if (result.kindEmptied) {
        (migrated ? Migrated : Archived)->setChecked(false);
        (migrated ? shown_.Migrated : shown_.Archived) = QStringLiteral("No");
    }
    loading_ = false;
    // Comes after loading_ is cleared because showVersionOf() sets and clears the flag itself.
    showVersionOf(nextType, nextVersion);
}

// An empty version, or a database that does not open, leaves details unset, and showVersion() then
// gets no version to show.
void Properties::showVersionOf(const QString& type, const QString& version) {
    std::optional<VersionDetails> details;
    if (!version.isEmpty()) {
        if (const dao::DatabasePtr db = OpenCurrentDatabase())
            details = ReadVersionDetails(db, CurrentObjectID, type, version);
    }
    loading_ = true;
    showVersion(details);
    loading_ = false;
}

// The file is chosen before the pending edits are settled, so cancelling the file dialog raises no
// question about them.
void Properties::Browse_Click() {
    const QString chosen = ShowFileDialog(QString::fromLatin1(filedialogmode::SelectADocument), this);
    if (chosen.isEmpty()) return;
    // The entry is loaded again afterwards: what is pending is settled first.
    if (!settlePending(true, selectedListIds())) return;
    const RelinkResult result = RelinkDocument(
        CurrentObjectID, chosen,
        [this](const QString& drivePath) -> std::optional<MediumIdentity> {
            // The answer is read from the shared mediastate(), not from the result of exec(). An
            // empty label counts as no answer, even if a volume name was entered.
            frmGetVolInfo ask(this);
            ask.drivePath = drivePath;
            ask.exec();
            const MediaState& entered = mediastate();
            if (entered.EnteredVolLabel.isEmpty()) return std::nullopt;
            return MediumIdentity{entered.EnteredVolName, entered.EnteredVolLabel};
        },
        this);
    if (result.outcome != RelinkOutcome::Relinked) return;
    Browse->setEnabled(false);
    Browse->hide();
    if (QTreeWidgetItem* row = rowOfMaster(CurrentObjectID)) row->setText(0, result.file.Name);
    LoadSelectedItem();
    selectTab(QString::fromLatin1(tab::ElectronicFiles));
}

}  // namespace klv
