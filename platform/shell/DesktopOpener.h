// Handing a file or an address to the desktop's opener (xdg-open), which chooses the application.
#pragma once

// The opener is started on its own, not waited for: in a desktop without a session of its own it
// runs the application it chose until that ends, which may be hours later. It is never ended by
// the program, not when the program ends either, and reads and writes nothing of the program's.
// Once it has ended, the caller hears whether it found no application at all for the target
// (the opener's exit status 3); any other end belongs to the application it started.

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

namespace klv {

// The exit status with which the opener says no application takes the target.
inline constexpr int kOpenerFoundNoApplication = 3;

// Starts the opener on url (a local file by its path). False when there is no opener or it did
// not start. ended runs once the opener has ended, on the calling thread from its event loop,
// told whether the opener found no application for the target.
bool StartDesktopOpener(const QUrl& url, std::function<void(bool foundNoApplication)> ended);

// Runs the event loop until every opener started here has ended, or limit has passed (the
// openers still running then go on by themselves); true when none is running.
bool WaitForDesktopOpeners(std::chrono::milliseconds limit);

// The opener program, found on the PATH unless given by its path; tests put one of their own in
// its place. Empty restores "xdg-open".
void SetDesktopOpenerProgram(const QString& program);

}  // namespace klv
