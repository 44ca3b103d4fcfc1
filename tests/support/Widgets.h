// Finding a window's controls by object name, as a user finds them by their label.
#pragma once

#include <gtest/gtest.h>

#include <QLatin1String>
#include <QWidget>

namespace klvtest {

// The child of the given type and object name; a test failure (and nullptr) when there is none.
template <typename T>
T* Child(const QWidget& window, const char* name) {
    T* child = window.findChild<T*>(QLatin1String(name));
    if (!child) ADD_FAILURE() << "no control named " << name;
    return child;
}

}  // namespace klvtest
