// Whether two paths name the same file on disk: another spelling, a symbolic link or a
// hard link of the open database must never pass for a different file.
#pragma once

#include <QList>
#include <QString>

namespace klv {

// True when both paths exist and are the same file (device and inode). When either does
// not exist, true only for the same absolute, cleaned path.
bool IsSameFile(const QString& a, const QString& b);

// True when path is the current catalogue, the working copy open in its place, or a journal
// the engine keeps beside either ("-journal", "-wal", "-shm"), under any spelling or link.
// No document operation (registering, re-linking, relocating, deleting, overwriting) may take
// one of these for a stored file: the user's whole catalogue would go with it.
bool IsCatalogueFile(const QString& path);

// IsCatalogueFile for a run that asks about many paths: the catalogue's files are looked at
// once, when it is made, and each path asked about costs one look of its own.
class CatalogueFiles {
public:
    CatalogueFiles();
    // IsCatalogueFile(path) as the catalogue's files stood when this was made.
    bool contains(const QString& path) const;

private:
    struct File {
        QString clean;  // absolute and cleaned
        bool exists = false;
        quint64 device = 0, inode = 0;
    };
    QList<File> files_;
};

}  // namespace klv
