// The command line and the one way documents reach the desktop.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include "app/common/CurrentDatabase.h"
#include "app/shell/startup/CommandLine.h"
#include "app/storage/layers/ZlibInt.h"
#include "app/storage/opening/ShellOpen.h"
#include "platform/shell/DesktopOpener.h"
#include "support/DbFixture.h"
#include "support/StalledShare.h"

using namespace klv;

namespace {

class RecordingLauncher : public DesktopLauncher {
public:
    bool open(const QUrl& url) override {
        opened << url;
        // What the application the desktop starts reads of it.
        QFile f(url.toLocalFile());
        read << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
        return accept;
    }
    QList<QUrl> opened;
    QList<QByteArray> read;
    bool accept = true;
};

class Opening : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        previous_ = installDesktopLauncher(&launcher);
    }
    void TearDown() override {
        installDesktopLauncher(previous_);
        DbFixture::TearDown();
    }
    QString file(const QString& name, const QByteArray& bytes = "text") {
        const QString p = path(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
    RecordingLauncher launcher;

private:
    DesktopLauncher* previous_ = nullptr;
};

TEST_F(Opening, ADatabaseBecomesTheStartUpDatabaseOtherDocumentsGoToTheDesktop) {
    const QString db = file("Cat.KLV");
    CommandLineOutcome out = HandleCommandLine(db);
    EXPECT_FALSE(out.quit);
    EXPECT_EQ(out.databasePath, db);

    const QString doc = file("letter.txt");
    out = HandleCommandLine(doc);
    EXPECT_TRUE(out.quit);
    EXPECT_TRUE(out.databasePath.isEmpty());
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl::fromLocalFile(doc)});

    EXPECT_FALSE(HandleCommandLine(QString()).quit);
    expectMessages({});
}

TEST_F(Opening, AMissingFileIsReportedAndTheProgramEnds) {
    for (const QString& missing : {path("gone.klv"), path("gone.doc")}) {
        prompt.answer(MsgResult::OK);
        EXPECT_TRUE(HandleCommandLine(missing).quit);
    }
    expectMessages({"File not found.", "File not found."});
    EXPECT_TRUE(launcher.opened.isEmpty());
}

TEST_F(Opening, ADocumentOnAShareThatDoesNotAnswerEndsTheProgramAtCancelWithTheOneMessage) {
    ASSERT_TRUE(QDir().mkpath(path("share")));
    QStringList said;
    for (const QString& name : QStringList{"share/letter.txt", "share/Cat.klv"}) {
        const QString given = file(name);
        klvtest::StalledShare share(path("share"), prompt);
        prompt.answer(MsgResult::OK);
        EXPECT_TRUE(HandleCommandLine(given).quit);
        share.expectEndedAtOnceWithTheWindowServed();
        said << given + ": the disk did not answer";
    }
    expectMessages(said);
    EXPECT_TRUE(launcher.opened.isEmpty());
}

TEST_F(Opening, AStoredDocumentOpensFromAPrivateCopyThatGoesWithTheProgram) {
    const QString plain = file("letter.txt", "hello");
    ASSERT_TRUE(ZlibInt().Compress(plain, plain + ".klc"));
    QFile::remove(plain);
    const QByteArray stored = readAll(plain + ".klc");

    // Named by its stored name or by its plain name alike. The application has read the copy
    // by the time the program ends; then the copy and its folder are gone.
    using namespace std::chrono_literals;
    for (const QString& given : {plain + ".klc", plain}) {
        launcher.opened.clear();
        launcher.read.clear();
        EXPECT_TRUE(HandleCommandLine(given, {.firstOpen = 0ms, .settle = 0ms}).quit);
        ASSERT_EQ(launcher.opened.size(), 1);
        const QString copy = launcher.opened.at(0).toLocalFile();
        EXPECT_NE(copy, plain);
        EXPECT_EQ(QFileInfo(copy).fileName(), "letter.txt");
        EXPECT_EQ(launcher.read.at(0), QByteArray("hello"));
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).absolutePath()));
        EXPECT_EQ(readAll(plain + ".klc"), stored) << "the stored form is untouched";
        EXPECT_FALSE(QFile::exists(plain));
    }
    expectMessages({});

    // A copy the desktop took no application for goes at once, without a wait.
    launcher.opened.clear();
    launcher.accept = false;
    prompt.answer(MsgResult::OK);
    EXPECT_TRUE(HandleCommandLine(plain).quit);
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(launcher.opened.at(0).toLocalFile()).absolutePath()));
    expectMessages({"No association for file extension"});
}

