#include "app/database/ui/FrmCreateLogin.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/database/UserLogins.h"
#include "app/database/ui/HandlerGuard.h"

namespace klv {

namespace {

QLineEdit* box(QWidget* parent, const char* name, int maxLength, const char* tip, bool secret) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    edit->setToolTip(QLatin1String(tip));
    if (secret) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

}  // namespace

FrmCreateLogin::FrmCreateLogin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmCreateLogin"));
    setWindowTitle(QStringLiteral("Login/Password"));

    TxtLogin = box(this, "TxtLogin", 20, "Enter login name.", false);
    txtPassword = box(this, "txtPassword", 14, "Enter desired password.", true);
    TxtRePassword = box(this, "TxtRePassword", 14, "Re-enter desired password.", true);
    cmdOK = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Press to assign login name and passowrd."));
    cmdOK->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Press to cancel and exit."));
    cmdCancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    const auto labelled = [&](const char* text, QLineEdit* edit) {
        auto* label = new QLabel(QLatin1String(text), this);
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
    };
    labelled("Login Name:", TxtLogin);
    labelled("Password:", txtPassword);
    labelled("Confirm Password:", TxtRePassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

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
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void FrmCreateLogin::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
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
