#pragma once

// The window that adds a login to the current database or replaces its login.

#include "app/database/ui/LoginDialog.h"

namespace klv {

class FrmCreateLogin : public LoginDialog {
    Q_OBJECT
public:
    explicit FrmCreateLogin(QWidget* parent = nullptr);

    QLineEdit* TxtLogin = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* TxtRePassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void ok();
};

}  // namespace klv
