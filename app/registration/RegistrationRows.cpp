/*
 * Holds the small pieces that code adding catalogue rows shares: message texts, a check on
 * container names, the numbering of new rows and an empty recordset to add them through.
 */
#include "app/registration/RegistrationRows.h"

#include "app/database/QueryStrings.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"

namespace klv {

QString ObjectTypeText(const char* type) { return QString::fromLatin1(type); }

QString MissingContainerText(const QString& containerPath) {
    return QStringLiteral("Folder: '") + containerPath + QStringLiteral("' does not exist.");
}

QString ContainerNameProblem(const QString& name) {
    if (name.trimmed().isEmpty()) return QStringLiteral("A name is needed.");
    if (name.contains(QLatin1Char('\\'))) return QStringLiteral("A name cannot contain \"\\\": ") + name;
    return QString();
}

// If the greatest ObjectID is 41, next_ starts at 42 and take() returns 42, then 43. A start of 0
// or less counts as a failed read and throws before any number is handed out.
ObjectIdAllocator::ObjectIdAllocator(const dao::DatabasePtr& db) : next_(GetNextObjectID(db)) {
    if (next_ <= 0) {
        throw dao::DaoError(dao::jet::ReservedError, QStringLiteral("The next ObjectID could not be read."),
                            QStringLiteral("Register"));
    }
}

dao::RecordsetPtr NewObjectRows(const dao::DatabasePtr& db) {
    // No row is numbered below 1: the recordset starts empty but stays updatable.
    return QueryObjectByID(db, -1);
}

}  // namespace klv
