#pragma once

// The window that adds a login to the current database or replaces its login.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace klv {

class FrmCreateLogin : public QDialog {
    Q_OBJECT
public:
    explicit FrmCreateLogin(QWidget* parent = nullptr);

    QLineEdit* TxtLogin = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* TxtRePassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ok();
};

}  // namespace klv
