// The login of a document database, kept in its table UserTab: whether a database has one,
// checking a typed name and password, adding or replacing the login, changing its password
// and removing it, and the caption of the security menu entry. Passwords are kept only as
// salted digests (LoginDigest.h). Login names compare without regard to case, as the engine
// compares text.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "platform/dao/DaoTypes.h"

namespace klv {

// Captions of the security menu entry.
inline constexpr const char* kChangePasswordCaption = "Change Password";
inline constexpr const char* kAddLoginCaption = "Add Login/Password";

// What a wrong name or password, or a confirmation that differs, is told.
inline constexpr const char* kInvalidLoginText = "Invalid Login Name or Password. Please try again.";

// "Change Password" while the user passed a login of the current database, else
// "Add Login/Password".
QString PasswordMenuCaption(bool loginPassed);

// The window the entry opens for its caption (compared exactly, case counts).
enum class PasswordMenuWindow { None, CreateLogin, ChangePassword };
PasswordMenuWindow PasswordMenuTarget(const QString& caption);

// Widens UserTab.LoginPassword to schema::kLoginPasswordWidth (adding the column when the table has
// none), keeping every row; the table is rebuilt in one transaction, since a column cannot be
// altered in place. False when nothing needed to change. Throws DaoError (3027 read-only).
bool WidenLoginPasswordColumn(const dao::DatabasePtr& db);

// A database has a login when some UserTab row holds a LoginPassword that is neither Null
// nor empty. False when the table or the column is missing. Throws DaoError.
bool HasLogin(const dao::DatabasePtr& db);

// Whether some row of the login name (any letter case) holds the digest of password. The
// work is the same whether or not the name exists. Throws DaoError.
bool CheckLogin(const dao::DatabasePtr& db, const QString& loginName, const QString& password);

// The first row's LoginName, empty when there is no row. Throws DaoError.
QString FirstLoginName(const dao::DatabasePtr& db);

// What a login window does after its OK.
enum class LoginWindowAction {
    Close,           // done: unload the window
    ClearPasswords,  // the window stays; its password boxes are emptied and the first gets the focus
    Stay             // the window stays unchanged
};

// OK of the window that adds a login to the current database or replaces its login. A login
// with a password is replaced only after its current password was given (asked through the
// prompt). Never throws: failures are shown through the prompt. The passwords are wiped.
LoginWindowAction CreateLoginOk(const QString& loginName, QString password, QString confirm,
                                QObject* owner = nullptr);

// OK of the window that changes the password of the current login or, with an empty new
// password, removes the login. Never throws; the passwords are wiped.
LoginWindowAction ChangePasswordOk(QString oldPassword, QString newPassword, QString confirm,
                                   QObject* owner = nullptr);

// The login name the change window shows: the first row's of the current database, or
// nothing when the current database does not open. Never throws.
std::optional<QString> LoginNameOfCurrentDatabase();

}  // namespace klv
