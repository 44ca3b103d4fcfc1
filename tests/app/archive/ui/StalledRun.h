// A dialog's run driven headless: to where it rests, or through a document read that stalls (the
// read held, the run driven past it, and what the read left once it returned).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/common/Temporaries.h"
#include "app/common/ui/LongOperationDialog.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "support/BlockedRead.h"
#include "support/StalledShare.h"

namespace archivetest {

// The open of a document held, where a stalled share would hold it.
class HeldRead {
public:
    enum class At {
        TheDocument,     // the file at path
        ItsPlainForm,    // a document kept with layers: its plain form, read in the private folder
        TheCopyReadBack  // the copy read back from its temporary, which stands meanwhile
    };
    HeldRead(const QString& path, At at)
        : held_(std::make_shared<QStringList>()),
          blocked_(
              [path, at, scratch = klv::fso::PrivateTempFolder() + "/", held = held_](const QString& p) {
                  if (at == At::TheDocument) return p == path;
                  const bool matches = at == At::ItsPlainForm
                                           ? p.startsWith(scratch)
                                           : klv::IsProgramFileName(QFileInfo(p).fileName());
                  if (!matches || !held->isEmpty()) return false;
                  *held << p;
                  return true;
              },
              true),
          at_(at) {}

    klvtest::BlockedRead& blocked() { return blocked_; }

    // Lets the read go and waits for it to return: then no temporary it made is left below
    // folder, nor the private folder of a plain form.
    void releaseAndExpectNothingLeftIn(const QString& folder) {
        blocked_.release();
        ASSERT_TRUE(klvtest::ReadsReturned());
        QStringList left;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            if (const QString f = it.next(); klv::IsProgramFileName(QFileInfo(f).fileName())) left << f;
        EXPECT_EQ(left, QStringList{});
        if (at_ == At::TheDocument) return;
        ASSERT_EQ(held_->size(), 1);
        if (at_ == At::ItsPlainForm) {
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(held_->first()).path())) << held_->first().toStdString();
        }
    }

private:
    std::shared_ptr<QStringList> held_;
    klvtest::BlockedRead blocked_;
    At at_;
};

// Runs the window's events until the run rests (20 s at most), with a few turns before and after
// for a run that starts or tells its end on a later turn. Reads and copies go on threads of their
// own, so a fixed number of turns can end before the run does on a busy machine.
inline void Settle(const klv::LongOperationDialog& dialog) {
    const auto turns = [] {
        for (int i = 0; i < 40; ++i) QCoreApplication::processEvents();
    };
    turns();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && dialog.state() == klv::LongOperationState::Running)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    turns();
}

// Presses start, and start again (Stop) once the read is held when stop is asked, and runs the
// window's events until the run is no longer Running (20 s at most). The window must have taken
// turns while the read was held, and the run let go of it long before the read would return.
// A run stopped after the item under way is resumed, so the rest of it is made. Whatever holds
// the read (a BlockedRead, a look's gate) tells how many calls it holds now.
template <typename Held>
void RunPastAStall(klv::LongOperationDialog& dialog, QPushButton* start, const Held& stuck, bool stop) {
    int turnsWhileHeld = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (stuck.holding() == 0) return;
        ++turnsWhileHeld;
        if (stop && dialog.state() == klv::LongOperationState::Running) {
            stop = false;
            start->click();
        }
    });
    turns.start(10);
    QElapsedTimer clock;
    clock.start();
    const auto runWhileRunning = [&] {
        while (clock.elapsed() < 20000 && dialog.state() == klv::LongOperationState::Running)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    start->click();
    runWhileRunning();
    EXPECT_GT(turnsWhileHeld, 0);
    EXPECT_LT(clock.elapsed(), 10000);
    if (dialog.state() == klv::LongOperationState::Paused) {
        start->click();
        runWhileRunning();
    }
    EXPECT_EQ(dialog.state(), klv::LongOperationState::Done);
}

// Presses start while the medium at folder stops answering: the window is served while Begin's
// look at the medium waits, the wait shows with Cancel, and Cancel ends the press at once with
// the one message naming what stalled (named), the run not begun, nothing written there and no call on the
// medium's files made on the window's thread. Then the medium answers again and the look returns. (The test
// program links klv_test_disk_calls.)
inline void BeginOnAMediumThatStopsAnswering(klv::LongOperationDialog& dialog, QPushButton* start,
                                             klv::ScriptedPrompt& prompt, const QString& folder,
                                             const QString& named) {
    const auto entries = [&] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const QStringList before = entries();
    prompt.clear();
    prompt.answer(klv::MsgResult::OK);
    klvtest::StalledShare share(folder, prompt);
    start->click();
    share.expectEndedAtOnceWithTheWindowServed();
    EXPECT_EQ(prompt.waits().size(), 1);
    EXPECT_EQ(prompt.messageTexts(), QStringList{named + ": the disk did not answer"});
    EXPECT_EQ(dialog.state(), klv::LongOperationState::NotStarted);
    EXPECT_GT(share.disk.held(), 0) << "the medium was looked at";
    share.disk.answer();
    EXPECT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(entries(), before);
}

}  // namespace archivetest
