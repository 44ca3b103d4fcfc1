#include "app/database/ui/FrmChangePwd.h"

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

QLineEdit* box(QWidget* parent, const char* name, const char* tip) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setToolTip(QLatin1String(tip));
    edit->setMaxLength(14);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

}  // namespace

FrmChangePwd::FrmChangePwd(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmChangePwd"));
    setWindowTitle(QStringLiteral("Change/Remove Password"));

    txtlogin = new QLineEdit(this);
    txtlogin->setObjectName(QStringLiteral("txtlogin"));
    txtlogin->setToolTip(QStringLiteral("Enter assigned login name."));
    txtlogin->setReadOnly(true);
    TxtOldPwd = box(this, "TxtOldPwd", "Enter current assigned password");
    TxtNewPwd = box(this, "TxtNewPwd", "Enter new password.");
    txtRePwd = box(this, "txtRePwd", "Re-enter new password.");
    cmdOK = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Press to assign new password."));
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
    labelled("Login Name:", txtlogin);
    labelled("Current Password:", TxtOldPwd);
    labelled("New Password:", TxtNewPwd);
    labelled("Confirm New Password:", txtRePwd);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(TxtOldPwd, &QLineEdit::textChanged, this,
            [this](const QString& t) { cmdOK->setEnabled(!t.isEmpty()); });
    connect(TxtOldPwd, &QLineEdit::returnPressed, this, [this] { TxtNewPwd->setFocus(); });
    connect(TxtNewPwd, &QLineEdit::returnPressed, this, [this] { txtRePwd->setFocus(); });
    // Enter in the last box acts at once, even while OK is disabled.
    connect(txtRePwd, &QLineEdit::returnPressed, this, [this] { ok(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { ok(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    // Load: the first login's name when the current database opens.
    RunGuarded(QStringLiteral("FrmChangePwd"), [this] {
        if (const std::optional<QString> name = LoginNameOfCurrentDatabase()) txtlogin->setText(*name);
    });
    cmdOK->setEnabled(false);
    clearPasswords();
}

void FrmChangePwd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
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
