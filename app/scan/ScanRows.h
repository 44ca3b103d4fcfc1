// The rows the scan window lists for a scan's candidates, the excluded file types, and renaming
// a listed file in place.
#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "app/scan/FolderScan.h"

namespace klv {

// One listed file: a scan's candidate as found.
using ScanRow = ScanCandidate;

// The key a file type is excluded under: the extension of the name in upper case; empty for a
// name without one, which is never excluded.
QString ExcludedTypeKey(const QString& nameOrPath);

// The rows of the candidates, in their order, but for those whose type is excluded (the list
// itself, shared, when none is). Dates the scan did not read are left for the list to read when
// it shows the row.
QList<ScanRow> ListCandidates(const QList<ScanCandidate>& candidates, const QSet<QString>& excludedTypes);

// The local date of a listed file: of the file at path, else of its stored form found under its
// other names; invalid when it is gone.
QDate ListedFileDate(const QString& path);

// Why a new name is refused.
enum class RenameRefusal { None, BadName, TargetExists, Failed };

struct RenameResult {
    RenameRefusal refusal = RenameRefusal::None;
    QString newPath;  // the file's path after the rename
    QString error;    // Failed: the system's reason, as the error boxes number it
};

// Gives the file at path a new name in its own folder, in one rename that never replaces and
// never copies. The new name is a name, never a path: empty, ".", "..", names with "/", "\" or
// a NUL, and names the file system's encoding would not give back as typed (a lone surrogate)
// are refused; a name any entry holds, a link to nothing included, is taken. The same name again
// changes nothing. On any refusal the file is left as it was.
RenameResult RenameListedFile(const QString& path, const QString& newName);

// What the user is told when the system did not rename the file (Failed); empty otherwise: a
// name refused or taken leaves the row as it was without a word.
QString RenameFailureText(const RenameResult& result, const QString& path);

}  // namespace klv
