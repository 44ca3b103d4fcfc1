// What the login windows share: their boxes act on Enter themselves (moving on or pressing
// OK), so the window never takes Enter as accept; and the same boxes, buttons and labelled
// layout. Create the boxes first and the buttons after them: the tab order follows.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <initializer_list>
#include <utility>

#include "app/common/ui/DialogKit.h"

namespace klv {

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(QWidget* parent, const QString& objectName, const QString& title);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A new caption widens the window so the title bar shows it whole.
    void changeEvent(QEvent* event) override;

    // A box of the window; maxLength 0 keeps Qt's own limit.
    QLineEdit* newBox(const char* name, const char* tip, int maxLength = 0);
    // A masked box as wide as a password may be.
    QLineEdit* newPasswordBox(const char* name, const char* tip);
    // "&Ok" and "&Cancel" ("Press to cancel and exit."); neither is a default button, since
    // Enter is the boxes'. OK is left to the window's handler; Cancel rejects unless
    // cancelRejects is false.
    OkCancelRow newOkCancel(const char* okTip, bool cancelRejects = true);

    // Each box under its label, one under another, then the buttons at the bottom right.
    void layOut(std::initializer_list<std::pair<const char*, QLineEdit*>> rows, const OkCancelRow& buttons);

private:
    void fitTitle();
};

}  // namespace klv
