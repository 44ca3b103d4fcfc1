// The login window: a name and a masked password. It only collects them; the check is the
// connect's (LoginStep.h). Closing it without OK gives an empty name and password; Escape and
// Cancel give up the login.
#pragma once

#include "app/database/logins/ui/LoginDialog.h"

#include "app/database/logins/LoginStep.h"

namespace klv {

class frmLogin : public LoginDialog {
    Q_OBJECT
public:
    explicit frmLogin(QWidget* parent = nullptr);
    ~frmLogin() override;

    // What was typed when OK was pressed (empty after a close without OK, marked cancelled
    // after Escape or Cancel); the window keeps no copy afterwards.
    LoginEntry takeEntry();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* TxtLogin = nullptr;
    QLineEdit* TxtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void boxChanged();
    void ok();
    void cancel();

    LoginEntry entry_;
};

// Shows frmLogin for the connect's login step, a fresh window each time.
class FrmLoginHost : public LoginWindowHost {
public:
    explicit FrmLoginHost(QWidget* owner = nullptr) : owner_(owner) {}
    LoginEntry ShowLoginWindow(const QString& caption) override;

private:
    QWidget* owner_;
};

}  // namespace klv
