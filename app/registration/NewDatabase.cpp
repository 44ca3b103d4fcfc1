#include "app/registration/NewDatabase.h"

#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/common/Temporaries.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/WorkingCopy.h"
#include "app/database/dbclass.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/MRUdbs.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/DatabaseFileLock.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "platform/fileio/TempName.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// A free name of the one temporary form beside path, noted for the start-up clean-up: what a
// killed creation leaves there goes at the next start. Nothing is left there now.
QString temporarySibling(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    NoteTemporariesIn(folder);
    std::string made;
    const int fd = fileio::CreateTempFile(QFile::encodeName(folder).toStdString(), &made);
    if (fd < 0) return QString();
    ::close(fd);
    const QString name = QFile::decodeName(QByteArray::fromStdString(made));
    QFile::remove(name);
    return name;
}

void tell(const QString& text) {
    Quietly([&] { MsgBox(text, MsgButtons::OK, MsgIcon::Critical); });
}

// The login row a new database starts with: "admin", no password.
void addFirstLogin(const QString& path) {
    dao::DatabasePtr db = dao::DBEngine::OpenDatabase(path, false, false, DatabaseConnectText());
    dao::RecordsetPtr rs = OpenTable(db, QStringLiteral("UserTab"));
    if (rs->RecordCount() == 0) {
        rs->AddNew();
        rs->SetField(QStringLiteral("LoginName"), QStringLiteral("admin"));
        rs->Update();
    }
    rs->Close();
    db->Close();
}

}  // namespace

bool CreateNewDatabase(const QString& path, bool firstLogin) {
    DbState& s = dbstate();
    const QString previous = s.CurrentDbPath;
    const QString temp = temporarySibling(path);
    if (temp.isEmpty()) {
        tell(QStringLiteral("A new database cannot be written in the folder of ") + path +
             QStringLiteral("."));
        return false;
    }
    dbclass().createDB(temp);
    // The new file was current meanwhile when no database was.
    if (s.CurrentDbPath == temp) CloseCurrentDatabase();
    if (!QFileInfo::exists(temp)) return false;  // createDB has said why
    try {
        if (firstLogin) addFirstLogin(temp);
    } catch (const std::exception&) {
        ReportCurrentException(QStringLiteral("newFolder"));
        DeleteDatabaseFiles(temp);
        return false;
    }
    if (!previous.isEmpty() && s.CurrentDbPath != previous) OpenKlvDatabase(previous);
    if (HasOpenConnection() && IsCatalogueFile(path)) {
        // The open database is never replaced under its connection.
        DeleteDatabaseFiles(temp);
        tell(QStringLiteral("Cannot replace open database: ") + path);
        return false;
    }
    // Another program's connection at work on the old file must not go on writing into a file
    // that has just lost its name: the old file's lock is held across the rename.
    std::optional<dao::DatabaseFileLock> old;
    try {
        old.emplace(path);
    } catch (const dao::DaoError& e) {
        DeleteDatabaseFiles(temp);
        tell(e.number() == dao::jet::Locked
                 ? QStringLiteral("The database ") + path +
                       QStringLiteral(" is in use by another program, so it was not replaced.")
                 : QStringLiteral("The new database could not take the place of ") + path +
                       QStringLiteral(": ") + e.description());
        return false;
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        DeleteDatabaseFiles(temp);
        tell(QStringLiteral("The new database could not take the place of ") + path + QStringLiteral(": ") +
             why);
        return false;
    }
    return true;
}

bool ConnectNewDatabase(const QString& path) {
    DbState& s = dbstate();
    CurrentDatabase& news = currentDatabase();
    try {
        if (!OpenKlvDatabase(path)) return false;
        s.LoginPassed = false;
        s.CurrentLoginName.clear();
        s.DbConnected = true;
        emit news.loginChanged(false);
        emit news.currentChanged(path);
        // A recent catalogue as one opened from the File menu is: the next start opens it.
        AddToMRUList(path);
        emit news.contentsReplaced();
        emit news.stateChanged();
        return true;
    } catch (const std::exception&) {
        ReportCurrentException(QStringLiteral("newFolder"));
    }
    return false;
}

}  // namespace klv
