// The window that changes the password of the current login or, with an empty new password,
// removes the login.
#pragma once

#include "app/database/logins/ui/LoginDialog.h"

namespace klv {

class FrmChangePwd : public LoginDialog {
    Q_OBJECT
public:
    explicit FrmChangePwd(QWidget* parent = nullptr);

private:
    QLineEdit* txtlogin = nullptr;
    QLineEdit* TxtOldPwd = nullptr;
    QLineEdit* TxtNewPwd = nullptr;
    QLineEdit* txtRePwd = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void ok();
    void clearPasswords();
};

}  // namespace klv
