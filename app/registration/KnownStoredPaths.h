// What registration asks of table Object for many files at once: which stored paths, and which
// names with stored paths, it holds; and the stored forms of many paths, made once per folder.
#pragma once

// Collecting a folder of thousands of files asks once for the stored paths that begin with the
// folder's stored form (an index range, values bound, wildcards in the path taken literally)
// and then answers from memory; texts compare without regard to case, as the engine compares
// them. A path outside every folder read so far reads its own folder first.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/dao/DaoTypes.h"

namespace klv {

class KnownStoredPaths {
public:
    // Reads every stored path that begins with prefix (a folder's stored form ending in "/"),
    // with the names recorded for it; nothing when the folder was read already. Engine errors go
    // to the caller.
    void load(const dao::DatabasePtr& db, const QString& prefix);
    // True when some row holds the stored path.
    bool contains(const dao::DatabasePtr& db, const QString& stored);
    // True when some row holds the name and the stored path together.
    bool containsNamed(const dao::DatabasePtr& db, const QString& name, const QString& stored);
    // A row written meanwhile.
    void add(const QString& name, const QString& stored);

private:
    // Reads the folder of a stored path unless it was read; false when the path has no folder.
    bool cover(const dao::DatabasePtr& db, const QString& folded, const QString& stored);
    static QString pairKey(const QString& foldedName, const QString& foldedPath);

    QSet<QString> paths_;
    QSet<QString> named_;
    QStringList prefixes_;  // folded
};

// The stored forms (MakeStoredPath) of many paths of the database at dbPath. The forms of the
// paths of one folder differ only in the name at their end, so the folder's part is made once.
class StoredFormCache {
public:
    explicit StoredFormCache(QString dbPath) : dbPath_(std::move(dbPath)) {}
    QString of(const QString& path, bool folderRelative);

private:
    struct Folder {
        bool empty = false;  // every path of the folder has the empty form
        QString prefix;
    };
    QString dbPath_;
    QHash<QString, Folder> folders_[2];
};

// A folder's stored form, as the stored forms of its files begin: "file://host/home/a/" for
// "/home/a"; empty when its files have no stored form.
QString StoredFolderPrefix(StoredFormCache& forms, const QString& folder, bool folderRelative);

}  // namespace klv
