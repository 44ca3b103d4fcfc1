#include "platform/volumes/FakeVolumeTable.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDir>

namespace klv {

FakeVolumeTable::FakeVolumeTable() : mounts_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {
    // The first poll after opening reports an event of its own.
    generation();
    generation_ = 1;
}

FakeVolumeTable::~FakeVolumeTable() {
    if (mounts_ >= 0) ::close(mounts_);
}

quint64 FakeVolumeTable::generation() {
    pollfd p{mounts_, POLLPRI, 0};
    if (followKernel_ && mounts_ >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)))
        ++generation_;
    return generation_;
}

Volume& FakeVolumeTable::add(const QString& root, DriveType type, const QString& name) {
    Volume v;
    v.root = QDir::cleanPath(root);
    v.type = type;
    v.name = name;
    v.device = QStringLiteral("/dev/fake");
    remove(v.root);
    volumes_ << v;
    return volumes_.last();
}

Volume& FakeVolumeTable::addShare(const QString& root, const QString& scheme, const QString& server,
                                  const QString& remotePath) {
    Volume& v = add(root, DriveType::Network);
    v.scheme = scheme;
    v.server = server;
    v.remotePath = QDir::cleanPath(QLatin1Char('/') + remotePath);
    v.fsType = scheme == QLatin1String("smb") ? QStringLiteral("cifs") : QStringLiteral("nfs");
    v.device = v.fsType == QLatin1String("cifs") ? QStringLiteral("//") + server + v.remotePath
                                                 : server + QLatin1Char(':') + v.remotePath;
    return v;
}

void FakeVolumeTable::remove(const QString& root) {
    const QString r = QDir::cleanPath(root);
    volumes_.removeIf([&](const Volume& v) { return v.root == r; });
    ready_.remove(r);
    ++generation_;
}

void FakeVolumeTable::setReady(const QString& root, bool ready) {
    ready_.insert(QDir::cleanPath(root), ready);
    ++generation_;
}

std::optional<QList<Volume>> FakeVolumeTable::read() {
    if (!readable_) return std::nullopt;
    return volumes_;
}

bool FakeVolumeTable::isReady(const Volume& volume) { return ready_.value(volume.root, true); }

}  // namespace klv
