// Re-linking a moved document: an electronic-file entry whose file is gone is pointed at another
// file, keeping its ObjectID, places, description, keywords, annotations and associations.
#pragma once

// Every row of the item (the master and its references) takes the new file's name, stored
// path, dates and medium in one transaction: all of them or, on an error, none. A file that
// another item holds already is refused with the message registration gives for such files.
// A file chosen in its compressed or encrypted form is recorded as registration records it:
// under its plain name and plain path, which find it under its stored name. The medium's
// identity comes from its label file; a medium without one is asked for (askMedium) until a
// label is given or the user gives up, and only then gets its label file. The item's version
// flags follow its Migration rows, which stay: Status 1 with the bits of the kinds it has
// versions of, Migrated and Archived "No" or naming the latest version.

#include <QString>

#include "app/registration/clsRegister.h"
#include "app/storage/files/FileDetails.h"

class QObject;

namespace klv {

enum class RelinkOutcome {
    Relinked,
    AlreadyRegistered,  // told; nothing changed
    NoVolumeInfo,       // the user gave up asking for the medium's identity: nothing changed
    NoFile,             // the chosen path is no readable file: told, nothing changed
    Gone,               // the item's rows are gone: nothing changed
    NoDatabase,         // the database does not open: nothing changed
    ReadOnly,           // nothing changed
    Failed,             // an engine error, shown; nothing changed
};

struct RelinkResult {
    RelinkOutcome outcome = RelinkOutcome::Failed;
    FileDetails file;    // the chosen file as read; Name is its plain name
    QString storedPath;  // column FilePath
    QString volName;
    QString label;
    QList<qint32> rows;  // every row rewritten, the master first
};

// Points the item masterId of the current database at the file chosen (any of its stored
// forms). Never throws.
RelinkResult RelinkDocument(qint32 masterId, const QString& chosen, const MediumQuestion& askMedium,
                            QObject* owner = nullptr);

}  // namespace klv
