// The destination folder of a relocation, held open once it was judged to lie on the medium the
// user chose: every look and act at the destination goes through it. Logic only; its calls are
// made on reading threads.
#pragma once

// A path names whatever is mounted at it now: after an unmount the bare mount point on the disk
// below, after a swap another medium. An open folder stays the folder that was judged, so what is
// placed through it (openat, linkat, renameat, mkdirat, unlinkat) can only reach that medium, and
// a medium swapped or pulled meanwhile receives nothing. The folders below it are reached a name
// at a time, never through a link and never onto another file system. Shared by the run and the
// works it hands to reading threads: a work given up keeps what it uses open until it returns.

#include <sys/stat.h>
#include <sys/types.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/fileio/Fd.h"

namespace klv::relocation {

// A folder held open, and a name in it.
struct PlaceIn {
    std::shared_ptr<const fileio::Fd> folder;
    QByteArray name;
    int fd() const { return folder->get(); }
};

class DestinationFolder {
public:
    // Opens folder, which lies on the file system whose device number is device: the deepest part
    // of it that exists is opened as named and judged to be on that file system, and the rest is
    // made below it a name at a time, each folder made flushed into its parent. Throws FsoError:
    // DeviceUnavailable when what is there is another file system (the bare mount point of a
    // medium gone, say).
    static std::shared_ptr<const DestinationFolder> Open(const QString& folder, dev_t device);

    const QString& path() const { return path_; }
    int fd() const { return root_->get(); }
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

    // Where destination (a path below path(), as the run names it) lies: its folder, open, and its
    // name. Its folders are opened without following links and must lie on this file system;
    // with make the missing ones are made. Nothing when a folder is missing and make is not asked.
    // Throws FsoError naming the folder that could not be reached.
    std::optional<PlaceIn> find(const QString& destination, bool make = false) const;
    // folder (this one or one below it, as the run names it) held open; null when it is missing.
    std::shared_ptr<const fileio::Fd> folder(const QString& folder) const;
    // find(destination, true), never nothing.
    PlaceIn place(const QString& destination) const { return *find(destination, true); }

    // Empty while folder (this one or one below it, as the run names it) still reaches the folder
    // held open for it; else why not (it was moved, replaced or its medium went): the records of
    // what was placed there must not name it.
    QString stillAt(const QString& folder) const;

    // What a name held open leads to when a routine takes only a path: /proc's link to the
    // folder, followed, is the folder opened, whatever is mounted at its path now.
    static QString pathThrough(const PlaceIn& place);

private:
    DestinationFolder() = default;
    // The folder below, by its path below path(); made when missing and make.
    std::shared_ptr<const fileio::Fd> below(const QString& relative, bool make) const;

    QString path_;  // cleaned
    std::shared_ptr<const fileio::Fd> root_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    // The folders below that were opened, a few at a time.
    mutable std::mutex mutex_;
    mutable QHash<QString, std::shared_ptr<const fileio::Fd>> opened_;
};

// What lies at a place: the entry itself, a link not followed; false when nothing is there.
bool EntryAt(const PlaceIn& place, struct stat& st);

}  // namespace klv::relocation
