#pragma once

// What the database layer asks of the main window while it opens and connects databases.
// The main window installs its implementation; every hook does nothing by default, so the
// layer runs without any window (tests install a recording host).

#include <QString>

#include "app/database/LoginStep.h"

namespace klv {

class DbHost : public LoginWindowHost {
public:
    ~DbHost() override;

    // The explorer window is unloaded (its tree and list emptied, its window flag cleared).
    virtual void UnloadExplorer() {}
    // The enabled commands are computed again.
    virtual void UpdateCommandState() {}
    virtual void UpdateMainCaption() {}
    // The tip of the notification-area icon.
    virtual void UpdateTrayIcon(const QString& tip) { (void)tip; }
    // The caption of the security menu entry.
    virtual void SetPasswordMenuCaption(const QString& caption) { (void)caption; }
    // The explorer is refilled from the current database (or cleared when there is none).
    virtual void InitExplorerDisplay() {}
    // The New dialog, modal, so the user can create the first cabinet.
    virtual void ShowNewDialog() {}
    // The hourglass pointer while busy, the default pointer otherwise.
    virtual void SetBusyPointer(bool busy) { (void)busy; }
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

// Shows the hourglass for the lifetime of the guard.
class BusyPointer {
public:
    BusyPointer() { dbHost().SetBusyPointer(true); }
    ~BusyPointer() { dbHost().SetBusyPointer(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace klv
