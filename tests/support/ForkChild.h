// Runs part of a test in a forked child that never returns into the test binary.
#pragma once

#include <sys/types.h>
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

}  // namespace klvtest
