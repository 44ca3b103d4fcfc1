// Where the files of archived and migrated versions lie, and making the folders a copy goes into.
#pragma once

// A version row (table Migration) keeps its folder in stored form and, for a migrated copy, the
// generated name; an archived copy keeps the document's own file name. Every reader of a
// version's file (archive, restore, the Properties dialog) finds it through VersionCopyPath.

#include <QString>
#include <QStringList>
#include <functional>

namespace klv {

// The path of a version's copy (VersionCopyStoredPath), placed for this computer; a copy on the
// catalogue's own medium is placed below its folder as ResolveFolderPath finds it.
QString VersionCopyPath(const QString& dbPath, const QString& destination, const QString& uniqueName,
                        const QString& source);

// The folder a stored folder path names on this computer, also while nothing lies in it. A
// relative path (a folder on the database's removable medium) is taken below the database's
// folder when such a folder exists there, else below the medium's root, where MakeStoredPath
// places it. Empty for a relative path that climbs out ("..") or without a database path.
QString ResolveFolderPath(const QString& dbPath, const QString& stored);

// Makes every missing folder of path (a folder), asking "Drive is not ready." (Retry, Cancel)
// while its volume is not ready; beforeAsking runs before each such question. Returns the
// folder, cleaned and ending in "/", once it exists; empty when the user cancelled. Errors of
// the folder creation are raised as FsoError. Each folder made is flushed into its parent, so a
// document placed in it, once flushed and named by a row, keeps the folders that lead to it
// after a power cut.
QString CreateDirectoryPath(const QString& path, const std::function<void()>& beforeAsking = {});

// That question on its own, for a caller that makes the folders on another thread: beforeAsking,
// then "Drive is not ready." (Retry, Cancel); true for Retry, the volumes looked at again.
bool AskDriveNotReady(const std::function<void()>& beforeAsking = {});

// The folders of path (a cleaned absolute folder path) that do not exist yet, outermost first.
QStringList MissingFolders(const QString& path);

// The folders an item makes for its document, removed again while still empty unless the item
// keeps them: a document refused, given up or failed leaves no folder behind.
class MadeFolders {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders() { removeEmpty(); }
    // CreateDirectoryPath, noting the folders it makes; false when the user cancelled.
    bool make(const QString& folder, const std::function<void()>& beforeAsking = {});
    // The item keeps them.
    void keep() { made_.clear(); }
    bool isEmpty() const { return made_.isEmpty(); }
    // Removes those still empty, innermost first, and forgets them all.
    void removeEmpty();

private:
    QStringList made_;  // outermost first
};

}  // namespace klv
