#include "app/database/logins/ui/frmLogin.h"

#include <QKeyEvent>

#include "app/common/HandlerGuard.h"
#include "app/database/logins/LoginDigest.h"

namespace klv {

frmLogin::frmLogin(QWidget* parent)
    : LoginDialog(parent, QStringLiteral("frmLogin"), QStringLiteral("Login")) {
    TxtLogin = newBox("TxtLogin", "Enter login name.", 20);
    TxtPassword = newPasswordBox("TxtPassword", "Enter password.");
    const OkCancelRow buttons = newOkCancel("Press to login.", false);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    layOut({{"Login Name:", TxtLogin}, {"Password:", TxtPassword}}, buttons);

    // Load: both boxes empty, OK disabled.
    cmdOK->setEnabled(false);
    connect(TxtLogin, &QLineEdit::textChanged, this, [this] { boxChanged(); });
    connect(TxtPassword, &QLineEdit::textChanged, this, [this] { boxChanged(); });
    connect(TxtLogin, &QLineEdit::returnPressed, this, [this] { TxtPassword->setFocus(); });
    // Enter in the password box logs in at once, even while OK is disabled.
    connect(TxtPassword, &QLineEdit::returnPressed, this, [this] { ok(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { ok(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cancel(); });
}

void frmLogin::keyPressEvent(QKeyEvent* event) {
    // Escape gives up the login; the close box still counts as an empty login.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        cancel();
        return;
    }
    LoginDialog::keyPressEvent(event);
}

void frmLogin::cancel() {
    WipeSecret(entry_.password);
    entry_ = LoginEntry{};
    entry_.cancelled = true;
    TxtPassword->clear();
    reject();
}

frmLogin::~frmLogin() { WipeSecret(entry_.password); }

LoginEntry frmLogin::takeEntry() {
    LoginEntry out = entry_;
    WipeSecret(entry_.password);
    entry_.loginName.clear();
    entry_.cancelled = false;
    return out;
}

void frmLogin::boxChanged() {
    cmdOK->setEnabled(!TxtLogin->text().isEmpty() && !TxtPassword->text().isEmpty());
}

void frmLogin::ok() {
    RunGuarded(QStringLiteral("frmLogin"), [this] {
        entry_.loginName = TxtLogin->text();
        entry_.password = TxtPassword->text();
        TxtPassword->clear();
        accept();
    });
}

LoginEntry FrmLoginHost::ShowLoginWindow(const QString& caption) {
    frmLogin window(owner_);
    window.setWindowTitle(caption);
    window.exec();
    return window.takeEntry();
}

}  // namespace klv
