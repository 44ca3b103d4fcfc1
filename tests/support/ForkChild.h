// Runs part of a test in a forked child that never returns into the test binary.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace klvtest {

// The child ends with endCode when body returns and with 125 when it throws: a failing child
// must not run on through the rest of the parent's tests. Returns the child's id (or -1).
template <class Body>
pid_t ForkChild(Body&& body, int endCode = 0) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    try {
        body();
    } catch (...) {
        ::_exit(125);
    }
    ::_exit(endCode);
}

// Waits for a child of ForkChild; with killAfterMs >= 0 it is killed that long after this call,
// wherever it then is. False when there was no child to wait for.
inline bool EndChild(pid_t child, int killAfterMs = -1) {
    if (child < 0) return false;
    if (killAfterMs >= 0) {
        ::usleep(useconds_t(killAfterMs) * 1000);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child;
}

}  // namespace klvtest
