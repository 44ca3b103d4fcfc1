#pragma once

#include <QString>
#include <QStringList>

namespace dao {

// An index of a table definition; names are per table.
struct IndexDef {
    QString name;
    QStringList fields;
    bool primary = false;
    bool unique = false;  // a primary index is unique too

    friend bool operator==(const IndexDef&, const IndexDef&) = default;
};

}  // namespace dao
