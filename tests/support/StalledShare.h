// A share that stops answering while a command of the window waits on it: from the moment it is
// made the folder is stalled, the window's turns while the share holds a call are counted, and the
// command is timed from the first of them. Only in a test program linked with klv_test_disk_calls.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "platform/fso/Fso.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "support/DiskCalls.h"
#include "support/WindowTurns.h"

namespace klvtest {

class StalledShare {
public:
    // The command is ended by the window's own Cancel.
    explicit StalledShare(const QString& folder) : disk(folder) { disk.stall(); }
    // The command's wait is cancelled as soon as it shows with a call held on the share; a wait
    // shown for a call elsewhere that was merely slow on a loaded machine is not.
    StalledShare(const QString& folder, klv::ScriptedPrompt& prompt) : StalledShare(folder) {
        cancelWhenHeld(prompt);
    }

    // The share answers until the test stops it (stall() or stallOpens(), at the moment of the
    // command it is after); the wait is cancelled as soon as it shows with a call held there.
    struct AnswersForNow {};
    StalledShare(const QString& folder, klv::ScriptedPrompt& prompt, AnswersForNow) : disk(folder) {
        cancelWhenHeld(prompt);
    }
    ~StalledShare() { *alive_ = false; }
    StalledShare(const StalledShare&) = delete;
    StalledShare& operator=(const StalledShare&) = delete;

    // The share stops answering now, at the moment of the command it is after; the command's time
    // counts from its first call held, not from the work on this machine before it.
    void stall() {
        disk.stall();
        turns_.restart();
    }
    void stallOpens() {
        disk.stallOpens();
        turns_.restart();
    }

    // Runs command, which the share's silence must end with the one message; that message's text.
    template <typename F>
    static QString messageOf(F&& command) {
        try {
            command();
        } catch (const klv::DiskDidNotAnswer& e) {
            return e.description();
        }
        ADD_FAILURE() << "the command did not end at Cancel";
        return QString();
    }

    // After the command: it ended at once, the window took its turns while the share held the
    // command's call, and the window's thread made no call on the share's files.
    void expectEndedAtOnceWithTheWindowServed() const {
        EXPECT_LT(turns_.sinceFirstHeld(), 2000) << "the command did not end at once";
        EXPECT_GE(turns_.whileHeld(), WindowTurns::kServed) << "the window was not served";
        EXPECT_TRUE(disk.onWindowThread().isEmpty()) << "the window called on the share's files";
    }

    DiskCalls disk;

private:
    void cancelWhenHeld(klv::ScriptedPrompt& prompt) {
        prompt.cancelWaitWhen([this, alive = alive_] { return *alive && disk.holding() > 0; });
    }

    // A cancel left pending past the share's life asks nothing of it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    WindowTurns turns_{[this] { return disk.holding() > 0; }};
};

}  // namespace klvtest
