/*
 * Holds the one current connection in the shared DbState and moves it between open, released and
 * closed. OpenKlvDatabase drops whatever connection was there, has openFile choose between the
 * file and a working copy, and only after a successful open records CurrentDbPath and emits
 * opened. ReleaseConnection is the common step beneath closing, resetting and switching: it leaves
 * the path alone, so OpenCurrentDatabase can connect again later. A file in an unrecognized format
 * gets one repair, offered to the user, and one further attempt.
 */
#include "app/database/OpenKlvDatabase.h"

#include <QFileInfo>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/DatabaseMaintenance.h"
#include "app/database/DbSchema.h"
#include "app/database/WorkingCopy.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Workspace.h"
#include "platform/fso/CanWriteToPath.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kInvalidVersion = QStringLiteral("Invalid Database Version.");
// The sources the error boxes name.
const QString kOpenSource = QStringLiteral("OpenKlvDatabase");

void showMessage(const QString& text, MsgButtons buttons = MsgButtons::OK, MsgIcon icon = MsgIcon::Critical) {
    Quietly([&] { MsgBox(text, buttons, icon); });
}

// Opens the file (or a working copy of it) as DbReadOnly says. Throws DaoError from the
// engine; false when no working copy could be made (already reported).
bool openFile(const QString& path) {
    DbState& s = dbstate();
    const bool wasReadOnly = s.DbReadOnly;
    try {
        s.DbReadOnly = IsReadOnlyDatabase(path);
    } catch (...) {
        // When the test itself fails, the file counts as writable and is opened directly, without
        // a working copy.
        s.DbReadOnly = false;
    }
    if (s.DbReadOnly != wasReadOnly) emit currentDatabase().readOnlyChanged(s.DbReadOnly);
    QString target = path;
    // A read-only file in a writable folder is still opened in place. Only a folder that is
    // read-only itself, or whose attributes cannot be read (a negative result), calls for a copy.
    if (s.DbReadOnly) {
        const int folderAttributes = fso::GetAttributes(QFileInfo(path).absolutePath());
        if (folderAttributes < 0 || (folderAttributes & attr::ReadOnly) != 0) {
            QString error;
            target = CreateWorkingCopy(path, &error);
            if (target.isEmpty()) {
                // Never open an empty or stale file under the database's name.
                showMessage(error);
                return false;
            }
        }
    }
    // Recorded before the engine is called: if OpenDatabase throws, ReleaseConnection still knows
    // which copy to delete.
    s.WorkingDbPath = target;
    s.CurrentDb = dao::DBEngine::OpenDatabase(target, false, s.DbReadOnly, DatabaseConnectText());
    return true;
}

}  // namespace

void ReleaseConnection() {
    DbState& s = dbstate();
    if (s.CurrentDb) {
        Quietly([&] { s.CurrentDb->Close(); });
        s.CurrentDb.reset();
    }
    // The connection is closed first, so the copy is no longer in use by it when deleted. After a
    // direct open WorkingDbPath is the user's own file, and the IsWorkingCopy test is what keeps
    // that from being deleted.
    if (IsWorkingCopy(s.WorkingDbPath)) DeleteWorkingCopy(s.WorkingDbPath);
    s.WorkingDbPath.clear();
}

void CloseCurrentDatabase() {
    ReleaseConnection();
    // With no path recorded there is nothing to announce, so a second call in a row emits no
    // second closed signal.
    if (dbstate().CurrentDbPath.isEmpty()) return;
    dbstate().CurrentDbPath.clear();
    emit currentDatabase().closed();
}

void ResetDbState() {
    DbState& s = dbstate();
    // Must come before the assignment below, which wipes WorkingDbPath and with it the only record
    // here of a copy to delete. The workspace is closed after the connection.
    ReleaseConnection();
    if (s.MainWorkspace) Quietly([&] { s.MainWorkspace->Close(); });
    s = DbState{};
}

dao::DatabasePtr OpenCurrentDatabase() {
    const QString path = dbstate().CurrentDbPath;
    return path.isEmpty() ? dao::DatabasePtr() : OpenKlvDatabase(path);
}

