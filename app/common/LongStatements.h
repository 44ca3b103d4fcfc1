// The statements of a long run that give way: one that runs long lets the window repaint and
// take presses, and ends once the run is asked to stop.
#pragma once

// A run that writes from the window's thread cannot see Stop while the engine works through a
// statement (a heavy trigger in a catalogue from elsewhere can keep one running for ever). While
// this lives, a statement on a watched connection that has kept the engine busy for a moment
// pumps the window now and then, and fails with 3059 once stop() answers true; its transaction
// may go with it, which the run checks as after any failed statement. Short statements are never
// stopped, so Stop still takes effect after the item under way. A statement run on another thread
// than the window's (under a run's watch) is left to that watch.

#include <QList>
#include <functional>
#include <memory>

#include "platform/dao/DaoTypes.h"

namespace klv {

class LongStatements {
public:
    explicit LongStatements(std::function<bool()> stop);
    ~LongStatements();
    LongStatements(const LongStatements&) = delete;
    LongStatements& operator=(const LongStatements&) = delete;

    void watch(const dao::DatabasePtr& db);
    // Stops watching db without a call on it: its connection is in a call on another thread.
    void forget(const dao::DatabasePtr& db) { watched_.removeAll(db); }
    // Lets every watched connection go (it runs as before).
    void release();

private:
    struct State;
    std::shared_ptr<State> state_;
    QList<dao::DatabasePtr> watched_;
};

}  // namespace klv
