// The questions the database layer must ask the main window while it opens and connects
// databases: which database to open, a login, the first cabinet. News goes out as
// CurrentDatabase's signals instead.
#pragma once

// The main window installs its implementation; every question has a do-nothing answer by
// default, so the layer runs without any window (tests install a recording host).

#include <QString>

#include "app/database/logins/LoginStep.h"

namespace klv {

class DbHost : public LoginWindowHost {
public:
    ~DbHost() override;

    // The New dialog, modal, so the user can create the first cabinet.
    virtual void ShowNewDialog() {}
    // The shared file dialog in its "Open Database" mode; the chosen path or empty.
    virtual QString ChooseDatabaseToOpen() { return QString(); }
    // The login window, modal and freshly loaded, for a database that has a login. Without a
    // window the answer is that of a closed window, which never passes a login.
    LoginEntry ShowLoginWindow(const QString& caption) override {
        (void)caption;
        return {};
    }
};

// The host in use: a do-nothing host until one is installed.
DbHost& dbHost();
// Installs a host (not owned; nullptr restores the do-nothing one) and returns the previous.
DbHost* installDbHost(DbHost* host);

class ScopedDbHost {
public:
    explicit ScopedDbHost(DbHost& host) : previous_(installDbHost(&host)) {}
    ~ScopedDbHost() { installDbHost(previous_); }
    ScopedDbHost(const ScopedDbHost&) = delete;
    ScopedDbHost& operator=(const ScopedDbHost&) = delete;

private:
    DbHost* previous_;
};

}  // namespace klv
