// A nearly full device for tests of what a full disk leaves behind: a small tmpfs when this
// process may mount one, else a file-size limit on the process, under which a write past the
// space left fails part-way as it would on a full device (EFBIG instead of ENOSPC). The limit
// holds for each file, not for all together, so a test that fills the space with several
// files names the size the last one may reach.
#pragma once

#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace klvtest {

// Bytes no compressor shrinks (xorshift from seed), to fill a small device for sure.
inline QByteArray IncompressibleBytes(qsizetype size, quint32 seed = 88172645u) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        c = static_cast<char>(seed);
    }
    return bytes;
}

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

    // Makes a mounted device read-only, as a disc or a write-protected medium is; false when
    // no tmpfs stands behind path().
    bool makeReadOnly() {
        return mounted_ && ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                                   MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

    // Makes the device full for the code run between these two: a no-op on tmpfs, else no
    // file may grow beyond fileLimit meanwhile (by default the space the folder's files leave).
    void beginFull(qint64 fileLimit = -1) {
        if (mounted_ || limited_) return;
        if (fileLimit < 0) {
            fileLimit = bytes_;
            for (const QFileInfo& f : QDir(dir_.path()).entryInfoList(QDir::Files | QDir::Hidden))
                fileLimit -= f.size();
        }
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = static_cast<rlim_t>(std::max<qint64>(fileLimit, 0));
        limited_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Makes the device full to the last byte, so that even a small write fails until endLimit():
    // a file takes the space left on tmpfs; else no file may grow at all meanwhile.
    void fillUp() {
        if (!mounted_) {
            beginFull(0);
            return;
        }
        QFile filler(path(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) > 0) {
        }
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
