// The login step of a connect: a database with a login is admitted only after the user typed
// a matching name and password. It runs on a connection of its own, opened read-only, before
// the database becomes current and before anything is written to it; the window that asks
// is the host's, so this code never reaches a widget.
#pragma once

#include <QString>

#include "platform/dao/DaoTypes.h"

namespace klv {

// What the login window gave back. Closing the window without OK gives both empty; Escape or
// Cancel gives up the login.
struct LoginEntry {
    QString loginName;
    QString password;
    bool cancelled = false;
};

// Shows the login window modally, freshly loaded, with the given caption.
class LoginWindowHost {
public:
    virtual ~LoginWindowHost();
    virtual LoginEntry ShowLoginWindow(const QString& caption) = 0;
};

enum class LoginStepResult {
    NoLogin,    // the database has no login: admit it
    Passed,     // the user passed the login: admit it
    Cancelled,  // the user gave up (cancelled the window, or after a wrong login): do not admit
    Unreadable  // the file did not open here (nothing shown): the caller's own open reports why,
                // and the step must run again on that connection before the database is admitted
};

struct LoginStepOutcome {
    LoginStepResult result = LoginStepResult::Unreadable;
    QString loginName;  // the name that passed (Passed only)
    int openError = 0;  // Unreadable: the number of the error that refused the open, 0 when unknown
};

// "Login:- " followed by the database file's name.
QString LoginWindowCaption(const QString& path);

// Opens path read-only on a connection of its own (not the current database, in no workspace:
// it may run on a thread of its own), and asks for
// the login until it passes or the user cancels (the window, or the wrong-login question, which
// offers a retry).
// The typed password is wiped once it is checked. No process-wide state is changed: on
// Passed the caller sets the current login name and the passed flag once the database is
// current. Never throws.
LoginStepOutcome RunLoginStep(const QString& path, LoginWindowHost& host, const QString& connect);

// The same on a connection the caller holds (path names the file for the caption). A login
// that cannot be read counts as not passed (Cancelled, after an error box).
LoginStepOutcome RunLoginStep(const dao::DatabasePtr& db, const QString& path, LoginWindowHost& host);

}  // namespace klv
