#include "app/database/DatabaseMaintenance.h"

#include <QFileInfo>
#include <memory>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/common/Temporaries.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

void tell(const QString& text, QObject* owner) {
    Quietly([&] { MsgBox(text, MsgButtons::OK, MsgIcon::None, QString(), owner); });
}

QString engineErrorText(const dao::DaoError& e) {
    return QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(": ") + e.description();
}

const QString kCrLf = QStringLiteral("\r\n");

struct RepairCounts {
    qint64 items = 0, itemsHad = 0, others = 0, othersHad = 0;
    bool itemsMore = false;  // the file does not say how many items it held: at least itemsHad
    QList<dao::RepairReport::NewKey> renumbered;  // items kept under a new ObjectID
};

RepairCounts repairCounts(const dao::RepairReport& report) {
    RepairCounts c;
    for (const dao::RepairReport::Table& t : report.tables) {
        const bool isItems = t.name.compare(QLatin1String(schema::kItemTable), Qt::CaseInsensitive) == 0;
        (isItems ? c.items : c.others) += t.kept;
        (isItems ? c.itemsHad : c.othersHad) += t.had;
        if (isItems) {
            c.itemsMore = t.hadMore;
            c.renumbered = t.renumbered;
        }
    }
    return c;
}

// What the repair did, after " - Repair completed.": nothing to a sound catalogue; else how many
// items (and other records) the rebuilt one kept of those the damaged one held, and where that is.
QString repairOutcome(const dao::RepairReport& report) {
    if (report.sound) return QStringLiteral("The catalogue is sound; nothing was changed.");
    const RepairCounts c = repairCounts(report);
    QString text = QStringLiteral("The catalogue was damaged and has been rebuilt: ");
    if (!c.itemsMore)
        text += QStringLiteral("%1 of %2 items were kept.").arg(c.items).arg(c.itemsHad);
    else if (c.itemsHad > c.items)
        text += QStringLiteral("%1 items were kept; at least %2 items could not be read.")
                    .arg(c.items)
                    .arg(c.itemsHad - c.items);
    else
        text += QStringLiteral("%1 items were kept; the damaged file does not say whether it held more.")
                    .arg(c.items);
    if (!c.renumbered.isEmpty()) {
        QStringList moves;
        for (const dao::RepairReport::NewKey& k : c.renumbered)
            moves << QStringLiteral("%1 is now %2").arg(k.was).arg(k.now);
        text += kCrLf +
                (c.renumbered.size() == 1
                     ? QStringLiteral("1 item had the ID of another item and was kept under a new ID: ")
                     : QStringLiteral("%1 items had the IDs of other items and were kept under new IDs: ")
                           .arg(c.renumbered.size())) +
                moves.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    if (c.others < c.othersHad)
        text +=
            kCrLf + QStringLiteral("Of its other records (versions, notes, settings), %1 of %2 were kept.")
                        .arg(c.others)
                        .arg(c.othersHad);
    const bool lost = c.items < c.itemsHad || c.itemsMore || c.others < c.othersHad;
    if (!lost)
        return text + kCrLf + QStringLiteral("The damaged file was kept as ") + report.damagedCopy +
               QLatin1Char('.');
    // What was not kept is not gone, unless it was on the part of the file that is missing.
    if (report.cutShort)
        return text + kCrLf +
               QStringLiteral(
                   "The file was cut short: what was on its missing part is in no file. What else "
                   "could not be read is still in the damaged file, kept as ") +
               report.damagedCopy + QLatin1Char('.');
    return text + kCrLf + QStringLiteral("What could not be read is still in the damaged file, kept as ") +
           report.damagedCopy + QLatin1Char('.');
}

RepairRunner& installedRunner() {
    static RepairRunner runner;
    return runner;
}

}  // namespace

void SetRepairRunner(RepairRunner runner) { installedRunner() = std::move(runner); }

std::optional<dao::RepairReport> RunRepair(const QString& path, const RepairOfFile& repair, QObject* owner,
                                           const RepairRunner& runner) {
    if (runner) return runner(path, repair, owner);
    if (installedRunner()) return installedRunner()(path, repair, owner);
    BusyPointer busy;
    return repair(dao::RepairWatch());
}

