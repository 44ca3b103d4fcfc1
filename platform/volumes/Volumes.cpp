#include "platform/volumes/Volumes.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <cstring>

#include "platform/volumes/SystemVolumeTable.h"

namespace klv {

namespace {
SystemVolumeTable g_system;
std::atomic<VolumeTable*> g_table{nullptr};

struct Held {
    int depth = 0;
    bool moment = false;  // the outermost hold is a HeldMoment: the generation is kept too
    std::optional<quint64> generation;
    std::optional<QList<Volume>> mounted;
    std::optional<QString> host;
};
thread_local Held t_held;

QString cleanAbsolute(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) return QString();
    return QDir::cleanPath(path);
}

// The kernel's own answer to "which file system is this" (Linux 6.5 and later): ext4, XFS,
// Btrfs and tmpfs give their UUID without a privilege or udev.
struct FsUuid {
    quint8 len;
    quint8 uuid[16];
};
constexpr unsigned long kGetFsUuid = _IOR(0x15, 0, FsUuid);

QString kernelFileSystemId(const QString& root) {
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return QString();
    QString id;
    FsUuid u{};
    if (::ioctl(fd, kGetFsUuid, &u) == 0 && u.len > 0 && u.len <= sizeof u.uuid) {
        const QByteArray bytes(reinterpret_cast<const char*>(u.uuid), u.len);
        // A file system without one reports zeros.
        if (bytes.count('\0') != bytes.size()) {
            QByteArray hex = bytes.toHex();
            if (hex.size() == 32)
                for (const int at : {8, 13, 18, 23}) hex.insert(at, '-');
            id = QStringLiteral("uuid:") + QString::fromLatin1(hex);
        }
    }
    struct statfs st {};
    if (id.isEmpty() && ::fstatfs(fd, &st) == 0) {
        quint32 words[2];
        static_assert(sizeof words == sizeof st.f_fsid);
        std::memcpy(words, &st.f_fsid, sizeof words);
        id = volumes::FsidIdentity(words);
    }
    ::close(fd);
    return id;
}
}  // namespace

QString Volume::shareUrl() const {
    if (!isShare()) return QString();
    return scheme + QStringLiteral("://") + server + remotePath;
}

VolumeTable::~VolumeTable() = default;

