// A dialog's run driven headless through a document read that stalls: whether the window kept
// taking turns meanwhile, and when the run let go.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include "app/common/ui/LongOperationDialog.h"
#include "support/BlockedRead.h"

namespace archivetest {

struct StalledRun {
    qint64 ended = -1;  // ms from the press until the run left Running
    // Turns of a 10 ms timer while the read was held: none when the window's thread waits in it.
    int turnsWhileHeld = 0;
};

// Presses start, and start again (Stop) once the read is held when stop is asked, and runs the
// window's events until the run is no longer Running (20 s at most).
inline StalledRun RunThroughAStall(klv::LongOperationDialog& dialog, QPushButton* start,
                                   const klvtest::BlockedRead& stuck, bool stop) {
    StalledRun out;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (stuck.holding() == 0) return;
        ++out.turnsWhileHeld;
        if (stop && dialog.state() == klv::LongOperationState::Running) {
            stop = false;
            start->click();
        }
    });
    turns.start(10);
    QElapsedTimer clock;
    clock.start();
    start->click();
    while (clock.elapsed() < 20000 && dialog.state() == klv::LongOperationState::Running)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    out.ended = clock.elapsed();
    return out;
}

}  // namespace archivetest
