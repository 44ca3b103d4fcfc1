/*
 * Turns a scan's candidates into list rows, finds the date of a listed file and renames one on
 * disk. The functions share no state, and each date or rename call looks at the disk afresh. A
 * rename's outcome travels in a RenameResult, from which the failure text is later made.
 */
#include "app/scan/ScanRows.h"

#include <sys/stat.h>

#include <QFile>

#include "app/scan/FileTimes.h"
#include "app/storage/files/StoredFiles.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ErrorBox.h"

namespace klv {

QString ExcludedTypeKey(const QString& nameOrPath) { return fso::GetExtensionName(nameOrPath).toUpper(); }

QList<ScanRow> ListCandidates(const QList<ScanCandidate>& candidates, const QSet<QString>& excludedTypes) {
    // Qt shares the list's data on copy, so rows are duplicated only once removeIf has to change
    // them.
    QList<ScanRow> rows = candidates;
    if (!excludedTypes.isEmpty()) {
        rows.removeIf([&](const ScanRow& r) {
            // The set must hold upper-case keys: "a.Pdf" gives "PDF", which an entry "pdf" would
            // not match.
            const QString key = ExcludedTypeKey(r.Path);
            return !key.isEmpty() && excludedTypes.contains(key);
        });
    }
    return rows;
}

QDate ListedFileDate(const QString& path) {
    // One look at the file as found gives both that it is there and its time; only a file gone
    // under that name is looked for under its others.
    struct stat st {};
    // A folder or device under this name also goes to the second lookup, while a link to a regular
    // file passes, since stat follows links.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString found = FindStoredFile(path);
        if (found.isEmpty() || ::stat(QFile::encodeName(found).constData(), &st) != 0) return {};
    }
    return LocalFileDate(st.st_mtim.tv_sec);
}

RenameResult RenameListedFile(const QString& path, const QString& newName) {
    // The encoding round trip must give the same text, or the name on disk would differ from the
    // path returned.
    if (newName.isEmpty() || newName == QLatin1String(".") || newName == QLatin1String("..") ||
        newName.contains(QLatin1Char('/')) || newName.contains(QLatin1Char('\\')) ||
        newName.contains(QChar(0)) || QFile::decodeName(QFile::encodeName(newName)) != newName)
        return {RenameRefusal::BadName, path, QString()};
    // Must come before the lstat below, which would find the file itself and report its own name
    // as taken.
    if (newName == fso::GetFileName(path)) return {RenameRefusal::None, path, QString()};
    const QString target = fso::BuildPath(fso::GetParentFolderName(path), newName);
    struct stat st {};
    if (::lstat(QFile::encodeName(target).constData(), &st) == 0)
        return {RenameRefusal::TargetExists, path, QString()};
    const FsoStatus renamed = fso::RenameEntry(path, target);
    // An entry created since the lstat is caught here and gets the same answer as one found
    // earlier.
    if (renamed.number() == fsoerr::FileAlreadyExists) return {RenameRefusal::TargetExists, path, QString()};
    if (!renamed)
        return {RenameRefusal::Failed, path, NumberedErrorText(renamed.number(), renamed.description())};
    return {RenameRefusal::None, target, QString()};
}

QString RenameFailureText(const RenameResult& result, const QString& path) {
    if (result.refusal != RenameRefusal::Failed) return QString();
    return fso::GetFileName(path) + QStringLiteral(" could not be renamed: ") + result.error;
}

}  // namespace klv
