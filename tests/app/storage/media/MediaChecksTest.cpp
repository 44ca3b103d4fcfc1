// Media checks and mount prompts over fake media: ready, not ready, wrong label, a medium that
// turns up at another mount point, shares that cannot be reached.
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/StoredPaths.h"
#include "tests/app/storage/MediaTestSupport.h"

using namespace klv;
using mediatest::MediaTest;

namespace {

// Runs the media checks against mounts that exist only as fakes, without a real drive or share.
// SetUp lays out the same set of media before each test; a test then queues the answers the prompt
// will give, makes the call, and compares the result, the message texts and, where a path is
// passed in a variable, what became of that path. A callback run while a question is open stands
// for the user inserting a medium. Tests that loop over a table clear the prompt for each case, so
// answers and questions do not carry over.
const QString kCrLf = "\r\n";

class MediaChecks : public MediaTest {
protected:
    // Overriding SetUp replaces the base version, so it is called explicitly, and first, before
    // media are added.
    void SetUp() override {
        MediaTest::SetUp();
        mount("usb", DriveType::Removable, "STICK");
        // The label file agrees with the medium's own name STICK, so this one passes a comparison
        // with STICK and Tax without a question.
        label("usb", "STICK:Tax");
        mount("sales", DriveType::Removable);
        // This medium has no name of its own; SALES can only come from its label file.
        label("sales", "SALES:Q1");
        mount("renamed", DriveType::Removable, "USB3");
        // The own name USB3 and the label file's OLD disagree on purpose, which is what brings up
        // the question about the volume name.
        label("renamed", "OLD:Tax");
        mount("data", DriveType::Fixed, "DATA");
        mount("cd", DriveType::CDRom, "DISC");
        // Mounted but not ready, as a drive without a disc. CheckMediaLabel refuses it without a
        // message, unlike the share below, which gets one.
        fake.setReady(at("cd"), false);
        fake.addShare(at("gone"), "smb", "NAS", "Gone");
        fake.setReady(at("gone"), false);
    }
    // Builds the expected text for a share. Empty parts leave the separators standing: network("",
    // "") gives "Network Media - :: - is inaccessible."
    static QString network(const QString& vol, const QString& label) {
        return "Network Media - " + vol + "::" + label + " - is inaccessible.";
    }
};

}  // namespace

