#pragma once

// The window that changes the password of the current login or, with an empty new password,
// removes the login.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace klv {

class FrmChangePwd : public QDialog {
    Q_OBJECT
public:
    explicit FrmChangePwd(QWidget* parent = nullptr);

    QLineEdit* txtlogin = nullptr;
    QLineEdit* TxtOldPwd = nullptr;
    QLineEdit* TxtNewPwd = nullptr;
    QLineEdit* txtRePwd = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ok();
    void clearPasswords();
};

}  // namespace klv