MaintenanceResult BackupCurrentDatabase(QObject* owner, const Compactor& compactor, const TargetDoor& door) {
    try {
        const QString source = dbstate().CurrentDbPath;
        frmdlgconnectDB dialog;
        dialog.owner = owner;
        dialog.DlgCallType = QString::fromLatin1(filedialogmode::BackupDatabase);
        dialog.throughDoor = door.run;
        dialog.Activate();
        const QString target = dialog.NewDbPath;
        if (target.isEmpty() || source.isEmpty()) return MaintenanceResult::Cancelled;
        // The calls hold by value what they use: one given up may run on after this returned.
        const auto throughDoor = [&](const std::function<void()>& call) {
            if (door.run) return door.run(target, call);
            call();
            return true;
        };
        auto same = std::make_shared<bool>(false);
        if (!throughDoor([target, source, same] { *same = IsSameFile(target, source); }))
            return MaintenanceResult::Cancelled;
        if (*same) return MaintenanceResult::Refused;

        BusyPointer busy;
        // The database stays current; its next user opens it again.
        ReleaseConnection();
        // The compacted copy is written beside the target first.
        NoteTemporariesIn(QFileInfo(target).absolutePath());
        const QString locale = QString::fromLatin1(kBackupLocale);
        const QString connect = DatabaseConnectText();
        try {
            const bool ran = throughDoor([compactor, source, target, locale, connect, wanted = door.wanted] {
                if (compactor) {
                    compactor(source, target, locale, kBackupOptions, connect);
                } else {
                    dao::DBEngine::CompactDatabase(source, target, locale, kBackupOptions, connect, wanted);
                }
            });
            if (!ran) return MaintenanceResult::Cancelled;
        } catch (const dao::DaoError& e) {
            tell(engineErrorText(e), owner);
            return MaintenanceResult::Failed;
        }
        return MaintenanceResult::Done;
    } catch (const std::exception&) {
        ReportCurrentException(QStringLiteral("mnutool_backupDB"));
    }
    return MaintenanceResult::Failed;
}

MaintenanceResult RepairDatabaseFile(QObject* owner, const RepairRunner& runner) {
    try {
        const QString path = ShowFileDialog(QString::fromLatin1(filedialogmode::RepairDatabase), owner);
        if (path.isEmpty()) return MaintenanceResult::Cancelled;
        const DbState& s = dbstate();
        if (IsSameFile(path, s.CurrentDbPath) || (HasOpenConnection() && IsSameFile(path, s.WorkingDbPath))) {
            tell(path + QStringLiteral(": is currently open, close it to repair the database."), owner);
            return MaintenanceResult::Refused;
        }
        // The repaired file is written beside the damaged one first.
        NoteTemporariesIn(QFileInfo(path).absolutePath());
        const RepairOfFile repair = [path, connect = DatabaseConnectText()](const dao::RepairWatch& watch) {
            return dao::DBEngine::RepairDatabase(path, connect, QLatin1String(schema::kItemTable), watch,
                                                 schema::KnownTableDefs());
        };
        std::optional<dao::RepairReport> ran;
        try {
            ran = RunRepair(path, repair, owner, runner);
        } catch (const dao::DaoError& e) {
            tell(engineErrorText(e), owner);
            return MaintenanceResult::Failed;
        }
        if (!ran) return MaintenanceResult::Stopped;
        const dao::RepairReport& report = *ran;
        if (!report.sound && !report.rebuilt) {
            tell(path + QStringLiteral(" could not be repaired: none of its %1 items could be read. The file "
                                       "was left as it was.")
                            .arg(repairCounts(report).itemsHad),
                 owner);
            return MaintenanceResult::Failed;
        }
        tell(path + QStringLiteral(" - Repair completed.") + kCrLf + repairOutcome(report), owner);
        return MaintenanceResult::Done;
    } catch (const std::exception&) {
        ReportCurrentException(QStringLiteral("mnutool_RepairDB"));
    }
    return MaintenanceResult::Failed;
}

}  // namespace klv
