// The small services of the shell: the single-instance guard, the log, the caption rule, the
// date comparison, the tips file and the folder browser's write check.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/common/GetFolder.h"
#include "app/database/settings/KlvSettings.h"
#include "app/shell/AppLog.h"
#include "app/shell/ColDateSort.h"
#include "app/shell/MainCaption.h"
#include "app/shell/TipsOfDay.h"
#include "app/shell/startup/SingleInstance.h"
#include "app/storage/files/FileDoor.h"
#include "platform/shell/SpecialFolders.h"
#include "support/BlockedRead.h"
#include "support/DbFixture.h"
#include "support/StalledShare.h"

using namespace klv;

namespace {

// Exercises the shell's small services with files and settings that belong to one test. SetUp
// points the lock folder and the App folder at paths of the fixture before the test body runs, and
// TearDown takes the lock folder back. The tips tests write a file and a stored tip number, then
// open the tips repeatedly, so the number saved by one opening decides what the next one shows.
// The browser tests queue the user's answers in `prompt` first, then make the call and look at the
// questions it recorded.
class ShellHelpers : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        ClsLimitSingleInstance::SetLockFolder(path("run"));
        SetSpecialFolder(SpecialFolder::App, path("app"));
        // QFile creates a missing file but not a missing folder, so the folder has to exist before
        // a test writes there.
        QDir().mkpath(path("app"));
    }
    void TearDown() override {
        // The lock folder is set through a static call and would outlast this test object, so it
        // is set back here.
        ClsLimitSingleInstance::SetLockFolder(QString());
        DbFixture::TearDown();
    }
    // Each call replaces the whole file, since WriteOnly truncates it. Without the Text flag the
    // "\r\n" pairs reach the disk as given on every platform. The file is flushed and closed when
    // `f` goes out of scope. A failed open ends this helper but not the test that called it.
    void writeTips(const QByteArray& text) {
        QFile f(TipsOfDay::TipsFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Opens the tips as the window does and reads the tip it shows, then closes them.
    QString openTips() {
        TipsOfDay tips;
        // The marker keeps a failed load apart from an empty tip, which comes back as "".
        if (!tips.LoadTips(TipsOfDay::TipsFilePath())) return QStringLiteral("<missing>");
        const QString shown = tips.currentTip();
        // Saving stores the number after the tip shown: with 0 stored this call returns the first
        // tip and leaves 1, so the next call returns the second.
        tips.save();
        return shown;
    }
};

TEST_F(ShellHelpers, OneInstanceHoldsTheGuardUntilItEnds) {
    // Held by pointer so that the guard can be ended in mid-test while `second` is still alive.
    auto first = std::make_unique<ClsLimitSingleInstance>();
    first->LimitSingleInstance("KLV");
    EXPECT_FALSE(first->IsAnotherInstanceRunning());
    ClsLimitSingleInstance second;
    second.LimitSingleInstance("KLV");
    EXPECT_TRUE(second.IsAnotherInstanceRunning());
    first.reset();
    // `second` still exists here, so this also shows that an instance which found the guard taken
    // does not hold it itself.
    ClsLimitSingleInstance third;
    third.LimitSingleInstance("KLV");
    EXPECT_FALSE(third.IsAnotherInstanceRunning());
}

TEST_F(ShellHelpers, TheLogHoldsOnlyThisRunsLines) {
    EXPECT_EQ(LogFilePath(), AppFolder() + "klv.log");
    ASSERT_TRUE(WriteLog("3044:Not a valid path."));
    ASSERT_TRUE(WriteLog("second"));
    EXPECT_EQ(readAll(LogFilePath()), QByteArray("3044:Not a valid path.\nsecond\n"));
    DeleteLog();
    EXPECT_FALSE(QFile::exists(LogFilePath()));
    DeleteLog();  // nothing to delete is no error
}

TEST_F(ShellHelpers, CaptionAndTrayTip) {
    EXPECT_EQ(MainCaptionText("/x/MyCab.KLV", false), "MyCab - Ledgerly");
    EXPECT_EQ(MainCaptionText("/x/MyCab.KLV", true), "MyCab (Read Only) - Ledgerly");
    // Just the last extension is cut, in either letter case: "a.b.klv" gives "a.b", not "a".
    EXPECT_EQ(MainCaptionText("/x/a.b.klv", false), "a.b - Ledgerly");
    // Without a file the caption becomes another text altogether, while the tray tip keeps its
    // prefix and leaves the name blank.
    EXPECT_EQ(MainCaptionText(QString(), false), "Velmora KLV");
    EXPECT_EQ(TrayTipText("/x/MyCab.KLV"), "Velmora KLV: MyCab");
    EXPECT_EQ(TrayTipText(QString()), "Velmora KLV: ");
}

TEST_F(ShellHelpers, DatesCompareByValueEitherWay) {
    const QDateTime morning(QDate(2024, 3, 1), QTime(9, 0));
    const QDateTime evening(QDate(2024, 3, 1), QTime(21, 0));
    const QDateTime none;
    struct Case {
        QDateTime a, b;
        int order, sign;
    };
    // Order 0 sorts upwards and a missing date comes before a real one. The other orders tried, 1
    // and 7, turn the sign round, for missing dates too: none against morning is -1 in order 0 and
    // 1 in order 1.
    const Case cases[] = {
        {morning, evening, 0, -1}, {evening, morning, 0, 1},  {morning, morning, 0, 0},
        {none, morning, 0, -1},    {none, none, 0, 0},        {morning, evening, 1, 1},
        {none, morning, 1, 1},     {evening, morning, 7, -1},
    };
    for (const Case& c : cases) {
        const int r = CompareListDates(c.a, c.b, c.order);
        // Brings the result down to -1, 0 or 1, because its sign is what counts and not its size:
        // -5 gives 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign)
            << c.a.toString().toStdString() << " / " << c.b.toString().toStdString();
    }
}

TEST_F(ShellHelpers, TipsGoOnInFileOrderAcrossRuns) {
    writeTips("one\r\ntwo\r\n\r\nfour\r\nfive\r\n");
    WriteSetting(settings::CurrentTip, "0");
    EXPECT_EQ(openTips(), "one");
    EXPECT_EQ(openTips(), "two");
    EXPECT_EQ(openTips(), "") << "an empty line is an empty tip";
    // Three openings have moved the stored number from 0 to 3, so this one starts at the fourth
    // line.
    TipsOfDay tips;
    ASSERT_TRUE(tips.LoadTips(TipsOfDay::TipsFilePath()));
    EXPECT_EQ(tips.currentTip(), "four");
    tips.ShowNextTip();
    EXPECT_EQ(tips.currentTip(), "five");
    // Stepping past number 4 wraps to 0. That "one" follows "five" also shows that the line break
    // ending the file adds no empty sixth tip.
    tips.ShowNextTip();
    EXPECT_EQ(tips.currentTip(), "one");
    tips.save();
    EXPECT_EQ(ReadCurrentTip(), 1);

    // A file that shrank since: the first tip.
    WriteSetting(settings::CurrentTip, "9");
    EXPECT_EQ(openTips(), "one");
}

TEST_F(ShellHelpers, MissingAndEmptyTipsFiles) {
    WriteSetting(settings::CurrentTip, "2");
    TipsOfDay missing;
    EXPECT_FALSE(missing.LoadTips(TipsOfDay::TipsFilePath()));
    // The stored number is taken over even though the load fails.
    EXPECT_EQ(missing.currentNumber(), 2);
    missing.ShowNextTip();
    // With no tips loaded, stepping on gives 1 and not 3.
    EXPECT_EQ(missing.currentNumber(), 1);
    EXPECT_TRUE(
        TipsOfDay::MissingFileText().startsWith("That the TIPOFDAY.TXT file was not found? \r\n\r\n"));

    writeTips("");
    TipsOfDay empty;
    // An empty file loads, unlike a missing one, so callers need hasTips() to learn that there is
    // nothing to show.
    EXPECT_TRUE(empty.LoadTips(TipsOfDay::TipsFilePath()));
    EXPECT_FALSE(empty.hasTips());
    empty.save();
    // The setting was put at 2 above; saving without tips leaves 1.
    EXPECT_EQ(ReadCurrentTip(), 1);
}

TEST_F(ShellHelpers, BrowsingForAWritableFolder) {
    const QString writable = path("out");
    QDir().mkpath(writable);
    const QString missing = path("no/such/folder");

    // Answers are queued before the call because it does not return until its questions are
    // answered, and they are used up in order.
    prompt.answerFolder(writable);
    EXPECT_EQ(BrowseForFolder("Pick", true, false, nullptr, QString()), writable);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().folder.startFolder, DocumentsFolder());

    // A folder that cannot be written: asked again on OK, nothing on Cancel.
    prompt.clear();
    // Two rounds of folder and message make four questions: numbers 0 and 2 ask for the folder, 1
    // and 3 are the messages.
    prompt.answerFolder(missing).answer(MsgResult::OK).answerFolder(missing).answer(MsgResult::Cancel);
    EXPECT_EQ(BrowseForFolder("Pick", true, false, nullptr, writable), QString());
    expectMessages({"No write permission to: " + missing + "\r\nSelect another directory?",
                    "No write permission to: " + missing + "\r\nSelect another directory?"});
    ASSERT_EQ(prompt.questions().size(), 4);
    EXPECT_EQ(prompt.question(0).folder.startFolder, writable);
    EXPECT_EQ(prompt.question(2).folder.startFolder, writable) << "the same start folder again";

    // Without the check anything chosen is taken; a start folder that is gone is dropped.
    prompt.clear();
    prompt.answerFolder(missing);
    EXPECT_EQ(BrowseForFolder("Pick", false, false, nullptr, path("gone")), missing);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).folder.startFolder, QString());

    prompt.clear();
    // Cancelling the folder question itself ends in the same empty result as cancelling the
    // message.
    prompt.cancel();
    EXPECT_EQ(BrowseForFolder("Pick", true, false, nullptr, writable), QString());
}

