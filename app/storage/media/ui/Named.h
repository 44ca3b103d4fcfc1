// Naming a window's control as the window names it, so tests find it by its object name.
#pragma once

#include <QLatin1String>

namespace klv {

template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace klv
