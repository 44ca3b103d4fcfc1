// The "File Details" and "Internet Resource" pages of the Properties dialog as logic: what they
// show for an electronic file and for an internet link, read from the item's record and the
// file system. Nothing here writes to the database.
#pragma once

// A document counts as present under any of its stored names (plain, compressed, encrypted),
// and its size is a 64-bit count. When it is not there the size and date fields are empty, so
// nothing of the item shown before stays on screen. A medium that is not there is asked for,
// whatever its kind, unless the user cancelled the prompt for that medium before while the
// dialog is open; a medium mounted at another mount point is found by its identity.

#include <QString>
#include <QStringList>

#include "app/database/ObjectRecord.h"

namespace klv {

// The media ("VolName:Label") whose prompt the user cancelled while the dialog is open; keys
// compare without regard to letter case.
class PromptedMedia {
public:
    bool contains(const QString& key) const;
    void add(const QString& key);
    void clear() { keys_.clear(); }

private:
    QStringList keys_;
};

struct FileDetailsView {
    QString EFilesObjName;  // also the page's caption
    QString FilePath;       // the stored path resolved for this computer
    QString VolName;
    QString Label;
    QString StoreType;
    QString Type;
    // Empty when the document is not there.
    QString FileSize;
    QString FileModified;
    QString FileCreation;
    QString FileLastAccessed;
    bool present = false;  // the document was found, under any of its stored names
    // The document is gone although its medium is there, and no archived or migrated version
    // can restore it: the user may re-link the entry ("Select a File").
    bool Browse = false;
};

// What the page shows for the electronic file row (a master row of the current database).
// Asks for a medium that is not there ("<path>: is inaccessible, load media with
// VolName:Label - <VolName>:<Label>", Retry and Cancel) until it is there or the user cancels,
// which puts it into prompted. The file and its medium are reached through the FileDoor: a disk
// that does not answer is said in its one message and the page shows the document as not
// reached. Never throws: a step that fails leaves its field empty.
FileDetailsView ShowFileDetails(const ObjectRecord& row, PromptedMedia& prompted);

// The address an internet link shows: its FilePath, or its name when that is empty.
QString ShowInternetLink(const ObjectRecord& row);

}  // namespace klv
