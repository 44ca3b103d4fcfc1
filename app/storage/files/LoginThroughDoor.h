// The login step of a catalogue that lies where the window must not wait (a destination, the
// other side of a synchronization): opened, its login checked and closed through the door.
#pragma once

#include <QString>

#include "app/database/logins/LoginStep.h"

namespace klv {

// RunLoginStep(path, ..., connect) through the door (FileDoor.h): the file is opened, read and
// closed on a reading thread, and the host's login window and the wrong-login question are asked
// on the window's thread meanwhile. A call given up closes its connection on its own thread.
// Throws DiskDidNotAnswer or DoorCancelled as the door does.
LoginStepOutcome LoginThroughDoor(const QString& path, const QString& connect);

}  // namespace klv