TEST_F(MediaChecks, CheckMediaLabel) {
    struct Case {
        const char* label;
        QString path;
        QString volName;
        QString mediaLabel;
        // Holds back the message about inaccessible media only: the case answered with OK passes
        // true here and is still asked about the differing label.
        bool silent;
        QList<MsgResult> answers;
        bool expected;
        QStringList messages;
    };
    // The label found on the medium comes first, the requested one second.
    const QString labelQuestion = "Internal label: 'Tax' differs from " + kCrLf + "requested label 'Other'" +
                                  kCrLf + "Press \"OK\" to continue.";
    // OLD is from the label file and USB3 is the recorded name, which here equals the medium's own
    // name.
    const QString nameQuestion = "Internal volume name: 'OLD' differs from " + kCrLf +
                                 "requested volume name 'USB3'" + kCrLf + "Press \"OK\" to continue.";
    // A wrong volume name fails without a question, while a wrong label on the right volume is
    // left to the user: OTHER on the stick gives false and no message, STICK with label Other
    // gives the answer to the question. For an inaccessible medium OK only closes the message, and
    // the result stays false.
    const QList<Case> cases = {
        {"nothing recorded", at("data/a.doc"), "", "Tax", false, {}, true, {}},
        {"names without regard to case", at("usb/a.doc"), "stick", "tax", false, {}, true, {}},
        {"a trailing blank differs", at("usb/a.doc"), "STICK ", "Tax", false, {}, false, {}},
        {"another volume", at("usb/a.doc"), "OTHER", "Tax", false, {}, false, {}},
        {"no label file to compare", at("data/a.doc"), "DATA", "Tax", false, {}, true, {}},
        {"an unnamed medium named by its label file", at("sales/a.doc"), "SALES", "Q1", false, {}, true, {}},
        {"another label: Cancel",
         at("usb/a.doc"),
         "STICK",
         "Other",
         false,
         {MsgResult::Cancel},
         false,
         {labelQuestion}},
        {"another label: OK",
         at("usb/a.doc"),
         "STICK",
         "Other",
         true,
         {MsgResult::OK},
         true,
         {labelQuestion}},
        {"the label file names another volume",
         at("renamed/a.doc"),
         "USB3",
         "Tax",
         false,
         {MsgResult::OK},
         true,
         {nameQuestion}},
        {"a disc drive without a disc", at("cd/a.doc"), "DISC", "", false, {}, false, {}},
        {"a share that is gone",
         at("gone/a.doc"),
         "NAS",
         "Docs",
         false,
         {MsgResult::OK},
         false,
         {network("NAS", "Docs")}},
        {"a share no mount serves",
         "smb://NAS/Docs/a.doc",
         "",
         "",
         false,
         {MsgResult::OK},
         false,
         {network("", "")}},
        {"quietly", "smb://NAS/Docs/a.doc", "", "", true, {}, false, {}},
        {"a path on no volume",
         "Letters/a.doc",
         "V",
         "L",
         false,
         {MsgResult::OK},
         false,
         {"Media - V::L - is inaccessible."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prompt.clear();
        for (MsgResult a : c.answers) prompt.answer(a);
        EXPECT_EQ(CheckMediaLabel(c.path, c.volName, c.mediaLabel, c.silent), c.expected);
        EXPECT_EQ(prompt.messageTexts(), c.messages);
        EXPECT_EQ(prompt.verify(), QString());
    }
}

TEST_F(MediaChecks, AnEmptyUsualMountPointHoldsNoMedium) {
    // The stick is away: its mount point is a folder of the root file system, which is ready
    // but is not the medium, even with nothing recorded to compare.
    EXPECT_FALSE(CheckMediaLabel("/media/ann/USB1/a.doc", "", "", false));
    // This path is on the same root file system, but outside the area where media are mounted, so
    // it passes.
    EXPECT_TRUE(CheckMediaLabel("/home/ann/a.doc", "", "", false));
    // A medium mounted in that area is there.
    fake.add("/media/cdrom0", DriveType::CDRom);
    EXPECT_TRUE(CheckMediaLabel("/media/cdrom0/a.doc", "", "", false));
    // The refusal above is silent too, although silent was passed as false.
    EXPECT_EQ(prompt.questions().size(), 0);
}

TEST_F(MediaChecks, ExpectedMountPoints) {
    // Mounted directly below /media, without a user's folder between, so its root is one level
    // higher than in the /media/ann/USB1 form.
    fake.add("/media/cdrom0", DriveType::CDRom);
    // USB1 and stick are not mounted, so their roots follow from the path alone:
    // /media/ann/USB1/Letters/a.doc is cut after the third folder, /mnt/stick/a.doc after the
    // second. A path on a share is cut after the share's name, and /home/ann/a.doc falls back to
    // the root.
    const QList<std::pair<QString, QString>> cases = {
        {"/media/ann/USB1/Letters/a.doc", "/media/ann/USB1"},
        {"/run/media/ann/USB1/a.doc", "/run/media/ann/USB1"},
        {"/media/ann/USB1", "/media/ann/USB1"},
        {"/mnt/stick/a.doc", "/mnt/stick"},
        // A medium mounted in that area names its own mount point.
        {"/media/cdrom0/a.doc", "/media/cdrom0"},
        {"/home/ann/a.doc", "/"},
        {at("usb/Letters/a.doc"), at("usb")},
        {"smb://NAS/Docs/a.doc", "smb://NAS/Docs"},
    };
    for (const auto& [path, root] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(ExpectedMountPoint(path), root);
    }
}

TEST_F(MediaChecks, PromptTextsNameTheMountPointAndTheMedium) {
    struct Case {
        QString mediaLabel;
        QString volName;
        // The two texts differ in how the medium is joined to the drive: this one uses " and ",
        // the other a line end.
        QString ask;      // AskMountMedia
        QString forFile;  // MountMediaForFile
    };
    const QString d = "Please mount media on Drive: /media/ann/USB1";
    const QList<Case> cases = {
        {"Box 7", "STICK2", d + " and" + kCrLf + "Label Name: Box 7 and Volume Name: STICK2",
         d + kCrLf + "Label Name: Box 7 and Volume Name: STICK2"},
        {"", "STICK2", d + " and Volume Name: STICK2", d + kCrLf + "Volume Name: STICK2"},
        {"Box 7", "", d + " and Label Name: Box 7", d + kCrLf + "Label Name: Box 7"},
        {"", "", d, d},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ask.toStdString());
        prompt.clear();
        // One answer for each of the two calls below; both Abort and Ignore end in false.
        prompt.answer(MsgResult::Abort).answer(MsgResult::Ignore);
        QString drive = "/media/ann/USB1";
        EXPECT_FALSE(AskMountMedia(drive, c.mediaLabel, c.volName));
        QString file = "/media/ann/USB1/Letters/a.doc";
        EXPECT_FALSE(MountMediaForFile(file, c.mediaLabel, c.volName));
        // Joined into one string, so a single comparison covers both texts and their order.
        EXPECT_EQ(prompt.messageTexts().join("|").toStdString(),
                  QStringList({c.ask, c.forFile}).join("|").toStdString());
        for (const auto& q : prompt.questions()) {
            EXPECT_EQ(q.buttons, MsgButtons::AbortRetryIgnore);
            EXPECT_EQ(q.icon, MsgIcon::Information);
        }
    }
}

TEST_F(MediaChecks, ADocumentThatExistsNeedsNoMedium) {
    // Only the layered file a.doc.kle exists, while the path asked for is a.doc; it still counts
    // as the document being there.
    writeFile("data/Letters/a.doc.kle", "x");
    QString path = at("data/Letters/a.doc");
    // Even on a volume whose name no longer matches.
    EXPECT_TRUE(MountMediaForFile(path, "Tax", "OTHER"));
    // The path keeps its plain form; the .kle suffix is not added to it.
    EXPECT_EQ(path, at("data/Letters/a.doc"));
    EXPECT_EQ(prompt.questions().size(), 0);
}

TEST_F(MediaChecks, RetryAfterTheMediumWasInserted) {
    // The stick's documents were recorded at usb1, which is not mounted now.
    QString path = at("usb1/Letters/a.doc");
    prompt.answer(MsgResult::Retry);
    // Runs while the question is open, so the medium is missing at the first check and there when
    // Retry checks again.
    prompt.whileAsked = [&](const MessageRequest&) {
        mount("usb1", DriveType::Removable, "STICK1");
        writeFile("usb1/Letters/a.doc", "x");
    };
    EXPECT_TRUE(MountMediaForFile(path, "", "STICK1"));
    EXPECT_EQ(path, at("usb1/Letters/a.doc"));
    // With usb1 not mounted, its path belongs to the root file system, so the drive named is "/"
    // and not the folder usb1.
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{"Please mount media on Drive: /" + kCrLf + "Volume Name: STICK1"});
}

