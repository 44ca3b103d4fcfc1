// Copying a prototype for Create New Doc. from a share that stops answering.
#include <QDir>
#include <QElapsedTimer>

#include "RegistrationFixture.h"
#include "app/registration/Prototypes.h"
#include "support/BlockedRead.h"
#include "support/DiskCalls.h"
#include "support/WindowClock.h"

using namespace klv;

namespace {

class PrototypeCopy : public registrationtest::RegistrationFixture {};

// The window is served while the copy waits, the wait shows with Cancel, and Cancel ends it at
// once with the reason; once the share answers, the copy given up puts nothing in place and leaves
// nothing beside it. The window made no call on the share's files.
TEST_F(PrototypeCopy, ACopyFromAShareThatStopsAnsweringEndsAtCancelAndPlacesNothingLater) {
    const QString prototype = put("share/letter.doc", "Dear ...");
    const QString made = path("a/mine.doc");
    klvtest::DiskCalls disk(path("share"));
    disk.stall();
    prompt.cancelWait();
    const klvtest::WindowClock clock;
    QElapsedTimer elapsed;
    elapsed.start();
    QString key;
    EXPECT_EQ(CopyPrototype(prototype, made, key), prototype + ": the disk did not answer");
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_LT(clock.longestPause(), 400) << "the window was not served";
    EXPECT_TRUE(disk.onWindowThread().isEmpty());
    EXPECT_EQ(prompt.waits().size(), 1);
    disk.answer();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(QDir(path("a")).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Answering again, the copy is made.
    EXPECT_EQ(CopyPrototype(prototype, made, key), QString());
    EXPECT_EQ(readAll(made), "Dear ...");
}

}  // namespace
