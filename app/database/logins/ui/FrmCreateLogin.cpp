#include "app/database/logins/ui/FrmCreateLogin.h"

#include "app/common/HandlerGuard.h"
#include "app/database/logins/UserLogins.h"

namespace klv {

FrmCreateLogin::FrmCreateLogin(QWidget* parent)
    : LoginDialog(parent, QStringLiteral("FrmCreateLogin"), QStringLiteral("Login/Password")) {
    TxtLogin = newBox("TxtLogin", "Enter login name.", 20);
    txtPassword = newPasswordBox("txtPassword", "Enter desired password.");
    TxtRePassword = newPasswordBox("TxtRePassword", "Re-enter desired password.");
    const OkCancelRow buttons = newOkCancel("Press to assign login name and passowrd.");
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    layOut({{"Login Name:", TxtLogin}, {"Password:", txtPassword}, {"Confirm Password:", TxtRePassword}},
           buttons);

    // Load: OK disabled; only the login name enables it.
    cmdOK->setEnabled(false);
    connect(TxtLogin, &QLineEdit::textChanged, this,
            [this](const QString& t) { cmdOK->setEnabled(!t.isEmpty()); });
    connect(TxtLogin, &QLineEdit::returnPressed, this, [this] { txtPassword->setFocus(); });
    connect(txtPassword, &QLineEdit::returnPressed, this, [this] { TxtRePassword->setFocus(); });
    connect(TxtRePassword, &QLineEdit::returnPressed, this, [this] {
        if (cmdOK->isEnabled()) ok();
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] { ok(); });
}

void FrmCreateLogin::ok() {
    RunGuarded(QStringLiteral("FrmCreateLogin"), [this] {
        const LoginWindowAction action =
            CreateLoginOk(TxtLogin->text(), txtPassword->text(), TxtRePassword->text(), this);
        if (action == LoginWindowAction::Close) {
            txtPassword->clear();
            TxtRePassword->clear();
            accept();
        } else if (action == LoginWindowAction::ClearPasswords) {
            txtPassword->clear();
            TxtRePassword->clear();
            txtPassword->setFocus();
        }
    });
}

}  // namespace klv
