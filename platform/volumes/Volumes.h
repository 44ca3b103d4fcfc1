// Mounted volumes seen as the program's drives: root, type, name, readiness, network sources.
#pragma once

// A drive is a mounted volume and its root is the mount point. The volumes come from a
// VolumeTable: the real one reads the kernel's mount table, tests install a FakeVolumeTable
// that makes folders of a temporary directory into removable media, discs and shares.

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace klv {

// The drive types with the numbers the program records and compares.
enum class DriveType { Unknown = 0, Removable = 1, Fixed = 2, Network = 3, CDRom = 4, RamDisk = 5 };

struct Volume {
    QString root;    // the mount point: cleaned, no trailing "/" (except "/" itself)
    QString device;  // the source as the mount table names it: "/dev/sdb1", "//srv/docs", "srv:/export"
    QString fsType;
    QString name;  // the file-system label; empty when it has none
    // The file system's UUID as the system lists it (/dev/disk/by-uuid); empty when it lists none.
    QString uuid;
    DriveType type = DriveType::Unknown;
    // The disk the system runs from: the root file system, or the local one that holds the user's
    // home folder. It is there whenever the program runs, and only the administrator writes its
    // root folder.
    bool system = false;
    // A network share: "smb" or "nfs", the server and the share's path on it ("/Docs" for a
    // share Docs, "/srv/export" for an export). Empty for other volumes.
    QString scheme;
    QString server;
    QString remotePath;

    bool isShare() const { return !scheme.isEmpty(); }
    // "smb://srv/Docs", "nfs://srv/srv/export"; empty when the volume is no share.
    QString shareUrl() const;
};

class VolumeTable {
public:
    virtual ~VolumeTable();
    // The mounted volumes, in mount order, one per mount point (a later mount on a point
    // hides the earlier one); nothing when the table cannot be read.
    virtual std::optional<QList<Volume>> read() = 0;
    // Whether the volume's root can be reached now.
    virtual bool isReady(const Volume& volume) = 0;
    // A number that changes whenever the volumes may have changed (a mount or an unmount
    // anywhere): while it stays, a volume looked at earlier is still mounted as it was. A mounted
    // share that stops answering does not change it: a read of it fails in its own turn.
    virtual quint64 generation() = 0;
    // This computer's name; empty when it cannot be read.
    virtual QString hostName() = 0;
};

namespace volumes {

VolumeTable& table();
// Installs a table (not owned; nullptr restores the real one); returns the previous.
VolumeTable* install(VolumeTable* t);

class ScopedVolumeTable {
public:
    explicit ScopedVolumeTable(VolumeTable& t) : previous_(install(&t)) {}
    ~ScopedVolumeTable() { install(previous_); }
    ScopedVolumeTable(const ScopedVolumeTable&) = delete;
    ScopedVolumeTable& operator=(const ScopedVolumeTable&) = delete;

private:
    VolumeTable* previous_;
};

std::optional<QList<Volume>> Mounted();
bool IsReady(const Volume& volume);
QString HostName();
quint64 Generation();

// The file system's own identity, which another disk at the same mount point and device does
// not share: "uuid:" and its UUID where the system gives one (the table's, else the kernel's),
// else "fsid:" and the f_fsid statfs reports; empty when its root cannot be reached.
QString FileSystemId(const Volume& volume);
// The "fsid:" identity of a file system whose f_fsid statfs gives as these two words: both of
// them, as file systems that differ in either one are two.
QString FsidIdentity(const quint32 (&words)[2]);

// While one lives on a thread, the mounted volumes and the host name are read there once, at
// their first use, and kept: a command that resolves many paths in one go asks the kernel once,
// not at every path. Nested ones share what the outermost kept.
class HeldTable {
public:
    HeldTable();
    ~HeldTable();
    HeldTable(const HeldTable&) = delete;
    HeldTable& operator=(const HeldTable&) = delete;
};
// The same for one short step of a run (a job's looks before its copy), which also keeps the
// table's generation, asked before the table itself: the step sees the volumes as they were at
// one moment, and what it notes of them is looked at again once a mount or an unmount came after
// that moment. Never held across a wait (a copy): a change meanwhile would go unseen. Inside a
// HeldTable it keeps no more than that does.
class HeldMoment {
public:
    HeldMoment();
    ~HeldMoment();
    HeldMoment(const HeldMoment&) = delete;
    HeldMoment& operator=(const HeldMoment&) = delete;
};
// Drops what a HeldTable or a HeldMoment kept, so the next question reads afresh: after the user
// was asked to make a drive ready, say.
void LookAgain();

// The volume that holds an absolute path: the one with the longest mount point that is the
// path or a folder above it (whole names: /media/usb does not hold /media/usb2). Nothing for
// a relative or empty path, or when the table cannot be read.
std::optional<Volume> VolumeOf(const QString& path);
// The mounted volume whose root is exactly this folder.
std::optional<Volume> VolumeAt(const QString& root);

// A path on a server (a share's or an export's, or one below it) cleaned of "." and ".."
// and of doubled "/", always starting with "/"; nothing when a ".." would climb above the
// server's root. "Docs/a/../b" gives "/Docs/b", "/Docs/../../x" nothing.
std::optional<QString> CleanRemotePath(const QString& path);

// The network mount that serves a path on a server's share or export ("smb", "srv", "/Docs/a.doc")
// and the rest of the path below the mount, without a leading "/". Servers compare without
// case, SMB share paths too; NFS paths compare exactly. The deepest serving mount wins. A path
// that climbs above the server's root (CleanRemotePath) is served by none.
std::optional<std::pair<Volume, QString>> ShareMount(const QString& scheme, const QString& server,
                                                     const QString& remotePath);

// Marks the disks the system runs from (Volume::system): the one mounted at "/", and the local one
// with the longest mount point above the home folder.
void MarkSystemVolumes(QList<Volume>& mounted, const QString& home);

// Volumes worth offering the user as drives: no kernel or run-time pseudo file systems.
bool IsUserVolume(const Volume& volume);

// True when folder is path or a folder above it, comparing whole names.
bool IsUnder(const QString& path, const QString& folder, Qt::CaseSensitivity cs = Qt::CaseSensitive);

}  // namespace volumes
}  // namespace klv
