// Whether two paths name the same file on disk: another spelling, a symbolic link or a
// hard link of the open database must never pass for a different file.
#pragma once

#include <sys/types.h>
#include <QString>
#include <QStringList>

#include <vector>

namespace klv {

// True when both paths exist and are the same file (device and inode). When either does
// not exist, true only for the same absolute, cleaned path.
bool IsSameFile(const QString& a, const QString& b);

// True when path is the current catalogue, the working copy open in its place, or a journal
// the engine keeps beside either ("-journal", "-wal", "-shm"), under any spelling or link.
// No document operation (registering, re-linking, relocating, deleting, overwriting) may take
// one of these for a stored file: the user's whole catalogue would go with it.
bool IsCatalogueFile(const QString& path);

// IsCatalogueFile with further catalogues (a published one, the other side of a synchronization):
// none of them, nor a journal beside one, may be taken for a document's place either.
bool IsCatalogueFile(const QString& path, const QStringList& furtherCatalogues);

// IsCatalogueFile for many paths: the catalogue's files that exist are looked at once, when it
// is made; those that do not (a journal comes and goes) are looked for again at every question.
// Further catalogues given to it count as the open one does, each with its journals.
class CatalogueFiles {
public:
    explicit CatalogueFiles(const QStringList& furtherCatalogues = {});
    bool contains(const QString& path) const;

private:
    struct File {
        QString path;
        QString clean;  // absolute and cleaned
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    std::vector<File> files_;
};

}  // namespace klv
