#include "app/scan/ScanRows.h"

#include <sys/stat.h>

#include <QFile>
#include <ctime>

#include "app/scan/FileTimes.h"
#include "app/storage/files/StoredFiles.h"
#include "platform/fso/Fso.h"

namespace klv {

QString ExcludedTypeKey(const QString& nameOrPath) { return fso::GetExtensionName(nameOrPath).toUpper(); }

QList<ScanRow> ListCandidates(const QList<ScanCandidate>& candidates, const QSet<QString>& excludedTypes) {
    QList<ScanRow> rows;
    rows.reserve(candidates.size());
    for (const ScanCandidate& c : candidates) {
        if (!excludedTypes.isEmpty()) {
            const QString key = ExcludedTypeKey(c.Path);
            if (!key.isEmpty() && excludedTypes.contains(key)) continue;
        }
        // A candidate names the file as found on disk: one look at it gives both that it is still
        // there and its time; only a file gone under that name is looked for under its others.
        if (c.Modified.isValid()) {
            // Read by the scan that found it a moment ago.
            rows.append(ScanRow{c.Name, c.Path, c.Modified, c.ObjectID});
            continue;
        }
        struct stat st {};
        if (::stat(QFile::encodeName(c.Path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            const QString found = FindStoredFile(c.Path);
            if (found.isEmpty() || ::stat(QFile::encodeName(found).constData(), &st) != 0) continue;
        }
        rows.append(ScanRow{c.Name, c.Path, LocalFileDate(st.st_mtim.tv_sec), c.ObjectID});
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
