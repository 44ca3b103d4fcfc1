#pragma once

#include <QList>
#include <QString>

#include "platform/dao/FieldDef.h"
#include "platform/dao/IndexDef.h"

namespace dao {

// A table with its columns in creation order and its indexes.
struct TableDef {
    QString name;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;

    // Column by name without regard to case; nullptr when absent.
    const FieldDef* field(const QString& fieldName) const;
    const IndexDef* index(const QString& indexName) const;

    friend bool operator==(const TableDef&, const TableDef&) = default;
};

}  // namespace dao
