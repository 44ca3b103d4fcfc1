#pragma once

#include <QString>

namespace dao {

// Column types with the engine's type codes.
enum class DataType : int {
    Boolean = 1,
    Byte = 2,
    Integer = 3,
    Long = 4,
    Date = 8,
    Text = 10,
    Memo = 12,
};

// Width of a text column created without a size.
inline constexpr int kDefaultTextSize = 255;

// Whether a text fits a text column of that width: the engine counts characters, not UTF-16
// units (3163 otherwise).
inline bool FitsTextColumn(const QString& text, int size = kDefaultTextSize) {
    return text.size() <= size || text.toUcs4().size() <= size;
}

}  // namespace dao
