// Knowing when the desktop's application is done with a file the program handed to it.
#pragma once

#include <QString>

#include <chrono>
#include <memory>

namespace klv {

// How long to wait for an application to open a file handed to it, and how long a file must
// stay closed before the application is taken to be done with it. The desktop may look into
// the file and close it again before the application opens it, so a close alone is not enough.
struct HandOverLimits {
    std::chrono::milliseconds firstOpen{std::chrono::minutes(5)};
    std::chrono::milliseconds settle{std::chrono::minutes(1)};
    // How long the desktop may take to say it found no application for the file.
    std::chrono::milliseconds desktopAnswer{std::chrono::seconds(10)};
};

// Watches the file from its construction: every open and close of it by any process.
class HandOverWatch {
public:
    explicit HandOverWatch(const QString& path);
    ~HandOverWatch();
    HandOverWatch(const HandOverWatch&) = delete;
    HandOverWatch& operator=(const HandOverWatch&) = delete;

    // Runs the event loop (windows go on working) until the file was opened, every open of it
    // was closed, and none came for limits.settle; or until nobody opened it within
    // limits.firstOpen; or until the file is gone. Where the system cannot watch the file, waits
    // limits.firstOpen.
    void waitUntilReleased(const HandOverLimits& limits);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace klv
