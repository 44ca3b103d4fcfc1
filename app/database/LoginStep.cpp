#include "app/database/LoginStep.h"

#include <QFileInfo>

#include "app/database/LoginDigest.h"
#include "app/database/UserLogins.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/prompt/ErrorBox.h"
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
            const bool passed = CheckLogin(db, entry.loginName, entry.password);
            WipeSecret(entry.password);
            if (passed) {
                outcome.result = LoginStepResult::Passed;
                outcome.loginName = entry.loginName;
                return outcome;
            }
            const MsgResult again = MsgBox(QStringLiteral("Invalid Login Name or Password.") +
                                               QLatin1Char(' ') + QStringLiteral("Please try again."),
                                           MsgButtons::OKCancel, MsgIcon::Information);
            if (again != MsgResult::OK) return outcome;
        }
    } catch (const dao::DaoError& e) {
        try {
            ShowStandardError(e.number(), QString(), e.description(), e.source());
        } catch (...) {
        }
    } catch (const std::exception& e) {
        try {
            ShowStandardError(dao::jet::ReservedError, QString(), QString::fromUtf8(e.what()),
                              QStringLiteral("ConnectDatabase"));
        } catch (...) {
        }
    }
    return outcome;
}

LoginStepOutcome RunLoginStep(const QString& path, LoginWindowHost& host, const QString& connect) {
    dao::DatabasePtr db;
    try {
        db = dao::DBEngine::OpenDatabase(path, false, true, connect);
    } catch (...) {
        return LoginStepOutcome{};
    }
    LoginStepOutcome outcome = RunLoginStep(db, path, host);
    try {
        db->Close();
    } catch (...) {
    }
    return outcome;
}

}  // namespace klv
