// The error a component library's engine throws: a numbered error with the component as its source.
#pragma once

// Header-only, as NumberedError is: the component libraries link no part of the program.

#include <QString>

#include <string>

#include "platform/error/NumberedError.h"

namespace klv {

// Each component names its own type by its source, so a catch of one component's errors
// takes no other's. The engines speak std::string (UTF-8), the callers QString.
template <const char* Source>
class ComponentError : public NumberedError {
public:
    ComponentError(int number, const std::string& message)
        : NumberedError(number, QString::fromStdString(message), QString::fromLatin1(Source)) {}
};

}  // namespace klv
