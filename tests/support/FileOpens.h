// The opens of one file by anyone in the system, whatever path reached it, as the kernel tells
// them (inotify): what a test sees of a read however the code under test makes it.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>
#include <QString>

namespace klvtest {

class FileOpens {
public:
    explicit FileOpens(const QString& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE);
    }
    ~FileOpens() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // How many times it was opened so far. The system tells two opens in a row as one while the
    // first was not taken yet: a test takes the count between them.
    int opened() {
        take(0);
        return opened_;
    }
    // Waits until it was closed at least n times in all (a few seconds at most); false if not.
    bool closed(int n) {
        for (int i = 0; i < 100 && closed_ < n; ++i) take(100);
        return closed_ >= n;
    }

private:
    void take(int waitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (fd_ < 0 || ::poll(&p, 1, waitMs) <= 0) return;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->mask & IN_OPEN) ++opened_;
                if (e->mask & IN_CLOSE) ++closed_;
                at += ssize_t(sizeof(inotify_event)) + e->len;
            }
        }
    }

    int fd_;
    int opened_ = 0;
    int closed_ = 0;
};

}  // namespace klvtest
