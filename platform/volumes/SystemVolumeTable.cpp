#include "platform/volumes/SystemVolumeTable.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include "platform/volumes/MountTable.h"

namespace klv {

namespace {

QByteArray readWhole(int fd) {
    QByteArray out;
    if (::lseek(fd, 0, SEEK_SET) < 0) return out;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, int(n));
    }
    return out;
}

QList<Volume> build(const QList<mounttable::Entry>& entries) {
    const QHash<QString, QString> labels = mounttable::LabelsByDevice();
    const QHash<QString, QString> uuids = mounttable::UuidsByDevice();
    QList<Volume> out;
    for (const mounttable::Entry& e : entries) {
        Volume v;
        v.root = QDir::cleanPath(e.root);
        v.device = e.source;
        v.fsType = e.fsType;
        QString node = e.source;
        if (node.startsWith(QLatin1String("/dev/"))) {
            const QString canonical = QFileInfo(node).canonicalFilePath();
            if (!canonical.isEmpty()) node = canonical;
            v.name = labels.value(node);
            v.uuid = uuids.value(node);
        }
        v.type = mounttable::Classify(e.fsType, node, v.root, mounttable::RemovableFlag(node));
        mounttable::ParseShareSource(e.fsType, e.source, &v);
        // A later mount on the same point hides the earlier one.
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (out[i].root == v.root) {
                out.removeAt(i);
                break;
            }
        }
        out << v;
    }
    volumes::MarkSystemVolumes(out, QDir::homePath());
    return out;
}

}  // namespace

SystemVolumeTable::SystemVolumeTable() = default;

SystemVolumeTable::~SystemVolumeTable() {
    if (fd_ >= 0) ::close(fd_);
}

bool SystemVolumeTable::changed() {
    pollfd p{fd_, POLLPRI, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
}

bool SystemVolumeTable::refresh() {
    if (fd_ < 0) {
        fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return false;
        cached_ = false;
    }
    // The first poll after opening reports an event too; either way the table is read.
    if (changed() || !cached_) {
        // Whatever the read gives, what was seen before may no longer hold.
        ++generation_;
        const QByteArray text = readWhole(fd_);
        if (text.isEmpty()) {
            cached_ = false;
            return false;
        }
        volumes_ = build(mounttable::ParseMountInfo(text));
        cached_ = true;
    }
    return true;
}

std::optional<QList<Volume>> SystemVolumeTable::read() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!refresh()) return std::nullopt;
    return volumes_;
}

quint64 SystemVolumeTable::generation() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A table that cannot be read vouches for nothing: every question is a new one.
    if (!refresh()) return ++generation_;
    return generation_;
}

bool SystemVolumeTable::isReady(const Volume& volume) { return QFileInfo(volume.root).isDir(); }

QString SystemVolumeTable::hostName() { return QSysInfo::machineHostName().trimmed(); }

}  // namespace klv
