#include "app/database/OpenKlvDatabase.h"

#include <QFileInfo>

#include "app/database/DbHost.h"
#include "app/database/DbSchema.h"
#include "app/database/DbState.h"
#include "app/database/HandlerGuard.h"
#include "app/database/KlvSettings.h"
#include "app/database/LoginStep.h"
#include "app/database/WorkingCopy.h"
#include "app/database/dbclass.h"
#include "app/storage/CanWriteToPath.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kInvalidVersion = QStringLiteral("Invalid Database Version.");
// The sources the error boxes name.
const QString kOpenSource = QStringLiteral("OpenKlvDatabase");
const QString kConnectSource = QStringLiteral("ConnectDatabase");

void showMessage(const QString& text, MsgButtons buttons = MsgButtons::OK, MsgIcon icon = MsgIcon::Critical) {
    Quietly([&] { MsgBox(text, buttons, icon); });
}

// A failed connect: the database that was current before becomes current again; when there
// was none, or it was the one that failed, none is current.
dao::DatabasePtr fallBack(const QString& previous, const QString& failed) {
    DbState& s = dbstate();
    if (!previous.isEmpty() && previous != failed) {
        OpenKlvDatabase(previous);
    } else if (s.CurrentDbPath == failed) {
        CloseCurrentDatabase();
    }
    Quietly([] { dbHost().SetBusyPointer(false); });
    return {};
}

// Opens the file (or a working copy of it) as DbReadOnly says. Throws DaoError from the
// engine; false when no working copy could be made (already reported).
bool openFile(const QString& path) {
    DbState& s = dbstate();
    try {
        s.DbReadOnly = IsReadOnlyDatabase(path);
    } catch (...) {
        s.DbReadOnly = false;
    }
    QString target = path;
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
    if (IsWorkingCopy(s.WorkingDbPath)) DeleteWorkingCopy(s.WorkingDbPath);
    s.WorkingDbPath.clear();
}

void CloseCurrentDatabase() {
    ReleaseConnection();
    dbstate().CurrentDbPath.clear();
}

bool IsReadOnlyDatabase(const QString& path) { return fso::IsReadOnly(path) || !CanWriteToPath(path); }

dao::DatabasePtr OpenKlvDatabase(const QString& pathArg) {
    // A copy: callers pass CurrentDbPath itself, which this routine changes.
    const QString path = pathArg;
    DbState& s = dbstate();
    try {
        if (path.isEmpty()) {
            CloseCurrentDatabase();
            return {};
        }
        if (HasOpenConnection() && path == s.CurrentDbPath) {
            if (!fso::FileExists(path)) {
                showMessage(s.CurrentDbPath + QStringLiteral(" is no longer accessible."));
                if (s.OpenWindowFlags != 0) dbHost().UnloadExplorer();
                CloseCurrentDatabase();
                dbHost().UpdateCommandState();
                return {};
            }
            return s.CurrentDb;
        }
        if (HasOpenConnection()) s.CurrentDbPath.clear();
        // Also drops a connection closed elsewhere (a backup) and the copy it left behind.
        ReleaseConnection();

        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (!openFile(path)) return {};
                break;
            } catch (const dao::DaoError& e) {
                ReleaseConnection();
                if (e.number() != dao::jet::UnrecognizedFormat || attempt > 0) {
                    ReportCurrentException(kOpenSource, DaoErrorBox::Numbered);
                    return {};
                }
                MsgResult answer = MsgResult::Cancel;
                Quietly([&] {
                    answer =
                        MsgBox(kInvalidVersion + QStringLiteral(" - ") + path + QStringLiteral(".") + kCrLf +
                                   QStringLiteral("The database may be damaged. Press \"OK\" to repair the "
                                                  "database."),
                               MsgButtons::OKCancel, MsgIcon::Critical);
                });
                if (answer != MsgResult::OK) {
                    dbHost().SetBusyPointer(false);
                    return {};
                }
                try {
                    // The database itself, never a working copy.
                    dao::DBEngine::RepairDatabase(path, DatabaseConnectText());
                } catch (const dao::DaoError&) {
                    ReportCurrentException(kOpenSource, DaoErrorBox::Numbered);
                    return {};
                }
            }
        }
        if (HasOpenConnection()) s.CurrentDbPath = path;
        return s.CurrentDb;
    } catch (const std::exception&) {
        ReportCurrentException(kOpenSource, DaoErrorBox::Numbered);
    }
    return HasOpenConnection() && s.CurrentDbPath == path ? s.CurrentDb : dao::DatabasePtr();
}

dao::DatabasePtr ConnectDatabase(const QString& pathArg, const QString& connect) {
    const QString path = pathArg;
    DbState& s = dbstate();
    const QString previous = s.CurrentDbPath;
    try {
        if (path.isEmpty() || !fso::FileExists(path)) return {};
        if (!s.MainWorkspace) {
            try {
                s.MainWorkspace = dao::DBEngine::CreateWorkspace(QStringLiteral("MainWs"),
                                                                 QStringLiteral("admin"), QString());
            } catch (const dao::DaoError&) {
                ReportCurrentException(kConnectSource);
            }
        }
        // The login is asked on a read-only connection of its own, before anything of the
        // database is made current or upgraded; the previous database stays as it was.
        LoginStepOutcome login = RunLoginStep(path, dbHost(), connect);
        // Nothing of it was opened: the previous database simply stays current.
        if (login.result == LoginStepResult::Cancelled) return fallBack(previous, QString());

        dao::DatabasePtr db;
        {
            BusyPointer busy;
            db = OpenKlvDatabase(path);
        }
        if (!db) return fallBack(previous, path);

        bool valid = false;
        try {
            valid = dbclass().ValidateDbVersion(path, connect, QString::fromLatin1(schema::kVersion));
        } catch (const dao::DaoError& e) {
            if (e.number() == dao::jet::UnrecognizedFormat) {
                showMessage(kInvalidVersion + QStringLiteral(" - ") + path);
                return fallBack(previous, path);
            }
            ReportCurrentException(kConnectSource);
        }
        if (!valid) {
            showMessage(path + kCrLf + kInvalidVersion);
            return fallBack(previous, path);
        }

        db = OpenKlvDatabase(path);
        if (!db) return fallBack(previous, path);

        if (login.result == LoginStepResult::Unreadable) {
            // The file did not open on a connection of its own (a repaired file, another
            // connect text): the login is asked on this one before the database is admitted.
            login = RunLoginStep(db, path, dbHost());
            if (login.result != LoginStepResult::NoLogin && login.result != LoginStepResult::Passed) {
                CloseCurrentDatabase();
                return fallBack(previous, path);
            }
        }
        if (login.result == LoginStepResult::Passed) {
            s.CurrentLoginName = login.loginName;
            s.LoginPassed = true;
        } else {
            s.LoginPassed = false;
        }
        return db;
    } catch (...) {
        ReportCurrentException(kConnectSource, DaoErrorBox::Standard, UnknownThrow::Show);
    }
    try {
        return fallBack(previous, path);
    } catch (...) {
        return {};
    }
}

}  // namespace klv
