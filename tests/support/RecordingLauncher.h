// A desktop that records what the program asked it to open, installed for the test's lifetime.
#pragma once

#include <QList>
#include <QUrl>

#include "app/storage/opening/ShellOpen.h"

namespace klvtest {

class RecordingLauncher : public klv::DesktopLauncher {
public:
    RecordingLauncher() : previous_(klv::installDesktopLauncher(this)) {}
    ~RecordingLauncher() override { klv::installDesktopLauncher(previous_); }
    RecordingLauncher(const RecordingLauncher&) = delete;
    RecordingLauncher& operator=(const RecordingLauncher&) = delete;

    bool open(const QUrl& url) override {
        opened << url;
        return accept;
    }

    QList<QUrl> opened;
    // What the desktop answers: false as if no application took the address.
    bool accept = true;

private:
    klv::DesktopLauncher* previous_;
};

}  // namespace klvtest
