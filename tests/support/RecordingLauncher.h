// A desktop that records what it is handed instead of opening it.
#pragma once

#include <QList>
#include <QUrl>

#include "app/storage/opening/ShellOpen.h"

namespace klvtest {

class RecordingLauncher : public klv::DesktopLauncher {
public:
    bool open(const QUrl& url) override {
        opened << url;
        return accept;
    }
    QList<QUrl> opened;
    bool accept = true;  // whether the desktop takes what it is handed
};

}  // namespace klvtest
