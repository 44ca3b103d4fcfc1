// A medium as it was noted when the user chose a folder on it: the facts a later look compares.
#pragma once

// A medium is its file system: the facts below are all compared, so neither a bare mount-point
// folder left by an unmount nor another disk mounted at the same point, through the same device,
// passes for it. Noting and comparing are app/archive/RunMedia's; this is the value, kept as well
// beside a folder remembered from an earlier run.

#include <sys/types.h>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace klv {

struct NotedMedium {
    QString root;  // the mount point; empty when nothing was noted
    QString device;
    QString fsType;
    QString name;                      // the file system's own name
    QString fileSystem;                // volumes::FileSystemId: its UUID, else its f_fsid
    std::optional<QString> labelFile;  // the label file's content at the root; none when absent
    dev_t dev = 0;                     // the device number of the root folder, as the kernel reports it

    // The last whole comparison that found it unchanged: the volume table's generation then, and
    // the folders found on it since. While no mount or unmount happened, that is enough.
    quint64 generation = 0;
    QSet<QString> foldersSeen;

    bool isNoted() const { return !root.isEmpty(); }
};

}  // namespace klv