// A window's browser looks at its start folder and at the folder chosen through the door: on a
// share that stops answering the window's thread makes no call there, each look is given up with
// the one message, and the folder counts as neither there nor writable.
TEST_F(ShellHelpers, BrowsingLooksAtAShareThatStopsAnsweringThroughTheDoor) {
    const QString share = path("share");
    QDir().mkpath(share);
    klvtest::StalledShare stalled(share, prompt);
    // In order: OK to the message about the start folder, the folder chosen, OK to the message
    // about that folder, and Cancel when asked for another. The folder question is therefore
    // number 1.
    prompt.answer(MsgResult::OK).answerFolder(share).answer(MsgResult::OK).answer(MsgResult::Cancel);
    EXPECT_EQ(BrowseForFolder("Pick", true, false, nullptr, share, &LookThroughDoor), QString());
    stalled.expectEndedAtOnceWithTheWindowServed();
    // Proves that a call really hung on the disk, so the messages come from looks that were given
    // up.
    EXPECT_GT(stalled.disk.held(), 0);
    expectMessages({share + ": the disk did not answer", share + ": the disk did not answer",
                    "No write permission to: " + share + "\r\nSelect another directory?"});
    ASSERT_EQ(prompt.questions().size(), 4);
    EXPECT_EQ(prompt.question(1).folder.startFolder, QString()) << "a start folder not answering is dropped";
    // Lets the held calls go and checks that they came back while the share's folder and `stalled`
    // still exist.
    stalled.disk.answer();
    EXPECT_TRUE(klvtest::ReadsReturned());
}

}  // namespace
