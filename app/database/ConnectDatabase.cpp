#include "app/database/OpenKlvDatabase.h"

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/DbHost.h"
#include "app/database/DbSchema.h"
#include "app/database/dbclass.h"
#include "app/database/logins/LoginStep.h"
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
// The source the error boxes name.
const QString kConnectSource = QStringLiteral("ConnectDatabase");

void showMessage(const QString& text) {
    Quietly([&] { MsgBox(text, MsgButtons::OK, MsgIcon::Critical); });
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
    SetBusyPointer(false);
    return {};
}

}  // namespace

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
