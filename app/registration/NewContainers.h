// Adding cabinets and folders: the New dialog's two Add buttons, on plain values.
#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "platform/dao/DaoTypes.h"

namespace klv {

struct NewContainer {
    QString name;
    QString keywords;
    QString description;
    QString location;  // a folder's parent container path ("Home\Letters\"); empty for a cabinet
    QDate date;        // the creation date the dialog shows; stored as that day
};

struct ContainerAdded {
    enum Result {
        Added,
        NoDatabase,  // the open routine has said why
        Duplicate,   // a cabinet of that name, or anything of that name in the location
        Refused,     // the name or the location cannot be used; text says why
    };
    Result result = NoDatabase;
    qint32 id = 0;
    QString
        key;  // the new node's container path: a cabinet's name and "\", a folder's location, name and "\"
    QString text;  // the message for Duplicate and Refused
};

// Adds a cabinet; its ObjectID is taken inside the write transaction that adds it, and it is
// announced once written. A name that differs from a cabinet's only in letter case is a duplicate.
// Engine errors go to the caller; nothing is written then.
ContainerAdded AddCabinet(const NewContainer& cabinet);
// Adds a folder in its location, likewise. Any row of that name in the location (a folder,
// a document, a link, a memo) makes it a duplicate; a location that is gone is refused.
ContainerAdded AddFolder(const NewContainer& folder);

// The duplicate message: the name, two blanks and "already exists.".
QString AlreadyExistsText(const QString& name);

// The name of the cabinet the database lists last; nothing when it has no cabinet. Engine errors
// go to the caller.
std::optional<QString> LastCabinetName(const dao::DatabasePtr& db);

}  // namespace klv
