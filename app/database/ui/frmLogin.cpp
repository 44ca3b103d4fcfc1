/*
 * Asks for a login name and password in a modal dialog and hands them back as one entry.
 * ShowLoginWindow() runs the dialog; ok() copies the boxes into entry_ and accepts, which ends
 * exec(), and takeEntry() then moves the result out to the caller.
 */
#include "app/database/ui/frmLogin.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/database/LoginDigest.h"
#include "app/database/ui/HandlerGuard.h"

namespace klv {

frmLogin::frmLogin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login"));

    // The dialog is the Qt parent of every widget made here and deletes them; the member pointers
    // own nothing.
    auto* layout = new QVBoxLayout(this);
    auto* lblLogin = new QLabel(QStringLiteral("Login Name:"), this);
    TxtLogin = new QLineEdit(this);
    TxtLogin->setObjectName(QStringLiteral("TxtLogin"));
    TxtLogin->setMaxLength(20);
    TxtLogin->setToolTip(QStringLiteral("Enter login name."));
    lblLogin->setBuddy(TxtLogin);

    auto* lblPassword = new QLabel(QStringLiteral("Password:"), this);
    TxtPassword = new QLineEdit(this);
    TxtPassword->setObjectName(QStringLiteral("TxtPassword"));
    TxtPassword->setMaxLength(14);
    TxtPassword->setEchoMode(QLineEdit::Password);
    TxtPassword->setToolTip(QStringLiteral("Enter password."));
    lblPassword->setBuddy(TxtPassword);

    cmdOK = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Press to login."));
    // Enter is handled per box below, not by a default button.
    cmdOK->setAutoDefault(false);

    layout->addWidget(lblLogin);
    layout->addWidget(TxtLogin);
    layout->addWidget(lblPassword);
    layout->addWidget(TxtPassword);
    layout->addWidget(cmdOK, 0, Qt::AlignRight);

    // Load: both boxes empty, OK disabled.
    cmdOK->setEnabled(false);
    // Boxes that start empty send no textChanged, hence the explicit disabling above; from here on
    // boxChanged() decides.
    connect(TxtLogin, &QLineEdit::textChanged, this, [this] { boxChanged(); });
    connect(TxtPassword, &QLineEdit::textChanged, this, [this] { boxChanged(); });
    connect(TxtLogin, &QLineEdit::returnPressed, this, [this] { TxtPassword->setFocus(); });
    // Enter in the password box logs in at once, even while OK is disabled.
    connect(TxtPassword, &QLineEdit::returnPressed, this, [this] { ok(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { ok(); });
}

// Covers a dialog that is destroyed without takeEntry() having been called.
frmLogin::~frmLogin() { WipeSecret(entry_.password); }

LoginEntry frmLogin::takeEntry() {
    LoginEntry out = entry_;
    WipeSecret(entry_.password);
    entry_.loginName.clear();
    return out;
}

void frmLogin::keyPressEvent(QKeyEvent* event) {
    // The boxes act on Enter themselves; the dialog must not treat it as accept.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Escape still closes the dialog this way, without passing through ok().
    QDialog::keyPressEvent(event);
}

void frmLogin::boxChanged() {
    cmdOK->setEnabled(!TxtLogin->text().isEmpty() && !TxtPassword->text().isEmpty());
}

void frmLogin::ok() {
    RunGuarded(QStringLiteral("frmLogin"), [this] {
        entry_.loginName = TxtLogin->text();
        // Must be read before the box is cleared below. Either text can be empty, since Enter gets
        // here without the button's check.
        entry_.password = TxtPassword->text();
        TxtPassword->clear();
        accept();
    });
}

LoginEntry FrmLoginHost::ShowLoginWindow(const QString& caption) {
    frmLogin window(owner_);
    window.setWindowTitle(caption);
    // The result code is not looked at: after a cancel ok() has not run, so the entry returned is
    // the one the dialog was built with.
    window.exec();
    return window.takeEntry();
}

}  // namespace klv
