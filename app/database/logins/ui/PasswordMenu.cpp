#include "app/database/logins/ui/PasswordMenu.h"

#include "app/common/HandlerGuard.h"
#include "app/database/logins/UserLogins.h"
#include "app/database/logins/ui/FrmChangePwd.h"
#include "app/database/logins/ui/FrmCreateLogin.h"

namespace klv {

bool ShowPasswordMenuWindow(const QString& caption, QWidget* owner) {
    bool shown = false;
    RunGuarded(QStringLiteral("mnupassword"), [&] {
        switch (PasswordMenuTarget(caption)) {
            case PasswordMenuWindow::CreateLogin: {
                FrmCreateLogin window(owner);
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
