// Finding the files of a watched folder that the catalogue does not know yet (New) or whose
// file changed since it was registered (Modified).
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "app/scan/WorkPace.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

enum class ScanMode { NewFiles, Modified };

// One file to list: its full path as on disk (a compressed or encrypted document under its
// layered name), the ObjectID of its row (0 for a new file), and its local date when the scan read
// it (invalid: not read yet). A scan can find tens of thousands: the name is not kept apart.
struct ScanCandidate {
    QString Path;
    qint32 ObjectID = 0;
    QDate Modified;
    // The last part of the path.
    QString Name() const { return Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1); }
    bool operator==(const ScanCandidate&) const = default;
};

struct ScanRequest {
    QString folder;
    ScanMode mode = ScanMode::NewFiles;
    bool subFolders = false;  // New mode only; Modified always takes the whole tree
};

// Every FilePath of table Object, read once, compared as the database compares text (without
// regard to letter case), so a scan asks no query per file. Held by folder (the text up to and
// with the last "/"), so a walk looks a folder up once and then only its files' names.
class KnownFilePaths {
public:
    using Names = QSet<QString>;

    static KnownFilePaths read(const dao::DatabasePtr& db);
    void insert(const QString& filePath);
    bool contains(const QString& filePath) const;
    // The case-folded names known in the folder whose text, up to and with its last "/", is
    // folderText ("" for names without a folder); null when none is known there.
    const Names* namesIn(const QString& folderText) const;
    qsizetype size() const { return size_; }

private:
    QHash<QString, Names> byFolder_;
    qsizetype size_ = 0;
};

// The stored form of a file in a folder whose stored form is known: the same text MakeStoredPath
// gives for the file's own path, without asking the volume table per file.
QString StoredPathInFolder(const QString& storedFolder, const QString& name);

// Collects the candidates of one scan of the catalogue at dbPath into out, in the order found.
// New: the files of the folder (its sub-folders' first, when asked) whose stored path without
// layer suffixes, and whose path as found, no row holds; hidden entries, linked folders and the
// program's own files (a medium's label file) are passed over. Modified: the electronic-file rows filed under
// the folder (on a path boundary) whose stored file exists and whose time differs from the recorded one
// (FileTimes). The disk is walked through the FileDoor, the pace asked on the window's thread meanwhile.
// Returns false when the pace stopped it, out then holding what was found; errors go to the caller, a
// disk that did not answer as DiskDidNotAnswer, and out keeps what it held.
bool CollectCandidateFiles(const dao::DatabasePtr& db, const QString& dbPath, const ScanRequest& request,
                           QList<ScanCandidate>& out, const WorkPace& pace = {});

}  // namespace klv
