// The real volume table: the kernel's mount table, read again only after it changed.
#pragma once

#include <QList>
#include <mutex>

#include "platform/volumes/Volumes.h"

namespace klv {

// Reads /proc/self/mountinfo, labels and UUIDs from /dev/disk/by-label and by-uuid and the
// removable flags from /sys. The table is kept until the kernel reports a mount or unmount (a
// priority event on the open mount table), so resolving many stored paths reads it once, and
// each such report is a new generation.
class SystemVolumeTable : public VolumeTable {
public:
    SystemVolumeTable();
    ~SystemVolumeTable() override;
    std::optional<QList<Volume>> read() override;
    bool isReady(const Volume& volume) override;
    QString hostName() override;
    quint64 generation() override;

private:
    bool changed();
    // Reads the table again when the kernel reported a change; false when it cannot be read.
    bool refresh();

    std::mutex mutex_;
    int fd_ = -1;
    bool cached_ = false;
    quint64 generation_ = 0;
    QList<Volume> volumes_;
};

}  // namespace klv