namespace volumes {

VolumeTable& table() {
    VolumeTable* t = g_table.load();
    return t ? *t : g_system;
}

VolumeTable* install(VolumeTable* t) { return g_table.exchange(t); }

std::optional<QList<Volume>> Mounted() {
    if (t_held.depth == 0) return table().read();
    if (!t_held.mounted) {
        // The generation first: a change between the two makes it older than the table, never
        // newer, so what is noted under it is looked at again.
        if (t_held.moment && !t_held.generation) t_held.generation = table().generation();
        // A table that could not be read is not kept: the next question tries again.
        t_held.mounted = table().read();
    }
    return t_held.mounted;
}
bool IsReady(const Volume& volume) { return table().isReady(volume); }
QString HostName() {
    if (t_held.depth == 0) return table().hostName();
    if (!t_held.host) t_held.host = table().hostName();
    return *t_held.host;
}

quint64 Generation() {
    if (!t_held.moment) return table().generation();
    if (!t_held.generation) t_held.generation = table().generation();
    return *t_held.generation;
}

QString FsidIdentity(const quint32 (&words)[2]) {
    return QStringLiteral("fsid:%1%2")
        .arg(words[0], 8, 16, QLatin1Char('0'))
        .arg(words[1], 8, 16, QLatin1Char('0'));
}

QString FileSystemId(const Volume& volume) {
    if (!volume.uuid.isEmpty()) return QStringLiteral("uuid:") + volume.uuid.toLower();
    return kernelFileSystemId(volume.root);
}

HeldTable::HeldTable() { ++t_held.depth; }

HeldTable::~HeldTable() {
    if (--t_held.depth == 0) LookAgain();
}

HeldMoment::HeldMoment() {
    // Inside a HeldTable the table may be held already, older than any generation asked now.
    if (t_held.depth++ == 0) t_held.moment = true;
}

HeldMoment::~HeldMoment() {
    if (--t_held.depth == 0) {
        t_held.moment = false;
        LookAgain();
    }
}

void LookAgain() {
    t_held.generation.reset();
    t_held.mounted.reset();
    t_held.host.reset();
}

bool IsUnder(const QString& path, const QString& folder, Qt::CaseSensitivity cs) {
    if (folder.isEmpty() || !path.startsWith(folder, cs)) return false;
    if (path.size() == folder.size() || folder.endsWith(QLatin1Char('/'))) return true;
    return path.at(folder.size()) == QLatin1Char('/');
}

void MarkSystemVolumes(QList<Volume>& mounted, const QString& home) {
    const QString clean = QDir::cleanPath(home);
    Volume* holdsHome = nullptr;
    for (Volume& v : mounted) {
        v.system = v.root == QLatin1String("/");
        if (!home.isEmpty() && IsUnder(clean, v.root) &&
            (!holdsHome || v.root.size() > holdsHome->root.size()))
            holdsHome = &v;
    }
    // A share keeps the identity of its server's export.
    if (holdsHome && !holdsHome->isShare()) holdsHome->system = true;
}

std::optional<Volume> VolumeOf(const QString& path) {
    const QString p = cleanAbsolute(path);
    if (p.isEmpty()) return std::nullopt;
    const auto all = Mounted();
    if (!all) return std::nullopt;
    const Volume* best = nullptr;
    for (const Volume& v : *all) {
        if (IsUnder(p, v.root) && (!best || v.root.size() > best->root.size())) best = &v;
    }
    if (!best) return std::nullopt;
    return *best;
}

std::optional<Volume> VolumeAt(const QString& root) {
    const QString p = cleanAbsolute(root);
    const auto all = Mounted();
    if (p.isEmpty() || !all) return std::nullopt;
    for (const Volume& v : *all)
        if (v.root == p) return v;
    return std::nullopt;
}

std::optional<QString> CleanRemotePath(const QString& path) {
    const QString clean = QDir::cleanPath(QLatin1Char('/') + path);
    // Cleaning an absolute path leaves ".." only where it climbs above the root.
    if (clean == QLatin1String("/..") || clean.startsWith(QLatin1String("/../"))) return std::nullopt;
    return clean;
}

std::optional<std::pair<Volume, QString>> ShareMount(const QString& scheme, const QString& server,
                                                     const QString& remotePath) {
    const auto all = Mounted();
    const auto clean = CleanRemotePath(remotePath);
    if (!all || server.isEmpty() || !clean) return std::nullopt;
    const QString& path = *clean;
    const Qt::CaseSensitivity cs = scheme.compare(QLatin1String("smb"), Qt::CaseInsensitive) == 0
                                       ? Qt::CaseInsensitive
                                       : Qt::CaseSensitive;
    const Volume* best = nullptr;
    for (const Volume& v : *all) {
        if (v.scheme.compare(scheme, Qt::CaseInsensitive) != 0) continue;
        if (v.server.compare(server, Qt::CaseInsensitive) != 0) continue;
        if (!IsUnder(path, v.remotePath, cs)) continue;
        if (!best || v.remotePath.size() > best->remotePath.size()) best = &v;
    }
    if (!best) return std::nullopt;
    QString rest = path.mid(best->remotePath.size());
    while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    return std::make_pair(*best, rest);
}

bool IsUserVolume(const Volume& v) {
    if (v.root == QLatin1String("/")) return true;
    if (v.type == DriveType::Unknown) return false;
    for (const char* hidden : {"/proc", "/sys", "/dev", "/snap", "/boot"}) {
        if (IsUnder(v.root, QLatin1String(hidden))) return false;
    }
    return !IsUnder(v.root, QStringLiteral("/run")) || IsUnder(v.root, QStringLiteral("/run/media"));
}

}  // namespace volumes
}  // namespace klv
