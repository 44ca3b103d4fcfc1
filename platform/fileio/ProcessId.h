// This process's id without a system call each time it is asked: the process's own pools and
// registries compare it with the one they were made in, several times a document.
#pragma once

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace klv::fileio {

// A child made by fork is told at once and asks the system afresh.
inline pid_t ProcessId() {
    static std::atomic<pid_t> known{0};
    static const bool forgottenAtFork =
        ::pthread_atfork(nullptr, nullptr, [] { known.store(0, std::memory_order_relaxed); }) == 0;
    pid_t pid = known.load(std::memory_order_relaxed);
    if (pid != 0) return pid;
    pid = ::getpid();
    if (forgottenAtFork) known.store(pid, std::memory_order_relaxed);
    return pid;
}

}  // namespace klv::fileio
