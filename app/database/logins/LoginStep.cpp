#include "app/database/logins/LoginStep.h"

#include <QFileInfo>
#include <exception>

#include "app/common/HandlerGuard.h"
#include "app/database/logins/LoginDigest.h"
#include "app/database/logins/UserLogins.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/Prompt.h"

namespace klv {

LoginWindowHost::~LoginWindowHost() = default;

QString LoginWindowCaption(const QString& path) {
    return QStringLiteral("Login") + QStringLiteral(":- ") + QFileInfo(path).fileName();
}

LoginStepOutcome RunLoginStep(const dao::DatabasePtr& db, const QString& path, LoginWindowHost& host) {
    LoginStepOutcome outcome;
    outcome.result = LoginStepResult::Cancelled;
    try {
        if (!HasLogin(db)) {
            outcome.result = LoginStepResult::NoLogin;
            return outcome;
        }
        const QString caption = LoginWindowCaption(path);
        for (;;) {
            LoginEntry entry = host.ShowLoginWindow(caption);
            if (entry.cancelled) {
                WipeSecret(entry.password);
                return outcome;
            }
            const bool passed = CheckLogin(db, entry.loginName, entry.password);
            WipeSecret(entry.password);
            if (passed) {
                outcome.result = LoginStepResult::Passed;
                outcome.loginName = entry.loginName;
                return outcome;
            }
            const MsgResult again =
                MsgBox(QString::fromLatin1(kInvalidLoginText), MsgButtons::OKCancel, MsgIcon::Information);
            if (again != MsgResult::OK) return outcome;
        }
    } catch (const std::exception&) {
        ReportCurrentException(QStringLiteral("ConnectDatabase"));
    }
    return outcome;
}

LoginStepOutcome RunLoginStep(const QString& path, LoginWindowHost& host, const QString& connect) {
    dao::DatabasePtr db;
    try {
        // In no workspace: the step may run off the window's thread (a published catalogue looked
        // at on its destination), and nothing the window's thread does reaches this connection.
        db = std::make_shared<dao::Database>(dao::detail::Connection::open(path, false, true, connect));
    } catch (const NumberedError& e) {
        LoginStepOutcome refused;
        refused.openError = e.number();
        return refused;
    } catch (...) {
        return LoginStepOutcome{};
    }
    LoginStepOutcome outcome = RunLoginStep(db, path, host);
    Quietly([&] { db->Close(); });
    return outcome;
}

}  // namespace klv
