// The security menu entry's click: its caption says which login window it opens.
#pragma once

#include <QString>

class QWidget;

namespace klv {

// Shows FrmCreateLogin for "Add Login/Password", FrmChangePwd for "Change Password"
// (modally, with owner), nothing for any other caption. Returns whether a window was shown.
bool ShowPasswordMenuWindow(const QString& caption, QWidget* owner);

}  // namespace klv
