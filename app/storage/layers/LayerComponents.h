// Creating the two outside components that add and remove the layers of stored files.
#pragma once

// Both are created by ProgID through platform/com for each operation and released right
// after it. While one works on a long file it calls the host's pump every few milliseconds,
// which lets windows repaint but takes no user input, so no second command can start; on a
// reading thread (WatchedRead.h, the window's FileDoor) the pump tells the read's watch that the
// work still moves, and fails the operation at its next chunk once the work was asked to end or
// was given up (the component removes what it had begun).
// Tests install a factory of their own to stand in a component that fails or lies.

#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <utility>

#include "platform/com/ComObject.h"

namespace klv {

inline const QString kZlibToolProgId = QStringLiteral("ZlibTool.zlibtoolctrl.1");
inline const QString kVeDesProgId = QStringLiteral("VEDES.VeDesCtrl.1");

using ComponentFactory = std::function<com::ComObject(const QString& progId)>;

// A new instance of the component with the pump installed. Throws ComError 429 when it
// cannot be created.
com::ComObject CreateLayerComponent(const QString& progId);

// One file operation of a component: a new instance gets the properties in the order given,
// `member` is called, and the instance is released at once. Returns what the member
// returned; errors of the component go to the caller.
qint64 RunLayerComponent(const QString& progId,
                         std::initializer_list<std::pair<const char*, QVariant>> properties,
                         const char* member);

// Replaces the factory for the lifetime of the guard.
class ScopedComponentFactory {
public:
    explicit ScopedComponentFactory(ComponentFactory factory);
    ~ScopedComponentFactory();
    Q_DISABLE_COPY(ScopedComponentFactory)

private:
    ComponentFactory previous_;
};

}  // namespace klv