bool IsReadOnlyDatabase(const QString& path) {
    // The engine writes the file in place: the system must let this process write it.
    return fso::IsReadOnly(path) || (fso::FileExists(path) && !fso::IsWritable(path)) ||
           !CanWriteToPath(path);
}

dao::DatabasePtr OpenKlvDatabase(const QString& pathArg) {
    // A copy: callers pass CurrentDbPath itself, which this routine changes.
    const QString path = pathArg;
    DbState& s = dbstate();
    try {
        if (path.isEmpty()) {
            CloseCurrentDatabase();
            return {};
        }
        // The comparison is exact, so the same file under a different spelling or letter case
        // counts as another database and is opened anew.
        if (HasOpenConnection() && path == s.CurrentDbPath) {
            if (!fso::FileExists(path)) {
                showMessage(s.CurrentDbPath + QStringLiteral(" is no longer accessible."));
                // Copied because CloseCurrentDatabase clears CurrentDbPath. Listeners get lost
                // first, and only while OpenWindowFlags is non-zero, then closed, then
                // stateChanged.
                const QString lost = s.CurrentDbPath;
                if (s.OpenWindowFlags != 0) emit currentDatabase().lost(lost);
                CloseCurrentDatabase();
                emit currentDatabase().stateChanged();
                return {};
            }
            return s.CurrentDb;
        }
        // When switching away from an open database, its path goes now, so a failed open does not
        // leave the old one current. After a mere release there is no connection, and the path
        // stays for a retry.
        if (HasOpenConnection()) s.CurrentDbPath.clear();
        // Also drops a connection closed elsewhere (a backup) and the copy it left behind.
        ReleaseConnection();

        // The second pass runs only after a completed repair; a failure there is reported and
        // never offers another repair.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (!openFile(path)) return {};
                break;
            } catch (const dao::DaoError& e) {
                // Removes the working copy the failed attempt may have made, so the next attempt
                // copies the repaired file and not the damaged one.
                ReleaseConnection();
                if (e.number() != dao::jet::UnrecognizedFormat || attempt > 0) {
                    ReportCurrentException(kOpenSource, DaoErrorBox::Numbered);
                    return {};
                }
                // Starts as Cancel, so without an answer from the box no repair is begun.
                MsgResult answer = MsgResult::Cancel;
                Quietly([&] {
                    answer =
                        MsgBox(kInvalidVersion + QStringLiteral(" - ") + path + QStringLiteral(".") + kCrLf +
                                   QStringLiteral("The database may be damaged. Press \"OK\" to repair the "
                                                  "database."),
                               MsgButtons::OKCancel, MsgIcon::Critical);
                });
                if (answer != MsgResult::OK) {
                    SetBusyPointer(false);
                    return {};
                }
                try {
                    // The database itself, never a working copy.
                    const RepairOfFile repair =
                        [path, connect = DatabaseConnectText()](const dao::RepairWatch& watch) {
                            return dao::DBEngine::RepairDatabase(path, connect,
                                                                 QLatin1String(schema::kItemTable), watch);
                        };
                    // Stopped by the user: the file as it was, and nothing opened, as with Cancel.
                    if (!RunRepair(path, repair, nullptr)) {
                        SetBusyPointer(false);
                        return {};
                    }
                } catch (const dao::DaoError&) {
                    ReportCurrentException(kOpenSource, DaoErrorBox::Numbered);
                    return {};
                }
            }
        }
        if (HasOpenConnection()) {
            // Set before the signal, so that slots of opened already see the new path.
            s.CurrentDbPath = path;
            emit currentDatabase().opened(path);
        }
        return s.CurrentDb;
    } catch (const std::exception&) {
        ReportCurrentException(kOpenSource, DaoErrorBox::Numbered);
    }
    // An exception raised after the path was recorded does not discard a connection that is open;
    // one raised earlier yields nothing.
    return HasOpenConnection() && s.CurrentDbPath == path ? s.CurrentDb : dao::DatabasePtr();
}

}  // namespace klv
