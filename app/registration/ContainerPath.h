// Folders that mirror a document's directories: what "Auto Create Folders" makes.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "app/registration/RegistrationRows.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// Used inside the write transaction of one registration pass: the rows it adds take their
// ObjectIDs from the pass's allocator, and each directory is looked up once.
class ContainerPathMaker {
public:
    ContainerPathMaker(dao::DatabasePtr db, ObjectIdAllocator& ids);

    // The container path of the folder that mirrors the document's directory: every directory
    // between the root of the document's drive and its name becomes, in order, a folder below
    // container (an existing folder of that name is used). container itself when the document
    // lies at its drive's root. Throws RegistrationRefusal for a directory whose name holds "\",
    // and DaoError from the engine.
    QString CreateContainerPath(const QString& container, const QString& documentPath);
    // The folders made, parents first.
    const QList<qint32>& created() const { return created_; }

private:
    QString level(const QString& parent, const QString& name);

    dao::DatabasePtr db_;
    ObjectIdAllocator& ids_;
    dao::RecordsetPtr rows_;
    QHash<QString, QString> byDirectory_;  // container + "\n" + directory -> container path
    QHash<QString, bool> levels_;          // folded container paths known to exist
    QList<qint32> created_;
};

}  // namespace klv
