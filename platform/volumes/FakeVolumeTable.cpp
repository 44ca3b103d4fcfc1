/*
 * Serves a list of volumes held in memory, with a generation count that rises when the list or a
 * ready flag is changed through add, remove or setReady. While followKernel_ is set, generation()
 * also compares the kernel's mount table with its last copy and raises the count when a mount
 * touches a listed root. roots_ repeats the roots of volumes_ so that this comparison can run
 * under kernelLock_ alone.
 */
#include "platform/volumes/FakeVolumeTable.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDir>

namespace klv {

namespace {

// The lines of the kernel's mount table now, one for each mount with its options.
QSet<QByteArray> MountLines(int fd) {
    QByteArray text;
    // The descriptor stays open between calls, so each read has to start again from the top.
    if (::lseek(fd, 0, SEEK_SET) != 0) return {};
    char buffer[8192];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        text.append(buffer, n);
    }
    const QList<QByteArray> lines = text.split('\n');
    return QSet<QByteArray>(lines.begin(), lines.end());
}

// A line's mount point (its fifth field, octal escapes undone).
QString MountPoint(const QByteArray& line) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 5) return QString();
    const QByteArray& escaped = fields[4];
    QByteArray point;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        // An escape is a backslash and three octal digits: "\040" gives 4 * 8 = 32, a space. The
        // loop's own ++i steps over the fourth character.
        if (escaped[i] == '\\' && i + 3 < escaped.size()) {
            point.append(char(escaped.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        } else {
            point.append(escaped[i]);
        }
    }
    return QString::fromLocal8Bit(point);
}

// The added "/" keeps "/mnt/ab" from counting as under "/mnt/a".
bool AtOrUnder(const QString& path, const QString& root) {
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

}  // namespace

FakeVolumeTable::FakeVolumeTable() : mounts_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {
    // The first poll after opening may report an event of its own; the table as it is now is
    // the one later reports are told against.
    generation();
    if (mounts_ >= 0) kernelMounts_ = MountLines(mounts_);
    generation_ = 1;
}

FakeVolumeTable::~FakeVolumeTable() {
    if (mounts_ >= 0) ::close(mounts_);
}

quint64 FakeVolumeTable::generation() {
    if (!followKernel_ || mounts_ < 0) return generation_;
    const std::lock_guard<std::mutex> hold(kernelLock_);
    pollfd p{mounts_, POLLPRI, 0};
    // A timeout of 0 makes this a check that never waits; the table is read again only after the
    // kernel reports a change.
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLPRI | POLLERR))) return generation_;
    QSet<QByteArray> now = MountLines(mounts_);
    // What was mounted, unmounted or mounted anew (read-only, say) since the last read.
    QSet<QByteArray> changed = now;
    // Union less intersection: {A, B} before and {B, C} now leave {A, C}. A remount with other
    // options shows up as its old and its new line.
    changed.unite(kernelMounts_).subtract(QSet<QByteArray>(now).intersect(kernelMounts_));
    kernelMounts_ = std::move(now);
    for (const QByteArray& line : changed) {
        const QString point = MountPoint(line);
        if (point.isEmpty()) continue;
        // Both directions count, since a mount on "/mnt" can hide a root at "/mnt/a". One call
        // raises the count by one at most, however many lines changed.
        for (const QString& root : roots_)
            if (AtOrUnder(point, root) || AtOrUnder(root, point)) {
                ++generation_;
                return generation_;
            }
    }
    return generation_;
}

Volume& FakeVolumeTable::add(const QString& root, DriveType type, const QString& name) {
    Volume v;
    v.root = QDir::cleanPath(root);
    v.type = type;
    v.name = name;
    v.device = QStringLiteral("/dev/fake");
    // Keeps each root listed once, drops an earlier ready flag, and raises the generation on
    // behalf of the add.
    remove(v.root);
    volumes_ << v;
    {
        const std::lock_guard<std::mutex> hold(kernelLock_);
        roots_ << v.root;
    }
    // The reference points into volumes_, so it holds only until the list next changes.
    return volumes_.last();
}

Volume& FakeVolumeTable::addShare(const QString& root, const QString& scheme, const QString& server,
                                  const QString& remotePath) {
    Volume& v = add(root, DriveType::Network);
    v.scheme = scheme;
    v.server = server;
    v.remotePath = QDir::cleanPath(QLatin1Char('/') + remotePath);
    v.fsType = scheme == QLatin1String("smb") ? QStringLiteral("cifs") : QStringLiteral("nfs");
    // For server "nas" and path "data", smb gives "//nas/data" and any other scheme "nas:/data".
    v.device = v.fsType == QLatin1String("cifs") ? QStringLiteral("//") + server + v.remotePath
                                                 : server + QLatin1Char(':') + v.remotePath;
    return v;
}

void FakeVolumeTable::remove(const QString& root) {
    const QString r = QDir::cleanPath(root);
    volumes_.removeIf([&](const Volume& v) { return v.root == r; });
    {
        const std::lock_guard<std::mutex> hold(kernelLock_);
        roots_.removeAll(r);
    }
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

// A root without a flag counts as ready.
bool FakeVolumeTable::isReady(const Volume& volume) { return ready_.value(volume.root, true); }

}  // namespace klv
