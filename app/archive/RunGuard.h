// What every run that copies documents keeps while it goes: whether Stop was asked, the first
// reason it must stop, the media it writes to, and the watch of its document reads.
#pragma once

// One object for the batch runs (BatchRun, the synchronization among them), so a mend to a stop, a
// medium check or a read's watch is made once.

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "app/archive/RunMedia.h"
#include "app/storage/files/WatchedRead.h"

namespace klv {

class RunGuard {
public:
    RunGuard() = default;
    explicit RunGuard(RunMedia media) : media_(std::move(media)) {}

    // Polled between items: the driver wants the run to pause. Also ends the wait for a document
    // that does not read.
    std::function<bool()> stopWanted;
    // How long a document's read may go without progress; unset: the program's limit
    // (DocumentReadStall) as it is when a read begins.
    std::optional<std::chrono::milliseconds> stall;

    bool stopAsked() const { return stopWanted && stopWanted(); }
    // The watch of the run's document reads: the stall limit, and Stop.
    ReadWatch readWatch() const;

    // Why the run stopped before its end (a medium full or gone); empty while it has not.
    const QString& stopped() const { return stopped_; }
    // The run must stop: the first reason is kept.
    void stop(const QString& why) {
        if (stopped_.isEmpty()) stopped_ = why;
    }
    // The media the run writes to, as noted when their folders were chosen.
    RunMedia& media() { return media_; }
    // Empty while folder is still on the medium noted for it; else why not, and the run stops.
    QString checkMedium(const QString& folder);
    // False, and the run stops, when folder is no longer on the medium noted for it.
    bool onMedium(const QString& folder) { return checkMedium(folder).isEmpty(); }
    // A run opened anew: no reason to stop, these media.
    void restart(RunMedia media) {
        stopped_.clear();
        media_ = std::move(media);
    }

private:
    RunMedia media_;
    QString stopped_;
};

}  // namespace klv
