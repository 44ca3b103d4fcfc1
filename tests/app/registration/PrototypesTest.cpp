// Copying a prototype for Create New Doc. from a share that stops answering.
#include <QDir>
#include <QElapsedTimer>

#include "RegistrationFixture.h"
#include "app/registration/Prototypes.h"
#include "support/BlockedRead.h"
#include "support/StalledShare.h"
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
    klvtest::StalledShare share(path("share"), prompt);
    QString key;
    EXPECT_EQ(CopyPrototype(prototype, made, key), prototype + ": the disk did not answer");
    share.expectEndedAtOnceWithTheWindowServed();
    EXPECT_EQ(prompt.waits().size(), 1);
    share.disk.answer();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(QDir(path("a")).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Answering again, the copy is made.
    EXPECT_EQ(CopyPrototype(prototype, made, key), QString());
    EXPECT_EQ(readAll(made), "Dear ...");
}

}  // namespace
