// A document whose read does not return, for the tests of a synchronization that must give it up:
// every read of that one file waits until the test releases it, or a few seconds have passed, so
// a run that waits for it fails its test rather than hangs it.
#pragma once

#include <unistd.h>

#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/sync/run/DocumentCopy.h"

namespace synctest {

class BlockedRead {
public:
    explicit BlockedRead(QString path)
        : path_(std::move(path)),
          calls_({[this](int fd, void* buffer, std::size_t size) -> ssize_t {
                      std::unique_lock<std::mutex> hold(lock_);
                      if (!released_ && pathOf(fd) == path_) {
                          ++blocked_;
                          released_ready_.wait_for(hold, std::chrono::seconds(5),
                                                   [this] { return released_; });
                      }
                      hold.unlock();
                      return ::read(fd, buffer, size);
                  },
                  {}}) {}
    ~BlockedRead() { release(); }
    BlockedRead(const BlockedRead&) = delete;
    BlockedRead& operator=(const BlockedRead&) = delete;

    // The reads go on, now and from now on.
    void release() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            released_ = true;
        }
        released_ready_.notify_all();
    }
    // Blocks again, for the next run.
    void block() {
        std::lock_guard<std::mutex> hold(lock_);
        released_ = false;
    }
    // How many reads were held.
    int blocked() const {
        std::lock_guard<std::mutex> hold(lock_);
        return blocked_;
    }

private:
    static QString pathOf(int fd) {
        char link[4096] = {};
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
        return n > 0 ? QFile::decodeName(QByteArray(link, int(n))) : QString();
    }

    QString path_;
    mutable std::mutex lock_;
    std::condition_variable released_ready_;
    bool released_ = false;
    int blocked_ = 0;
    klv::ScopedDocumentFileCalls calls_;
};

}  // namespace synctest
