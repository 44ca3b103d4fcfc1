// Prototypes: electronic files registered as templates for new documents, and the copy a new
// document starts as.
#pragma once

// A prototype is a master row of an electronic file whose Arguments is "Yes" (the same column
// marks a reminder's sticky note, so every query here names the kind). Types and values are
// bound, never joined into a query.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/common/SeenFile.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

struct Prototype {
    qint32 masterId = 0;
    QString name;
    QString description;
    QString filePath;  // as stored
};

// What a document made from a prototype takes over from the prototype's row.
struct PrototypeFields {
    QString keywords;
    QString description;
    QString filePath;  // as stored
};
// The row prototypeId's fields; nothing when the row is gone. Engine errors go to the caller.
std::optional<PrototypeFields> ReadPrototypeFields(const dao::DatabasePtr& db, qint32 prototypeId);

// True when some electronic file is a prototype. Engine errors go to the caller.
bool HasPrototypes(const dao::DatabasePtr& db);
// The document types (column Type) of the prototypes, each once; Null types are left out.
QStringList PrototypeTypes(const dao::DatabasePtr& db);
// The prototypes of one document type, ordered by name.
QList<Prototype> PrototypesOfType(const dao::DatabasePtr& db, const QString& type);

// Copies the prototype (found under its stored names; layers are undone on the way) to newPath
// as a plain file. The copy is made beside newPath and takes its place only when complete, so
// a failure leaves newPath as it was and nothing else behind. The key serves an encrypted
// prototype (asked when empty). Returns the reason of a failure, empty on success. The copy goes
// through the FileDoor: a disk that does not answer, or a wait the user cancelled, is a failure
// whose reason says so, and nothing is put in place later. made gets the file put in place.
QString CopyPrototype(const QString& prototypePath, const QString& newPath, QString& key,
                      SeenFile* made = nullptr);

// Deletes the new document a page made and did not register: exactly that file, never a
// layered variant found in its place, and not when it is marked read-only. Looked at again right
// before: a file changed since it was made (the user's work saved into it, another file in its
// place) stays, and so does one a row of the catalogue names by now. Never throws.
void DeleteMadeDocument(const SeenFile& made);

}  // namespace klv