TEST_F(Opening, AStoredDatabaseIsDecodedWhereItLiesOnlyWhenTheUserAgrees) {
    const QString plain = makeDatabase("Cat.klv");
    ASSERT_TRUE(ZlibInt().Compress(plain, plain + ".klc"));
    QFile::remove(plain);
    const QByteArray stored = readAll(plain + ".klc");

    prompt.answer(MsgResult::No);
    CommandLineOutcome out = HandleCommandLine(plain + ".klc");
    EXPECT_TRUE(out.quit);
    EXPECT_EQ(readAll(plain + ".klc"), stored);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).defaultButton, 1) << "No is the default";

    prompt.answer(MsgResult::Yes);
    out = HandleCommandLine(plain + ".klc");
    EXPECT_FALSE(out.quit);
    EXPECT_EQ(out.databasePath, plain);
    EXPECT_TRUE(QFile::exists(plain));
    EXPECT_FALSE(QFile::exists(plain + ".klc"));
    EXPECT_TRUE(launcher.opened.isEmpty());
}

TEST_F(Opening, AddressesByKind) {
    struct Case {
        const char* target;
        bool opened;
        bool taken;
    };
    const Case cases[] = {
        {"https://example.org/page", true, true}, {"http://example.org", true, true},
        {"mailto:ann@example.org", true, true},   {"javascript:alert(1)", false, false},
        {"smb://server/share/x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        launcher.opened.clear();
        prompt.clear();
        if (!c.opened) prompt.answer(MsgResult::OK);
        EXPECT_EQ(ShellOpen(QString::fromLatin1(c.target)), c.taken);
        EXPECT_EQ(launcher.opened.size(), c.opened ? 1 : 0);
    }
}

TEST_F(Opening, ADocumentWithoutAnApplicationSaysSo) {
    launcher.accept = false;
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(ShellOpen(file("odd.zzz")));
    expectMessages({"No association for file extension"});
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Critical);
}

// The desktop's own opener finding no application (its exit status 3) is heard before the
// program ends: said with the document's name, and a private copy goes at once rather than
// waiting minutes for an application that will not come.
TEST_F(Opening, TheProgramHearsTheDesktopOutBeforeItEnds) {
    const QString opener = file("xdg-open", "#!/bin/sh\nexit 3\n");
    QFile(opener).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetDesktopOpenerProgram(opener);
    const auto restore = qScopeGuard([] { SetDesktopOpenerProgram(QString()); });
    installDesktopLauncher(nullptr);  // the desktop's own
    const QString plain = file("letter.txt", "hello");
    const QString other = file("other.txt", "hi");
    ASSERT_TRUE(ZlibInt().Compress(other, other + ".klc"));
    QFile::remove(other);
    const std::pair<QString, QString> cases[] = {{plain, "letter.txt"}, {other + ".klc", "other.txt"}};
    for (const auto& [given, name] : cases) {
        SCOPED_TRACE(given.toStdString());
        prompt.clear();
        prompt.answer(MsgResult::OK);
        EXPECT_TRUE(HandleCommandLine(given).quit);
        expectMessages({"No application is set to open " + name + "."});
    }
    EXPECT_EQ(readAll(plain), "hello");
    EXPECT_TRUE(QFile::exists(other + ".klc"));
}

TEST_F(Opening, ProgramsRunOnlyAfterTheUserSaidYes) {
    const QString script = file("install.sh", "#!/bin/sh\necho hi\n");
    const QString entry = file("evil.desktop", "[Desktop Entry]\nType=Application\nExec=rm -rf ~\n");
    for (const QString& runnable : {script, entry}) {
        SCOPED_TRACE(runnable.toStdString());
        EXPECT_TRUE(IsRunnableFile(runnable));
        launcher.opened.clear();
        prompt.clear();
        prompt.answer(MsgResult::No);
        ShellOpen(runnable);
        EXPECT_TRUE(launcher.opened.isEmpty());
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.question(0).defaultButton, 1) << "No is the default";
        prompt.answer(MsgResult::Yes);
        ShellOpen(runnable);
        EXPECT_EQ(launcher.opened.size(), 1);
    }
    EXPECT_FALSE(IsRunnableFile(file("notes.txt")));
}

}  // namespace
