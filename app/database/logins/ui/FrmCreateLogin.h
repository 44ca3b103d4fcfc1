// The window that adds a login to the current database or replaces its login.
#pragma once

#include "app/database/logins/ui/LoginDialog.h"

namespace klv {

class FrmCreateLogin : public LoginDialog {
    Q_OBJECT
public:
    explicit FrmCreateLogin(QWidget* parent = nullptr);

private:
    QLineEdit* TxtLogin = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* TxtRePassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void ok();
};

}  // namespace klv
