// A nearly full device for tests of what a full disk leaves behind: a small tmpfs when this
// process may mount one, else a file-size limit on the process, under which writes fail
// part-way as they would on a full device (EFBIG instead of ENOSPC).
#pragma once

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace klvtest {

class SmallDisk {
public:
    // A device of `bytes` bytes (rounded up to whole pages by tmpfs).
    explicit SmallDisk(qint64 bytes) : bytes_(bytes) {
        const QByteArray where = QFile::encodeName(dir_.path());
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted_ =
            ::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallDisk() {
        endLimit();
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // True when a real tmpfs stands behind path(); false when the file-size limit does.
    bool isTmpfs() const { return mounted_; }
    QString path(const QString& name = QString()) const {
        return name.isEmpty() ? dir_.path() : QDir(dir_.path()).filePath(name);
    }

    // Makes the device full for the code run between these two: a no-op on tmpfs, else
    // the process may write no file beyond the device's size meanwhile.
    void beginFull() {
        if (mounted_ || limited_) return;
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = static_cast<rlim_t>(bytes_);
        limited_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    void endLimit() {
        if (!limited_) return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
        limited_ = false;
    }

private:
    QTemporaryDir dir_;
    qint64 bytes_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace klvtest
