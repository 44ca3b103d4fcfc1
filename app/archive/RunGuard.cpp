/*
 * Builds the watch for document reads and turns a failed medium check into the run's reason to
 * stop.
 */
#include "app/archive/RunGuard.h"

namespace klv {

ReadWatch RunGuard::readWatch() const {
    ReadWatch watch;
    if (stall) watch.stall = *stall;
    // Holds the guard by address: it must outlive the watch.
    watch.stop = [this] { return stopAsked(); };
    return watch;
}

QString RunGuard::checkMedium(const QString& folder) {
    const QString why = media_.checkOrNote(folder);
    if (!why.isEmpty()) stop(why);
    return why;
}

}  // namespace klv
