// The "Repair Database" window: the repair runs off the window's thread, the window is served
// and its bar follows the repair; Stop, Escape or a close end the repair and leave the file as it
// was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/database/DatabaseMaintenance.h"
#include "app/storage/files/WatchedRead.h"
#include "app/storage/runs/ui/RepairWindow.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

using namespace klv;

namespace {

QByteArray contentOf(const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits on the repair's thread until done() or a generous while: a window that was not served
// then shows in what the test finds, never as a hang.
void waitOnRepair(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The window's turns while a repair is under way, and what its bar showed then.
class WindowTurns {
public:
    WindowTurns() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* window = qobject_cast<RepairWindow*>(QApplication::activeModalWidget());
            if (!window || ReadsUnderWay() == 0) return;
            ++turns;
            const int value = window->findChild<QProgressBar*>(QStringLiteral("ProgressBar"))->value();
            if (value > 0 && value < 1000) barMidway = true;
            if (onTurn) onTurn(*window);
        });
        timer_.start(10);
    }
    std::atomic<int> turns{0};
    bool barMidway = false;
    std::function<void(RepairWindow&)> onTurn;

private:
    QTimer timer_;
};

class RepairWindowTest : public klvtest::DbFixture {
protected:
    QString damagedCatalogue() {
        const QString p = path(QStringLiteral("damaged.klv"));
        EXPECT_TRUE(QFile::copy(klvtest::dataDir() + QStringLiteral("/database/damaged.klv"), p));
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);
        return p;
    }
    // The window as the main window runs it, the repair's reading slowed as told at each page.
    static RepairRunner slowed(std::function<void(const dao::RepairWatch&)> atPage) {
        return [atPage](const QString& path, const RepairOfFile& repair, QObject* owner) {
            const RepairOfFile slow = [repair, atPage](const dao::RepairWatch& watch) {
                dao::RepairWatch w = watch;
                w.progressed = [watch, atPage](qint64 done, qint64 total) {
                    atPage(watch);
                    watch.progressed(done, total);
                };
                return repair(w);
            };
            return RepairInWindow(path, slow, owner);
        };
    }
    void waitForReads() {
        for (int i = 0; i < 2000 && ReadsUnderWay() > 0; ++i) QTest::qWait(5);
    }
};

}  // namespace

// The window takes its turns while the repair reads, its bar moving, and the repair's outcome is
// said once the window went.
TEST_F(RepairWindowTest, TheWindowIsServedAndItsBarMovesWhileTheRepairReads) {
    const QString p = damagedCatalogue();
    WindowTurns window;
    // Each page waits for a turn of the window, for the first hundred pages.
    int pages = 0;
    const auto atPage = [&](const dao::RepairWatch&) {
        if (++pages > 100) return;
        const int turn = window.turns.load();
        waitOnRepair([&] { return window.turns.load() > turn; });
    };
    prompt.answerFile(p).answer(MsgResult::OK);
    EXPECT_EQ(RepairDatabaseFile(nullptr, slowed(atPage)), MaintenanceResult::Done);
    EXPECT_GE(window.turns.load(), 100);
    EXPECT_TRUE(window.barMidway);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(
        prompt.messageTexts()[0].startsWith(p + QStringLiteral(" - Repair completed.\r\nThe catalogue was "
                                                               "damaged and has been rebuilt")))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_FALSE(QApplication::activeModalWidget());
}

// Stop, Escape and closing the window each end the repair under way: nothing is said, the file is
// as it was and nothing of the repair is left beside it.
TEST_F(RepairWindowTest, StopEscapeOrACloseEndTheRepairAndLeaveTheFileAsItWas) {
    struct Case {
        const char* what;
        std::function<void(RepairWindow&)> end;
    };
    for (const Case& c : {
             Case{"Stop",
                  [](RepairWindow& w) { w.findChild<QPushButton*>(QStringLiteral("cmdStop"))->click(); }},
             Case{"Escape", [](RepairWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
             Case{"a close", [](RepairWindow& w) { w.close(); }},
         }) {
        SCOPED_TRACE(c.what);
        const QString p = damagedCatalogue();
        const QByteArray damaged = contentOf(p);
        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        WindowTurns window;
        std::atomic<bool> underWay{false};
        bool ended = false;
        window.onTurn = [&](RepairWindow& w) {
            if (!underWay || ended) return;
            ended = true;
            c.end(w);
        };
        // Past its first pages, the repair waits until it is asked to stop.
        int pages = 0;
        const auto atPage = [&](const dao::RepairWatch& watch) {
            if (++pages != 20) return;
            underWay = true;
            waitOnRepair([&] { return watch.stop(); });
        };
        prompt.answerFile(p);
        EXPECT_EQ(RepairDatabaseFile(nullptr, slowed(atPage)), MaintenanceResult::Stopped);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(prompt.messageTexts().isEmpty()) << prompt.messageTexts().join('\n').toStdString();
        waitForReads();
        EXPECT_TRUE(contentOf(p) == damaged);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
        QFile::remove(p);
    }
}
