/*
 * Opens, modally, the dialog that a menu caption maps to, for creating a login or changing a
 * password, and reports whether one was opened.
 */
#include "app/database/ui/PasswordMenu.h"

#include "app/database/HandlerGuard.h"
#include "app/database/UserLogins.h"
#include "app/database/ui/FrmChangePwd.h"
#include "app/database/ui/FrmCreateLogin.h"

namespace klv {

bool ShowPasswordMenuWindow(const QString& caption, QWidget* owner) {
    bool shown = false;
    RunGuarded(QStringLiteral("mnupassword"), [&] {
        switch (PasswordMenuTarget(caption)) {
            case PasswordMenuWindow::CreateLogin: {
                FrmCreateLogin window(owner);
                // Set before exec() blocks: the result says that a window was put up, not how the
                // user closed it.
                shown = true;
                window.exec();
                break;
            }
            case PasswordMenuWindow::ChangePassword: {
                FrmChangePwd window(owner);
                shown = true;
                window.exec();
                break;
            }
            case PasswordMenuWindow::None:
                break;
        }
    });
    return shown;
}

}  // namespace klv
