// Finding the files of a watched folder that the catalogue does not know yet (New) or whose
// file changed since it was registered (Modified).
#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include "app/scan/WorkPace.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

enum class ScanMode { NewFiles, Modified };

// One file to list: its name and full path as on disk (a compressed or encrypted document
// under its layered name), and the ObjectID of its row (0 for a new file).
struct ScanCandidate {
    QString Name;
    QString Path;
    qint32 ObjectID = 0;
    QDate Modified;  // the file's local date when the scan read it; invalid: not read yet
    bool operator==(const ScanCandidate&) const = default;
};

struct ScanRequest {
    QString folder;
    ScanMode mode = ScanMode::NewFiles;
    bool subFolders = false;  // New mode only; Modified always takes the whole tree
};

// Every FilePath of table Object, read once, compared as the database compares text (without
// regard to letter case), so a scan asks no query per file.
class KnownFilePaths {
public:
    static KnownFilePaths read(const dao::DatabasePtr& db);
    void insert(const QString& filePath) { folded_.insert(filePath.toCaseFolded()); }
    bool contains(const QString& filePath) const { return folded_.contains(filePath.toCaseFolded()); }
    qsizetype size() const { return folded_.size(); }

private:
    QSet<QString> folded_;
};

// The stored form of a file in a folder whose stored form is known: the same text MakeStoredPath
// gives for the file's own path, without asking the volume table per file.
QString StoredPathInFolder(const QString& storedFolder, const QString& name);

// Collects the candidates of one scan of the catalogue at dbPath into out, in the order found.
// New: the files of the folder (its sub-folders' first, when asked) whose stored path without
// layer suffixes, and whose path as found, no row holds; hidden entries and linked folders are
// passed over. Modified: the electronic-file rows filed under the folder (on a path boundary)
// whose stored file exists and whose time differs from the recorded one (FileTimes). Returns
// false when the pace stopped it; errors go to the caller, out keeps what was found.
bool CollectCandidateFiles(const dao::DatabasePtr& db, const QString& dbPath, const ScanRequest& request,
                           QList<ScanCandidate>& out, const WorkPace& pace = {});

}  // namespace klv
