#include "app/scan/ScanRows.h"

#include "app/storage/files/StoredFiles.h"
#include "platform/fso/Fso.h"

namespace klv {

QString ExcludedTypeKey(const QString& nameOrPath) { return fso::GetExtensionName(nameOrPath).toUpper(); }

QList<ScanRow> ListCandidates(const QList<ScanCandidate>& candidates, const QSet<QString>& excludedTypes) {
    QList<ScanRow> rows;
    rows.reserve(candidates.size());
    for (const ScanCandidate& c : candidates) {
        const QString found = FindStoredFile(c.Path);
        if (found.isEmpty()) continue;
        if (!excludedTypes.isEmpty()) {
            const QString key = ExcludedTypeKey(c.Path);
            if (!key.isEmpty() && excludedTypes.contains(key)) continue;
        }
        rows.append(ScanRow{c.Name, c.Path, fso::DateLastModified(found), c.ObjectID});
    }
    return rows;
}

RenameResult RenameListedFile(const QString& path, const QString& newName) {
    if (newName.isEmpty() || newName == QLatin1String(".") || newName == QLatin1String("..") ||
        newName.contains(QLatin1Char('/')) || newName.contains(QLatin1Char('\\')) ||
        newName.contains(QChar(0)))
        return {RenameRefusal::BadName, path};
    if (newName == fso::GetFileName(path)) return {RenameRefusal::None, path};
    const QString target = fso::BuildPath(fso::GetParentFolderName(path), newName);
    if (fso::FileExists(target) || fso::FolderExists(target)) return {RenameRefusal::TargetExists, path};
    if (!fso::MoveFile(path, target)) return {RenameRefusal::Failed, path};
    return {RenameRefusal::None, target};
}

}  // namespace klv
