// Whether a stored file may be deleted: the one answer every deletion of a document or of a
// version's copy asks first ("is this stored file still used?"), and the resolver it trusts.
#pragma once

// A path read from the catalogue is data another process or program may have written. A
// deletion therefore resolves it through ResolvePath only (never the raw text), refuses "..",
// asks whether any row still names the file, and leaves the current catalogue alone
// (IsCatalogueFile). Item deletion, Remove Version, relocation and whatever later removes
// originals, restores, publishes or synchronises go through here.
//
// A stored document is one file under any of its layered names (a.doc, a.doc.klc, a.doc.kle,
// ...): deleting it deletes every variant, so two paths name the same stored file when their
// plain names (layers taken off) are one path, or when an existing variant of one is the same
// file on disk (device and inode) as an existing variant of the other.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/dao/DaoTypes.h"

namespace klv {

struct StoredPath;

// The stored path of a version's copy: its Destination folder joined with its UniqueName or,
// when that is empty, with the file name of its Source (the text after the last "/" or "\").
QString VersionCopyStoredPath(const QString& destination, const QString& uniqueName, const QString& source);

// The usable path of a stored path for deleting or replacing what lies there: ResolvePath's
// answer, cleaned; empty when the stored text or that answer climbs with "..", or nothing
// resolves (a relative path whose file is nowhere). Never the raw stored text.
QString ResolveStoredFileToDelete(const QString& dbPath, const QString& stored);
QString ResolveStoredFileToDelete(const QString& dbPath, const StoredPath& stored);

// True when two usable paths name the same stored document (see above).
bool IsSameStoredDocument(const QString& a, const QString& b);

// The folders whose documents may be deleted without showing them to the user first: the
// current catalogue's folder and, when it lies on a removable medium, that medium's root.
QStringList CatalogueRoots();
bool IsInsideCatalogueRoots(const QString& path);

// Who still names a stored file, for the reason a file was kept.
struct StoredFileUser {
    qint32 objectId = 0;  // the Object row, or the master of the version
    QString versionType;  // "A" or "M" for a version's copy; empty for an Object row
    QString version;
};

// The rows of one catalogue that name stored files, read once and asked for many files: a
// command that deletes many documents makes one and asks it for each. Make it inside the write
// transaction that removed the command's own rows, so what it reads is what the commit leaves
// (another process cannot add a row naming the file meanwhile); ask again after the commit,
// right before deleting, with a fresh one.
//
// Object rows (masters and references) are found by every stored form this catalogue writes
// for the path (relative, this computer's, a share's, plain), through the FilePath index; the
// versions by resolving each Migration row's copy path and comparing it as a stored document.
class StoredFileUse {
public:
    StoredFileUse(dao::DatabasePtr db, QString dbPath);

    // The first row, other than the Object rows in ignoredObjects, that names the stored
    // document at the usable path; nothing when none does. Engine errors go to the caller.
    std::optional<StoredFileUser> userOf(const QString& path, const QSet<qint32>& ignoredObjects = {});
    bool stillUsed(const QString& path, const QSet<qint32>& ignoredObjects = {}) {
        return userOf(path, ignoredObjects).has_value();
    }
    // stillUsed for each of many usable paths, the Object rows asked once for them all.
    QList<bool> stillUsedEach(const QStringList& paths);

private:
    struct VersionCopy {
        StoredFileUser user;
        QString place;  // plain usable path, cleaned
    };
    void readVersions();

    dao::DatabasePtr db_;
    QString dbPath_;
    bool versionsRead_ = false;
    QHash<QString, QList<VersionCopy>> versionsByName_;  // keyed by the plain file name
};

// One question, one answer: whether any row of the catalogue at dbPath still names the stored
// document at the usable path. Engine errors go to the caller.
bool IsStoredFileStillUsed(const dao::DatabasePtr& db, const QString& dbPath, const QString& path,
                           const QSet<qint32>& ignoredObjects = {});

}  // namespace klv
