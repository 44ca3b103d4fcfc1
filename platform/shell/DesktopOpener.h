// Handing a file or an address to the desktop's opener (xdg-open), which chooses the application.
#pragma once

// The opener is started on its own, not waited for: in a desktop without a session of its own it
// runs the application it chose until that ends, which may be hours later. It is never ended by
// the program, not when the program ends either, and reads and writes nothing of the program's.
// Once it has ended, the caller hears whether it found no application at all for the target
// (the opener's exit status 3), or whether the application it chose could not be started (status
// 4 with a line on its error output, which is kept in an unnamed file while it runs); any other
// end belongs to the application it started.

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

namespace klv {

// The exit statuses with which the opener says that no application takes the target, and that
// the application it chose failed.
inline constexpr int kOpenerFoundNoApplication = 3;
inline constexpr int kOpenerActionFailed = 4;

// How the opener ended, as far as the program is concerned.
struct OpenerEnd {
    enum What {
        Opened,         // or the application it started ended as it did: its own business
        NoApplication,  // no application takes the target
        NotStarted,     // the application chosen could not be started; said holds why
    };
    What what = Opened;
    // The last line the opener wrote to its error output ("x-terminal-emulator: not found").
    QString said;
};

// Starts the opener on url (a local file by its path). False when there is no opener or it did
// not start. ended runs once the opener has ended, on the calling thread from its event loop.
bool StartDesktopOpener(const QUrl& url, std::function<void(const OpenerEnd&)> ended);

// Whether the opener program is installed (on the PATH, or given by its path).
bool DesktopOpenerInstalled();

// Runs the event loop until every opener started here has ended, or limit has passed (the
// openers still running then go on by themselves); true when none is running.
bool WaitForDesktopOpeners(std::chrono::milliseconds limit);

// The opener program, found on the PATH unless given by its path; tests put one of their own in
// its place. Empty restores "xdg-open".
void SetDesktopOpenerProgram(const QString& program);

}  // namespace klv
