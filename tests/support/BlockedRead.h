// A document whose read does not return, for the tests of every run that must give it up: each
// open and each read of that one file waits until the test releases it (or a few seconds have
// passed, so a run that waits for it fails its test rather than hangs it).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/storage/files/WatchedRead.h"

namespace klvtest {

class BlockedRead {
public:
    // With atOpen the open waits (as on a share that stopped answering before the file was
    // reached); else the first read does.
    explicit BlockedRead(const QString& path, bool atOpen = false)
        : BlockedRead([path](const QString& p) { return p == path; }, atOpen) {}
    // Every file whose path matches.
    BlockedRead(std::function<bool(const QString&)> matches, bool atOpen)
        : state_(std::make_shared<State>(std::move(matches), atOpen)),
          calls_({[s = state_](const QByteArray& name, int flags) -> int {
                      if (s->atOpen && s->matches(QFile::decodeName(name))) s->hold();
                      return ::open(name.constData(), flags);
                  },
                  [s = state_](int fd, void* buffer, std::size_t size) -> ssize_t {
                      if (!s->atOpen && s->matches(pathOf(fd))) s->hold();
                      return ::read(fd, buffer, size);
                  },
                  {}}) {}
    ~BlockedRead() { release(); }
    BlockedRead(const BlockedRead&) = delete;
    BlockedRead& operator=(const BlockedRead&) = delete;

    // The reads go on, now and from now on.
    void release() {
        {
            std::lock_guard<std::mutex> lock(state_->lock);
            state_->released = true;
        }
        state_->releasedReady.notify_all();
    }
    // Blocks again, for the next run.
    void block() {
        std::lock_guard<std::mutex> lock(state_->lock);
        state_->released = false;
    }
    // How many opens or reads were held.
    int blocked() const {
        std::lock_guard<std::mutex> lock(state_->lock);
        return state_->blocked;
    }
    // How many are held now.
    int holding() const {
        std::lock_guard<std::mutex> lock(state_->lock);
        return state_->holding;
    }

private:
    // Shared with the calls, which a thread given up may still make after the test ended.
    struct State {
        State(std::function<bool(const QString&)> m, bool o) : matches(std::move(m)), atOpen(o) {}
        void hold() {
            std::unique_lock<std::mutex> held(lock);
            if (released) return;
            ++blocked;
            ++holding;
            releasedReady.wait_for(held, std::chrono::seconds(5), [this] { return released; });
            --holding;
        }
        const std::function<bool(const QString&)> matches;
        const bool atOpen;
        std::mutex lock;
        std::condition_variable releasedReady;
        bool released = false;
        int blocked = 0;
        int holding = 0;
    };
    static QString pathOf(int fd) {
        char link[4096] = {};
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
        return n > 0 ? QFile::decodeName(QByteArray(link, int(n))) : QString();
    }

    std::shared_ptr<State> state_;
    klv::ScopedDocumentFileCalls calls_;
};

// Waits until no work is left on a reading thread, a read given up included: what it made is
// then gone or left for good. False after a few seconds.
inline bool ReadsReturned() {
    for (int i = 0; i < 500; ++i) {
        if (klv::ReadsUnderWay() == 0) return true;
        ::usleep(10000);
    }
    return false;
}

}  // namespace klvtest
