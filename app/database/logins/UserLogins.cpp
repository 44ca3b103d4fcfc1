#include "app/database/logins/UserLogins.h"

#include <QList>
#include <QVariant>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/logins/LoginDigest.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kUserTab = QStringLiteral("UserTab");
const QString kLoginName = QStringLiteral("LoginName");
const QString kLoginPassword = QStringLiteral("LoginPassword");
const QString kInvalidLogin = QString::fromLatin1(kInvalidLoginText);
const QString kInvalidOldPassword = QStringLiteral("Invalid Login Name or Old Password.");
const QString kSeveralLogins =
    QStringLiteral("This database holds more than one login. The login was not changed.");

bool hasPasswordColumn(const dao::DatabasePtr& db) {
    return db->HasTable(kUserTab) && db->GetTableDef(kUserTab).field(kLoginPassword) != nullptr;
}

QString storedText(const dao::RecordsetPtr& rs) {
    const QVariant v = rs->Field(kLoginPassword);
    return v.isNull() ? QString() : v.toString();
}

// The rows of a login name, any letter case; the value travels as a parameter.
dao::RecordsetPtr rowsOfName(const dao::DatabasePtr& db, const QString& loginName) {
    return RunParamQuery(
        db,
        QStringLiteral("PARAMETERS [pLoginName] string;select * from UserTab where LoginName = "
                       "[pLoginName]"),
        {loginName});
}

// Spends the same work as a real check, so a missing name cannot be told by the time taken.
void verifyAgainstNothing(const QString& password) {
    static const QString dummy = HashLoginPassword(QStringLiteral("no login"));
    (void)VerifyLoginPassword(password, dummy);
}

void tell(const QString& text, MsgIcon icon, QObject* owner) {
    Quietly([&] { MsgBox(text, MsgButtons::OK, icon, QString(), owner); });
}

// Wipes the typed passwords whichever way a handler ends.
class Wipe {
public:
    explicit Wipe(std::initializer_list<QString*> secrets) : secrets_(secrets) {}
    ~Wipe() {
        for (QString* s : secrets_) WipeSecret(*s);
    }
    Wipe(const Wipe&) = delete;
    Wipe& operator=(const Wipe&) = delete;

private:
    QList<QString*> secrets_;
};

// Stores the name and the digest of the password in the row being added or edited.
void writeLogin(const dao::RecordsetPtr& rs, const QString& loginName, const QString& password) {
    rs->SetField(kLoginName, loginName);
    rs->SetField(kLoginPassword, HashLoginPassword(password));
    rs->Update();
}

void passLogin(const QString& loginName) {
    DbState& s = dbstate();
    s.CurrentLoginName = loginName;
    s.LoginPassed = true;
    dao::DBEngine::SetDefaultUser(loginName);
    emit currentDatabase().loginChanged(true);
}

}  // namespace

QString PasswordMenuCaption(bool loginPassed) {
    return QString::fromLatin1(loginPassed ? kChangePasswordCaption : kAddLoginCaption);
}

PasswordMenuWindow PasswordMenuTarget(const QString& caption) {
    if (caption == QLatin1String(kAddLoginCaption)) return PasswordMenuWindow::CreateLogin;
    if (caption == QLatin1String(kChangePasswordCaption)) return PasswordMenuWindow::ChangePassword;
    return PasswordMenuWindow::None;
}

bool WidenLoginPasswordColumn(const dao::DatabasePtr& db) {
    if (!db->HasTable(kUserTab)) return false;
    const dao::TableDef old = db->GetTableDef(kUserTab);
    const dao::FieldDef* column = old.field(kLoginPassword);
    if (column && column->size >= schema::kLoginPasswordWidth) return false;

    dao::TableDef wide = old;
    wide.name = kUserTab;
    if (column) {
        for (dao::FieldDef& f : wide.fields) {
            if (f.name.compare(kLoginPassword, Qt::CaseInsensitive) == 0)
                f.size = schema::kLoginPasswordWidth;
        }
    } else {
        wide.fields << dao::FieldDef{kLoginPassword, dao::DataType::Text, schema::kLoginPasswordWidth, true};
    }

    QList<QList<std::pair<QString, QVariant>>> rows;
    {
        dao::RecordsetPtr rs = OpenTable(db, kUserTab);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            QList<std::pair<QString, QVariant>> row;
            for (const dao::FieldDef& f : old.fields) row.append({f.name, rs->Field(f.name)});
            rows << row;
        }
        rs->Close();
    }

    InWriteTransaction(db, [&] {
        db->Execute(QStringLiteral("DROP TABLE UserTab"));
        db->AppendTable(wide);
        dao::RecordsetPtr rs = OpenTable(db, kUserTab);
        for (const auto& row : rows) {
            rs->AddNew();
            for (const auto& [name, value] : row) rs->SetField(name, value);
            rs->Update();
        }
        rs->Close();
    });
    return true;
}

bool HasLogin(const dao::DatabasePtr& db) {
    if (!hasPasswordColumn(db)) return false;
    dao::RecordsetPtr rs = OpenTable(db, kUserTab);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (!storedText(rs).isEmpty()) return true;
    }
    return false;
}