TEST_F(MediaChecks, AMediumMountedElsewhereIsFoundByItsIdentity) {
    writeFile("usb/Letters/a.doc", "x");
    // A decoy: the match has to keep the folders below the mount point, so Letters/a.doc is taken
    // and not this one.
    writeFile("usb/a.doc", "a same-named file higher up");
    QString path = at("usb1/Letters/a.doc");
    EXPECT_TRUE(MountMediaForFile(path, "Tax", "STICK"));
    // The caller's variable is changed: usb1 is replaced by usb and the rest, Letters/a.doc,
    // stays.
    EXPECT_EQ(path, at("usb/Letters/a.doc"));
    EXPECT_EQ(prompt.questions().size(), 0);

    // The drive of a medium is re-based onto its mount point.
    QString drive = at("usb1");
    EXPECT_TRUE(AskMountMedia(drive, "Tax", "STICK"));
    EXPECT_EQ(drive, at("usb"));
}

TEST_F(MediaChecks, AMediumFoundElsewhereDuringThePrompt) {
    QString path = at("usb9/Docs/b.doc");
    prompt.answer(MsgResult::Retry);
    // The medium has no own name, so BACKUP and Box 2 are both known only from its label file.
    prompt.whileAsked = [&](const MessageRequest&) {
        mount("stick", DriveType::Removable);
        label("stick", "BACKUP:Box 2");
        writeFile("stick/Docs/b.doc.klc", "x");
    };
    EXPECT_TRUE(MountMediaForFile(path, "Box 2", "BACKUP"));
    // Found through b.doc.klc, but the path is again given without the layer's suffix.
    EXPECT_EQ(path, at("stick/Docs/b.doc"));
}

