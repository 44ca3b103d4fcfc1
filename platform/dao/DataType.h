#pragma once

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

}  // namespace dao
