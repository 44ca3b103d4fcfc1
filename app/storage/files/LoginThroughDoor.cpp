#include "app/storage/files/LoginThroughDoor.h"

#include "app/database/DbHost.h"
#include "app/storage/files/FileDoor.h"

namespace klv {

namespace {

// The login window of the host, asked on the window's thread by a step that runs off it.
class LoginOnWindowThread : public LoginWindowHost {
public:
    LoginEntry ShowLoginWindow(const QString& caption) override {
        LoginEntry entry;
        AskOnWindowThread([&] { entry = dbHost().ShowLoginWindow(caption); });
        return entry;
    }
};

}  // namespace

LoginStepOutcome LoginThroughDoor(const QString& path, const QString& connect) {
    return ThroughDoor(path, [path, connect] {
        LoginOnWindowThread host;
        return RunLoginStep(path, host, connect);
    });
}

}  // namespace klv
