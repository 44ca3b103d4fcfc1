// The media a run writes to, as they were when the run first wrote to each: a run checks
// before each copy and each commit that its destination is still the same file system.
#pragma once

// A medium is known by its mount point (through the volume table, which tests fake), the
// device and file system the table names for it, and the device number of its root folder as
// the kernel reports it. An unmounted medium leaves its bare mount-point folder behind on
// another file system; a swapped one brings another device: either way a copy must not be
// verified, recorded or trusted there.

#include <sys/types.h>
#include <QList>
#include <QString>

namespace klv {

class RunMedia {
public:
    // Notes the medium that carries folder now, unless a medium noted before holds it.
    void note(const QString& folder);
    // Empty while the medium noted for folder is still mounted where it was, the same file
    // system, and ready; else what the user is told. A folder on no medium noted yet is
    // noted now.
    QString check(const QString& folder);
    // check(), throwing NumberedError 68 (device unavailable) with its text.
    void require(const QString& folder);

private:
    struct Medium {
        QString root;
        QString device;
        QString fsType;
        dev_t dev = 0;
    };
    const Medium* noted(const QString& folder) const;
    QList<Medium> media_;
};

}  // namespace klv
