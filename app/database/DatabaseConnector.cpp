#include "app/database/DatabaseConnector.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/ConnectDatabase.h"
#include "app/database/DbHost.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/MRUdbs.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

void DatabaseConnector::Connect(QString& path) {
    DbState& s = dbstate();
    DbHost& host = dbHost();
    CurrentDatabase& news = currentDatabase();
    // What a failed connect puts back.
    const QString previousPath = s.CurrentDbPath;
    const bool previousConnected = s.DbConnected;
    const bool previousLoginPassed = s.LoginPassed;
    const QString previousLoginName = s.CurrentLoginName;
    bool started = false;
    bool captionShown = false;

    auto restore = [&] {
        if (!previousPath.isEmpty() && s.CurrentDbPath != previousPath) OpenKlvDatabase(previousPath);
        if (!previousPath.isEmpty() && s.CurrentDbPath == previousPath && HasOpenConnection()) {
            s.DbConnected = previousConnected;
            s.LoginPassed = previousLoginPassed;
            s.CurrentLoginName = previousLoginName;
            if (captionShown) emit news.loginChanged(previousLoginPassed);
            emit news.stateChanged();
            return;
        }
        // None is current: say so everywhere rather than show the previous database's contents.
        CloseCurrentDatabase();
        s.DbConnected = false;
        s.LoginPassed = false;
        s.CurrentLoginName.clear();
        emit news.loginChanged(false);
        emit news.currentChanged(QString());
        emit news.contentsReplaced();
        emit news.stateChanged();
    };

    // After an error: the state before the call, unless the connect had already succeeded.
    auto recover = [&] {
        if (!started || s.DbConnected) return;
        Quietly(restore);
    };

    try {
        if (!path.isEmpty() && !fso::FileExists(path)) {
            RemoveFromMRUList(path);
            const MsgResult answer = MsgBox(QStringLiteral("Database:") + path +
                                                QStringLiteral(" does not exist.  Create a new database?"),
                                            MsgButtons::YesNo, MsgIcon::None);
            if (answer != MsgResult::Yes) return;
            path.clear();
        }
        QString target = path;
        if (target.isEmpty()) {
            target = host.ChooseDatabaseToOpen();
            if (target.isEmpty()) {
                emit news.stateChanged();
                return;
            }
            // A name typed into the dialog may name nothing: say so rather than close silently.
            if (!fso::FileExists(target)) {
                MsgBox(QStringLiteral("Database: ") + target + QStringLiteral(" was not found."),
                       MsgButtons::OK, MsgIcon::Critical);
                emit news.stateChanged();
                return;
            }
        }

        started = true;
        s.LoginPassed = false;
        s.DbConnected = false;
        if (!ConnectDatabase(target, DatabaseConnectText())) {
            restore();
            return;
        }
        captionShown = true;
        emit news.loginChanged(s.LoginPassed);
        // A login is only ever added to the database the user now works in.
        s.NewDatabasePath.clear();
        s.CurrentDbPath = target;
        const dao::DatabasePtr db = OpenKlvDatabase(target);
        if (!db) {
            restore();
            return;
        }
        const bool empty = !HasObjectRows(db);
        emit news.currentChanged(target);
        AddToMRUList(target);
        emit news.contentsReplaced();
        if (empty) host.ShowNewDialog();
        s.DbConnected = true;
    } catch (...) {
        ReportCurrentException(QStringLiteral("FrmMain.Connect"), DaoErrorBox::Standard, UnknownThrow::Show);
        recover();
    }
}

}  // namespace klv
