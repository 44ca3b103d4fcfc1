// What the registration roads share: the kinds of rows they write, the container a new row goes
// into, ObjectIDs taken inside the write transaction and the recordset new rows are added through.
#pragma once

#include <QString>
#include <optional>

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

QString ObjectTypeText(const char* type);

// The message for a container that is gone: "Folder: 'Home\Letters\' does not exist."
QString MissingContainerText(const QString& containerPath);

// A name typed for a cabinet or folder that cannot name a container: a blank one, or one with a
// "\", which would split a container path into two levels. The reason, or empty when it is fine.
QString ContainerNameProblem(const QString& name);

// Hands out the ObjectIDs of the rows one write transaction adds: the greatest plus 1, then on.
// Made inside the transaction, so no other writer can take the same numbers.
class ObjectIdAllocator {
public:
    // Throws DaoError when the greatest ObjectID cannot be read.
    explicit ObjectIdAllocator(const dao::DatabasePtr& db);
    qint32 take() { return next_++; }

private:
    qint32 next_;
};

// An updatable recordset of table Object that holds no row: rows are added through it without
// the table being read.
dao::RecordsetPtr NewObjectRows(const dao::DatabasePtr& db);

// A refusal that ends an Add with a message and writes nothing.
struct RegistrationRefusal {
    QString text;
};

}  // namespace klv
