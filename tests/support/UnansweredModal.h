// The tests' guard against a modal window nobody answers: one that stays up longer than a test
// would ever leave it is described as a failure of the running test and closed, so the test
// goes on and fails readably instead of hanging until the run is stopped.
#pragma once

#include <chrono>

namespace klvtest {

// Starts the watch for the whole process; call once, after the application object exists.
void WatchForUnansweredModals();

// How long a modal window may stay up before the watch closes it; returns the previous limit.
// Tests of the watch itself shorten it.
std::chrono::milliseconds SetUnansweredModalLimit(std::chrono::milliseconds limit);

}  // namespace klvtest
