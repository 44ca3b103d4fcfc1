/*
 * Works on the set of names a document may be stored under, which StoredFileNaming::Candidates
 * gives for a path. Finding stops at the first name on disk, while deleting gathers the present
 * ones, checks them and then removes them.
 */
#include "app/storage/files/StoredFiles.h"

#include <QFileInfo>

#include "app/common/FileIdentity.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fso/Fso.h"

namespace klv {

QString FindStoredFile(const QString& path) {
    if (path.isEmpty()) return QString();
    for (const QString& candidate : StoredFileNaming::Candidates(path)) {
        if (fso::FileExists(candidate)) return candidate;
    }
    return QString();
}

void DeleteStoredFile(const QString& path, bool force) {
    if (path.isEmpty()) return;
    DeleteStoredFile(path, force, CatalogueFiles());
}

void DeleteStoredFile(const QString& path, bool force, const CatalogueFiles& catalogue) {
    if (path.isEmpty()) return;
    QStringList present;
    for (const QString& candidate : StoredFileNaming::Candidates(path)) {
        if (fso::FileExists(candidate)) present << candidate;
    }
    // Refuse before the first delete, so a refusal never leaves half of the variants.
    for (const QString& f : present) {
        if (catalogue.contains(f))
            throw FsoError(fsoerr::PathFileAccessError,
                           QStringLiteral("The open catalogue is not deleted: ") + f);
    }
    // The whole list is checked before the first delete, so a read-only variant late in the list
    // cannot stop the work halfway.
    if (!force) {
        for (const QString& f : present) {
            if (fso::IsReadOnly(f)) FsoStatus::error(fsoerr::PermissionDenied).check();
        }
    }
    for (const QString& f : present) fso::DeleteFile(f, force).check();
}

bool DeleteFileQuietly(const QString& path) {
    if (path.isEmpty()) return true;
    (void)fso::DeleteFile(path, true);
    // The result comes from looking at the path afterwards, so a file that was never there counts
    // as success.
    return !QFileInfo::exists(path);
}

QString GetFileExtension(const QString& name) {
    // Only the last dot counts: "report.tar.gz" has it at 10 and gives "gz".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QStringLiteral("-1");
    return name.mid(dot + 1);
}

}  // namespace klv
