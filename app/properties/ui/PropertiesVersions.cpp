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
#include "app/storage/media/MediaFields.h"
#include "app/storage/media/ui/frmGetVolInfo.h"

namespace klv {

void Properties::wireVersionCommands() {
    connect(cmdAMDelete, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("cmdAMDelete_Click"), [&] { cmdAMDelete_Click(); }); });
    connect(Browse, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("Browse_Click"), [&] { Browse_Click(); }); });
}

void Properties::cmdAMDelete_Click() {
    const QString removedType = CurrentVersionType;
    const QString removedVersion = CurrentVersion;
    const RemovalResult result = RemoveVersion(CurrentObjectID, removedType, removedVersion, this);
    if (result.outcome != RemovalOutcome::Removed) return;

    // The version leaves its list; the one now at its place (or the one before it, when it was
    // the last) is the list's choice.
    const bool migrated = removedType == QLatin1String("M");
    QComboBox* box = migrated ? MA_MigVer : MA_ArchVer;
    QComboBox* other = migrated ? MA_ArchVer : MA_MigVer;
    loading_ = true;
    {
        const QSignalBlocker blockBox(box);
        const int at = box->findText(removedVersion, Qt::MatchExactly);
        if (at >= 0) box->removeItem(at);
        box->setCurrentIndex(box->count() == 0 ? -1 : std::min(std::max(at, 0), box->count() - 1));
        box->setEnabled(box->count() > 0);
    }
    if (result.kindEmptied) {
        (migrated ? Migrated : Archived)->setChecked(false);
        (migrated ? shown_.Migrated : shown_.Archived) = QStringLiteral("No");
    }
    loading_ = false;

    // The next version shown: of the same kind while it has any, else of the other kind.
    if (box->count() == 0 && other->isEnabled() && other->count() > 0) {
        ShownVersionText = other->currentText();
        showVersionOf(migrated ? QStringLiteral("A") : QStringLiteral("M"), ShownVersionText);
    } else {
        ShownVersionText = box->currentText();
        showVersionOf(removedType, ShownVersionText);
    }
}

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

void Properties::Browse_Click() {
    const QString chosen = ShowFileDialog(QString::fromLatin1(filedialogmode::SelectADocument), this);
    if (chosen.isEmpty()) return;
    // The entry is loaded again afterwards: what is pending is settled first.
    if (!settlePending(true, selectedListIds())) return;
    const RelinkResult result = RelinkDocument(
        CurrentObjectID, chosen,
        [this](const QString& drivePath) -> std::optional<MediumIdentity> {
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