bool CheckLogin(const dao::DatabasePtr& db, const QString& loginName, const QString& password) {
    if (!hasPasswordColumn(db)) {
        verifyAgainstNothing(password);
        return false;
    }
    dao::RecordsetPtr rs = rowsOfName(db, loginName);
    bool checked = false;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const QString stored = storedText(rs);
        if (stored.isEmpty()) continue;
        checked = true;
        if (VerifyLoginPassword(password, stored)) return true;
    }
    if (!checked) verifyAgainstNothing(password);
    return false;
}

QString FirstLoginName(const dao::DatabasePtr& db) {
    if (!db->HasTable(kUserTab)) return QString();
    dao::RecordsetPtr rs = OpenTable(db, kUserTab);
    if (rs->IsEOF()) return QString();
    const QVariant v = rs->Field(kLoginName);
    return v.isNull() ? QString() : v.toString();
}

LoginWindowAction CreateLoginOk(const QString& loginName, QString password, QString confirm, QObject* owner) {
    Wipe wipe{&password, &confirm};
    BusyPointer busy;
    try {
        if (password != confirm) {
            tell(kInvalidLogin, MsgIcon::Information, owner);
            return LoginWindowAction::ClearPasswords;
        }
        if (confirm.isEmpty()) return LoginWindowAction::Close;

        // Always the current database: never one named by an older choice.
        dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return LoginWindowAction::Stay;

        WidenLoginPasswordColumn(db);
        dao::RecordsetPtr rs = OpenTable(db, kUserTab);
        const long long count = rs->RecordCount();
        if (count > 1) {
            tell(kSeveralLogins, MsgIcon::Exclamation, owner);
            return LoginWindowAction::Close;
        }
        if (count == 1) {
            const QString stored = storedText(rs);
            if (!stored.isEmpty()) {
                // Replacing a login takes its password.
                SecretRequest ask;
                ask.title = QStringLiteral("Login/Password");
                ask.prompt = QStringLiteral("Current Password:");
                ask.owner = owner;
                std::optional<QString> current = AskSecret(ask);
                if (!current) return LoginWindowAction::ClearPasswords;
                const bool ok = VerifyLoginPassword(*current, stored);
                WipeSecret(*current);
                if (!ok) {
                    tell(kInvalidOldPassword, MsgIcon::None, owner);
                    return LoginWindowAction::ClearPasswords;
                }
            }
            rs->Edit();
        } else {
            rs->AddNew();
        }
        writeLogin(rs, loginName, password);
        rs->Close();
        passLogin(loginName);
        return LoginWindowAction::Close;
    } catch (const std::exception&) {
        ReportCurrentException(QStringLiteral("FrmCreateLogin"));
    }
    return LoginWindowAction::Stay;
}

LoginWindowAction ChangePasswordOk(QString oldPassword, QString newPassword, QString confirm,
                                   QObject* owner) {
    Wipe wipe{&oldPassword, &newPassword, &confirm};
    BusyPointer busy;
    try {
        if (newPassword != confirm) {
            tell(kInvalidLogin, MsgIcon::Information, owner);
            return LoginWindowAction::ClearPasswords;
        }
        dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return LoginWindowAction::Stay;

        const QString loginName = dbstate().CurrentLoginName;
        if (!hasPasswordColumn(db)) {
            verifyAgainstNothing(oldPassword);
            tell(kInvalidOldPassword, MsgIcon::None, owner);
            return LoginWindowAction::ClearPasswords;
        }
        if (!newPassword.isEmpty()) WidenLoginPasswordColumn(db);
        QList<long long> matches;
        dao::RecordsetPtr rs = rowsOfName(db, loginName);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const QString stored = storedText(rs);
            if (!stored.isEmpty() && VerifyLoginPassword(oldPassword, stored))
                matches << rs->AbsolutePosition();
        }
        if (matches.isEmpty()) {
            tell(kInvalidOldPassword, MsgIcon::None, owner);
            return LoginWindowAction::ClearPasswords;
        }
        if (matches.size() > 1) {
            tell(kSeveralLogins, MsgIcon::Exclamation, owner);
            return LoginWindowAction::Close;
        }
        // The row is changed or deleted through the recordset: no value is joined into a text.
        rs->MoveFirst();
        while (rs->AbsolutePosition() != matches.first()) rs->MoveNext();
        if (newPassword.isEmpty()) {
            rs->Delete();
        } else {
            rs->Edit();
            writeLogin(rs, loginName, newPassword);
        }
        rs->Close();
        if (newPassword.isEmpty()) {
            dbstate().LoginPassed = false;
            emit currentDatabase().loginChanged(false);
        }
        return LoginWindowAction::Close;
    } catch (const std::exception&) {
        ReportCurrentException(QStringLiteral("FrmChangePwd"));
    }
    return LoginWindowAction::Stay;
}

std::optional<QString> LoginNameOfCurrentDatabase() {
    try {
        dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return std::nullopt;
        return FirstLoginName(db);
    } catch (const std::exception&) {
        ReportCurrentException(QStringLiteral("FrmChangePwd"));
    }
    return QString();
}

}  // namespace klv
