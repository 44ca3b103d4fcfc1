#pragma once

#include <QString>

#include "platform/dao/DataType.h"

namespace dao {

// One column of a table definition. size 0 on a text column means the default width
// (kDefaultTextSize); definitions read back from a file carry the effective width.
struct FieldDef {
    QString name;
    DataType type = DataType::Text;
    int size = 0;
    bool allowZeroLength = false;  // only text and memo columns refuse ""

    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

}  // namespace dao
