// Open and Save As with the file on a share that stops answering: the window is served while the
// call waits, the wait shows with Cancel, the call is given up at Cancel or at the stall limit with
// the one message, and a call given up changes nothing when the share answers again.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>

#include "EditorFixture.h"
#include "controls/texteditor/FileCall.h"
#include "platform/rtf/RtfPlainText.h"
#include "support/DiskCalls.h"

namespace edtest {
namespace {

using namespace std::chrono_literals;
using klv::MsgResult;

// The editor's calls timed by the window's turns alone: each turn taken while a call is held moves
// the clock a step. A call given up for its time was given up only after the window took that many
// turns with the call held: the window was served meanwhile, however busy the machine is.
class EditorTurnClock {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStep{100};

    explicit EditorTurnClock(std::function<bool()> held) : held_(std::move(held)) {
        previous_ = vetext::SetFileCallClock(&EditorTurnClock::now);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!held_()) return;
            ++turnsWhileHeld_;
            ticks_.fetch_add(std::chrono::duration_cast<Clock::duration>(kStep).count());
        });
        timer_.start(10);
    }
    ~EditorTurnClock() { vetext::SetFileCallClock(previous_); }
    EditorTurnClock(const EditorTurnClock&) = delete;
    EditorTurnClock& operator=(const EditorTurnClock&) = delete;

    static Clock::time_point now() { return Clock::time_point(Clock::duration(ticks_.load())); }
    int turnsWhileHeld() const { return turnsWhileHeld_; }
    static int turnsFor(std::chrono::milliseconds limit) { return int(limit / kStep); }

private:
    inline static std::atomic<Clock::rep> ticks_{0};
    std::function<bool()> held_;
    int turnsWhileHeld_ = 0;
    QTimer timer_;
    vetext::FileCallClock previous_ = nullptr;
};

class ScopedFileCallStall {
public:
    explicit ScopedFileCallStall(std::chrono::milliseconds stall)
        : previous_(vetext::SetFileCallStall(stall)) {}
    ~ScopedFileCallStall() { vetext::SetFileCallStall(previous_); }

private:
    std::chrono::milliseconds previous_;
};

// Waits until every call given up has returned; false after a few seconds.
bool CallsReturned() {
    for (int i = 0; i < 800; ++i) {
        if (vetext::FileCallsUnderWay() == 0) return true;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return false;
}

class FileWaitTest : public EditorTest {
protected:
    void run(const char* item) {
        QAction* a = ctrl().findChild<QMenu*>(QStringLiteral("mnuFile"))->findChild<QAction*>(item);
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }
    QString share() {
        QDir(dir_.path()).mkpath(QStringLiteral("share"));
        return path(QStringLiteral("share"));
    }
    QStringList shareFiles() { return QDir(share()).entryList(QDir::Files | QDir::Hidden); }

    // How the share stops answering, and what ends the wait.
    struct Case {
        const char* label;
        bool opensOnly;  // the looks answer, the opening of a file does not
        bool cancel;     // Cancel pressed; else the stall limit ends it
    };
    static constexpr Case kCases[] = {
        {"every call held, the limit ends it", false, false},
        {"the opening held, the limit ends it", true, false},
        {"every call held, Cancel ends it", false, true},
    };

    // Runs item with the share not answering as c says, the file dialog answering file: it ends
    // with the one message, the window served while the call was held and no call on the share's
    // files made on its thread. whileGivenUp checks what it left, before the share answers again
    // and the calls given up return.
    void runGivenUp(const Case& c, const char* item, const QString& file,
                    const std::function<void()>& whileGivenUp) {
        prompt_.clear();
        const auto limit = c.cancel ? 60s : 1500ms;
        const ScopedFileCallStall stall(limit);
        klvtest::DiskCalls disk(share());
        const EditorTurnClock clock([&] { return disk.holding() > 0; });
        c.opensOnly ? disk.stallOpens() : disk.stall();
        if (c.cancel) prompt_.cancelWaitWhen([&] { return disk.holding() > 0; });
        prompt_.answerFile(file).answer(MsgResult::OK);
        run(item);

        EXPECT_EQ(prompt_.messageTexts(), QStringList{file + QStringLiteral(": the disk did not answer")});
        EXPECT_TRUE(disk.onWindowThread().isEmpty()) << "the window called on the share's files";
        EXPECT_GE(disk.held(), 1);
        if (!c.cancel) {
            EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
        }
        whileGivenUp();
        disk.answer();
        ASSERT_TRUE(CallsReturned());
        QCoreApplication::processEvents();
    }
};

TEST_F(FileWaitTest, OpenOnAShareThatDoesNotAnswerIsGivenUpWithTheWindowServedAndTheTextKept) {
    const QString file = share() + QStringLiteral("/letter.rtf");
    WriteFile(file, "{\\rtf1 from the share}");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ctrl().setText(QStringLiteral("current"));
        runGivenUp(c, "mnuFile_Open", file, [&] {
            if (c.cancel) {
                EXPECT_EQ(prompt_.waits(), QStringList{QStringLiteral("Waiting for the disk: ") + file});
            }
        });
        ASSERT_FALSE(HasFatalFailure());
        // A read given up leaves the box as it was.
        EXPECT_EQ(ctrl().Text(), QStringLiteral("current"));
        EXPECT_EQ(ctrl().FileName(), QString());
    }
    // Once the share answers, the file opens as ever.
    prompt_.answerFile(file);
    run("mnuFile_Open");
    EXPECT_EQ(ctrl().Text(), QStringLiteral("from the share"));
    EXPECT_EQ(ctrl().FileName(), file);
}

TEST_F(FileWaitTest, SaveAsOnAShareThatDoesNotAnswerIsGivenUpAndLeavesNothingThere) {
    const QString mine = path(QStringLiteral("mine.rtf"));
    WriteFile(mine, "{\\rtf1 mine}");
    ctrl().setFileName(mine);
    const QString target = share() + QStringLiteral("/saved.rtf");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        runGivenUp(c, "mnuFile_SaveAs", target, [&] { EXPECT_EQ(ctrl().FileName(), mine); });
        ASSERT_FALSE(HasFatalFailure());
        // A save given up puts nothing in place and takes its temporary with it.
        EXPECT_EQ(shareFiles(), QStringList());
        EXPECT_EQ(ctrl().FileName(), mine);
    }
    prompt_.clear();
    prompt_.answerFile(target);
    run("mnuFile_SaveAs");
    EXPECT_EQ(shareFiles(), QStringList{QStringLiteral("saved.rtf")});
    EXPECT_EQ(rtf::RtfToPlainText(ReadFile(target)), QStringLiteral("mine"));
    EXPECT_EQ(ctrl().FileName(), target);
}

}  // namespace
}  // namespace edtest