TEST_F(MediaChecks, NoReBasingWithoutTheIdentityOrTheDocument) {
    struct Case {
        const char* label;
        QString mediaLabel;
        QString volName;
        bool result;
        int prompts;
    };
    writeFile("usb/Letters/a.doc", "x");
    // STICK with label Tax is mounted at usb and holds the document, so each of the first two
    // cases fails on one differing part of the identity alone.
    const QList<Case> cases = {
        {"another label", "Other", "STICK", false, 1},
        {"another volume name", "Tax", "STICK9", false, 1},
        // Nothing to compare: the check passes where the path lies, and nothing is re-based.
        {"nothing recorded to know the medium by", "", "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prompt.clear();
        // An answer is queued only where a question is expected; the last case must pass without
        // one.
        if (c.prompts) prompt.answer(MsgResult::Abort);
        QString path = at("usb1/Letters/a.doc");
        EXPECT_EQ(MountMediaForFile(path, c.mediaLabel, c.volName), c.result);
        // The path must stay as it was in every case, also where the call returns true.
        EXPECT_EQ(path, at("usb1/Letters/a.doc"));
        EXPECT_EQ(prompt.questions().size(), c.prompts);
    }
    // The right medium without the document is not it either.
    prompt.clear();
    prompt.answer(MsgResult::Ignore);
    QString missing = at("usb1/Letters/missing.doc");
    EXPECT_FALSE(MountMediaForFile(missing, "Tax", "STICK"));
    EXPECT_EQ(missing, at("usb1/Letters/missing.doc"));
}

TEST_F(MediaChecks, ASharesGoneIsNoMountPrompt) {
    // One OK for each call, to close its message.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    QString path = at("gone/a.doc");
    EXPECT_FALSE(MountMediaForFile(path, "Docs", "NAS"));
    QString unserved = "smb://NAS/Docs/a.doc";
    EXPECT_FALSE(AskMountMedia(unserved, "Docs", "NAS"));
    // Both calls give the message about the share and not the request to mount a drive, since no
    // medium can be put in for it. Note the order: the calls take the label first, network() the
    // volume name.
    EXPECT_EQ(prompt.messageTexts(), QStringList({network("NAS", "Docs"), network("NAS", "Docs")}));
}

// A row's document: where its stored path places it, and on a removable medium that is not the
// recorded one, asked for first.
TEST_F(MediaChecks, ARowsDocumentIsFoundWhereItsStoredPathPlacesIt) {
    writeFile("usb/Letters/a.doc", "x");
    writeFile("data/b.doc.klc", "x");
    struct Case {
        const char* what;
        QString stored, volName, mediaLabel;
        QList<MsgResult> answers;
        bool given;
        // The place is the path without a layer's suffix; found is the file really there, such as
        // b.doc.klc for b.doc, or empty when there is none.
        QString place, found;
    };
    // The catalogue is usb/cat.klv, so the stored Letters/a.doc becomes usb/Letters/a.doc. A
    // missing document on the recorded medium still yields its place, without a question; on a
    // medium with another name the user is asked, and Abort yields no result at all.
    const QList<Case> cases = {
        {"relative to the catalogue's folder",
         "Letters/a.doc",
         "STICK",
         "Tax",
         {},
         true,
         at("usb/Letters/a.doc"),
         at("usb/Letters/a.doc")},
        {"kept with layers", at("data/b.doc"), "DATA", "", {}, true, at("data/b.doc"), at("data/b.doc.klc")},
        {"not there on the recorded medium",
         at("usb/Letters/gone.doc"),
         "STICK",
         "Tax",
         {},
         true,
         at("usb/Letters/gone.doc"),
         QString()},
        {"not there on another medium, not put in",
         at("usb/Letters/gone.doc"),
         "OTHER",
         "Tax",
         {MsgResult::Abort},
         false,
         QString(),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.clear();
        for (MsgResult a : c.answers) prompt.answer(a);
        const std::optional<RowDocument> document =
            FindRowDocument(at("usb/cat.klv"), StoredPathOf(c.stored), c.volName, c.mediaLabel);
        // Stops the test on a mismatch, because the checks below depend on whether there is a
        // document.
        ASSERT_EQ(document.has_value(), c.given);
        if (document) {
            EXPECT_EQ(document->place, c.place);
            EXPECT_EQ(document->found, c.found);
        }
        // Cases without answers must therefore ask nothing.
        EXPECT_EQ(prompt.questions().size(), c.answers.size());
        EXPECT_EQ(prompt.verify(), QString());
    }
}
