// The two Tools commands that look after database files as a whole: a compacted backup of
// the current database into a file the user chooses, and the repair of a database file that
// is not the current one.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "platform/dao/DBEngine.h"

namespace klv {

// Locale text and options of a backup copy: the general sort order, the version-3.0 format
// plus encryption (the engine keeps its own format; these are handed on as they are).
inline constexpr const char* kBackupLocale = ";LANGID=0x0409;CP=1252;COUNTRY=0";
inline constexpr int kBackupOptions = 34;

// Writes a compacted copy of src into dst, replacing dst only when the copy is complete.
using Compactor = std::function<void(const QString& src, const QString& dst, const QString& locale,
                                     int options, const QString& connect)>;

enum class MaintenanceResult { Done, Cancelled, Refused, Failed, Stopped };

// The engine's repair of one file, told how to report its progress and when to stop.
using RepairOfFile = std::function<dao::RepairReport(const dao::RepairWatch& watch)>;
// Runs repair of the file at path and returns its report, or nothing when the user stopped it;
// its errors pass.
using RepairRunner = std::function<std::optional<dao::RepairReport>(
    const QString& path, const RepairOfFile& repair, QObject* owner)>;
// The runner of every repair given none: the window the program installs at its start
// (InstallRepairWindow); until then none, and a repair runs where it is called, with the busy
// pointer.
void SetRepairRunner(RepairRunner runner);
// Runs repair of path through runner, else the one installed; its report, nothing when the user
// stopped it; its errors pass.
std::optional<dao::RepairReport> RunRepair(const QString& path, const RepairOfFile& repair, QObject* owner,
                                           const RepairRunner& runner = RepairRunner());

// How the backup reaches its target's disk. run(path, call) runs call through the door of the
// window that asks (off its thread, the window live, with its wait, Cancel and stall limit): false
// when the user cancelled it; it throws DiskDidNotAnswer when the call was given up. wanted(), asked
// inside the call, turns false once it was given up or cancelled: the copy then takes no file's
// place and goes. Empty members: at once, always wanted.
struct TargetDoor {
    std::function<bool(const QString& path, const std::function<void()>& call)> run;
    std::function<bool()> wanted;
};

// Backup: the user chooses the target ("Backup Database" dialog, which refuses the open
// database); the current connection is released (the database stays current and is opened
// again by its next user) and the database file is compacted into the target. An existing
// backup is replaced only by a complete new one; a failure is shown as "Error <n>: <text>" and
// leaves the old backup. Success shows nothing. An empty compactor uses the engine's. The look at
// the target and the copy go through door. Never throws.
MaintenanceResult BackupCurrentDatabase(QObject* owner, const Compactor& compactor = Compactor(),
                                        const TargetDoor& door = {});

// Repair: the user chooses a file ("Repair Database" dialog); the current database is refused,
// anything else goes to the engine's repair, which refuses a file that is not a document
// database and leaves it as it was. The message after " - Repair completed." says whether the
// catalogue was sound and left unchanged, or rebuilt with N of M items kept and where the
// damaged file was kept. The repair goes through runner (the window that shows its progress and
// stops it); one that was stopped says nothing more and leaves the file as it was. Never throws.
MaintenanceResult RepairDatabaseFile(QObject* owner, const RepairRunner& runner = RepairRunner());

}  // namespace klv
