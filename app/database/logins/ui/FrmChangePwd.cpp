#include "app/database/logins/ui/FrmChangePwd.h"

#include "app/common/HandlerGuard.h"
#include "app/database/logins/UserLogins.h"

namespace klv {

FrmChangePwd::FrmChangePwd(QWidget* parent)
    : LoginDialog(parent, QStringLiteral("FrmChangePwd"), QStringLiteral("Change/Remove Password")) {
    txtlogin = newBox("txtlogin", "Enter assigned login name.");
    txtlogin->setReadOnly(true);
    TxtOldPwd = newPasswordBox("TxtOldPwd", "Enter current assigned password");
    TxtNewPwd = newPasswordBox("TxtNewPwd", "Enter new password.");
    txtRePwd = newPasswordBox("txtRePwd", "Re-enter new password.");
    const OkCancelRow buttons = newOkCancel("Press to assign new password.");
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    layOut({{"Login Name:", txtlogin},
            {"Current Password:", TxtOldPwd},
            {"New Password:", TxtNewPwd},
            {"Confirm New Password:", txtRePwd}},
           buttons);

    connect(TxtOldPwd, &QLineEdit::textChanged, this,
            [this](const QString& t) { cmdOK->setEnabled(!t.isEmpty()); });
    connect(TxtOldPwd, &QLineEdit::returnPressed, this, [this] { TxtNewPwd->setFocus(); });
    connect(TxtNewPwd, &QLineEdit::returnPressed, this, [this] { txtRePwd->setFocus(); });
    // Enter in the last box acts at once, even while OK is disabled.
    connect(txtRePwd, &QLineEdit::returnPressed, this, [this] { ok(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { ok(); });

    // Load: the first login's name when the current database opens.
    RunGuarded(QStringLiteral("FrmChangePwd"), [this] {
        if (const std::optional<QString> name = LoginNameOfCurrentDatabase()) txtlogin->setText(*name);
    });
    cmdOK->setEnabled(false);
    clearPasswords();
}

void FrmChangePwd::clearPasswords() {
    TxtOldPwd->clear();
    TxtNewPwd->clear();
    txtRePwd->clear();
}

void FrmChangePwd::ok() {
    RunGuarded(QStringLiteral("FrmChangePwd"), [this] {
        const LoginWindowAction action =
            ChangePasswordOk(TxtOldPwd->text(), TxtNewPwd->text(), txtRePwd->text(), this);
        if (action == LoginWindowAction::Close) {
            clearPasswords();
            accept();
        } else if (action == LoginWindowAction::ClearPasswords) {
            clearPasswords();
            TxtOldPwd->setFocus();
        }
    });
}

}  // namespace klv
