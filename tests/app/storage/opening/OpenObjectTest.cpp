// Opening items: each kind of item with the desktop recording what it was asked to open, links
// by the kind of their target, documents on media that are away, layered documents and their
// keys, catalogue files, notes in the note editor, and the list opener's restore and properties.
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/opening/OpenObject.h"
#include "app/storage/opening/ShellOpen.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/shell/DesktopOpener.h"
#include "platform/volumes/FakeVolumeTable.h"
#include "support/BlockedRead.h"
#include "support/RecordingLauncher.h"
#include "support/StalledShare.h"
#include "support/WindowClock.h"
#include "tests/app/storage/LayerFixture.h"
#include "tests/app/storage/MediaTestSupport.h"
#include "tests/app/storage/ScriptedRestore.h"

using namespace klv;

namespace {

// SetUp fixes the clock at this moment, so a LastAccessed equal to it shows that the open under
// test stamped the row, and the comparison can be exact.
const QDateTime kNow(QDate(2024, 5, 6), QTime(7, 8, 9));
const QString kCrLf = "\r\n";

// An editor without a window. SetContent records the text it is handed, and Run swaps the content
// for the text fixed at construction, so Content then returns what a user would have typed.
class FakeNoteEditor : public NoteEditor {
public:
    explicit FakeNoteEditor(QString typed, QStringList* given) : typed_(std::move(typed)), given_(given) {}
    void SetContent(const QString& rtf) override {
        *given_ << rtf;
        content_ = rtf;
    }
    void Run() override { content_ = typed_; }
    QString Content() const override { return content_; }

private:
    QString typed_;
    // Not owned: the list belongs to the test and must outlive the editor, which appends to it in
    // SetContent.
    QStringList* given_;
    QString content_;
};

// Runs each test on a new catalogue with scripted answers, a volume table the test controls and a
// launcher that records addresses. A test queues its answers first, then opens something, then
// compares the messages, the recorded addresses and the row's stamp.
class OpenTest : public klvtest::LayerFixture {
protected:
    // The base fixture comes first because dir_ and path() are used further down. Prompt, volumes
    // and launcher are in place before createDB, so whatever it asks or looks up reaches the
    // test's own objects.
    void SetUp() override {
        LayerFixture::SetUp();
        Clock::setFixed(kNow);
        Prompt::install(&prompt);
        // The root is entered as a fixed disk; a test that needs a removable or network volume
        // adds it on a directory beneath, with mount() or addShare().
        fake.add("/", DriveType::Fixed);
        volumes::install(&fake);
        launcher = std::make_unique<klvtest::RecordingLauncher>();
        QDir(dir_.path()).mkdir("docs");
        catalogue = path("cat.klv");
        dbclass().createDB(catalogue);
        // createDB leaves the new catalogue current, and db() relies on that. If it did not, this
        // stops the set-up and the test body does not run.
        ASSERT_EQ(dbstate().CurrentDbPath, catalogue);
    }
    // The prompt is checked here for all tests, so a test need not do it itself. A test may
    // already have reset the launcher to get the desktop's own; resetting an empty pointer again
    // does nothing.
    void TearDown() override {
        EXPECT_EQ(prompt.verify(), QString());
        launcher.reset();
        LayerFixture::TearDown();
    }
    // Opened from the current path at each call, so add(), column() and stamped() follow a switch
    // of catalogue. A test that opened another one must go back before it looks at its old rows.
    dao::DatabasePtr db() { return OpenKlvDatabase(dbstate().CurrentDbPath); }
    // Inserts one row under a chosen id. The standard columns are put into the map after the
    // caller's, so they win: more can add FilePath or Status but cannot change the id, name,
    // container or type.
    void add(qint32 id, const QString& name, const QString& type, const QVariantMap& more = {}) {
        dao::RecordsetPtr rs = OpenTable(db(), "Object");
        rs->AddNew();
        QVariantMap values = more;
        values.insert("ObjectID", id);
        values.insert("MasterID", id);
        values.insert("ObjectName", name);
        values.insert("ObjectContainer", "Cab\\");
        values.insert("ObjectType", type);
        for (auto v = values.cbegin(); v != values.cend(); ++v) rs->SetField(v.key(), v.value());
        rs->Update();
    }
    // An electronic document docs/<name>, written with the layers of suffixes.
    QString document(qint32 id, const QString& name, const QByteArray& bytes = "text",
                     const QString& suffixes = QString(), const QVariantMap& more = {}) {
        // The row gets the plain path even when the disk holds just the layered file. With
        // suffixes ".klc.kle", FilePath says docs/report.txt while the folder contains
        // report.txt.klc.kle, and the open has to find the one from the other.
        const QString plain = write("docs/" + name, bytes);
        AddLayers(plain, suffixes);
        QVariantMap columns{{"FilePath", plain}};
        // Inserting a map replaces the values of keys already present, so here, unlike in add(),
        // the caller can override FilePath.
        columns.insert(more);
        add(id, name, "Electronic Files", columns);
        return plain;
    }
    QVariant column(qint32 id, const QString& name) { return QueryObjectByID(db(), id)->Field(name); }
    bool stamped(qint32 id) { return column(id, "LastAccessed").toDateTime() == kNow; }
    QList<QUrl> opened() const { return launcher->opened; }
    static QUrl file(const QString& p) { return QUrl::fromLocalFile(p); }
    QString at(const QString& relative) const { return path(relative); }
    // Makes a real directory and enters it as a volume, so files can be written below it. The name
    // is what a row's VolName is held against.
    void mount(const QString& relative, DriveType type, const QString& name = QString()) {
        QDir().mkpath(at(relative));
        fake.add(at(relative), type, name);
    }

    QString catalogue;
    // Gives the answers a test queued and keeps the questions asked. Its whileAsked hook runs
    // while a question is up, which lets a test change the disk before the answer takes effect.
    mediatest::ActingPrompt prompt;
    FakeVolumeTable fake;
    std::unique_ptr<klvtest::RecordingLauncher> launcher;
};

}  // namespace

// Documents and links reach the desktop and are stamped. The two memos return kOpenNothingToOpen,
// while a folder, a cabinet and an id without a row end as done with nothing launched and nothing
// stamped.
TEST_F(OpenTest, EachKindOfItem) {
    const QString letter = document(10, "letter.txt");
    add(11, "Site", "Internet Links", {{"FilePath", "https://example.org/a"}});
    // This link has no FilePath, so its name serves as the address. The check after the loop
    // expects that address to have been written into FilePath.
    add(12, "https://example.net/", "Internet Links");
    add(13, "A note", "Memo", {{"Type", "Notes"}, {"Description", "{\\rtf1 hi}"}});
    add(14, "A chore", "Memo", {{"Type", "ToDo"}});
    add(15, "Letters", "Folder");
    add(16, "Cab", "Cabinet");
    struct Case {
        qint32 id;
        OpenObjectResult result;
        QList<QUrl> opened;
        bool stamped;
    };
    const Case cases[] = {
        {10, kOpenDone, {file(letter)}, true},
        {11, kOpenDone, {QUrl("https://example.org/a")}, true},
        {12, kOpenDone, {QUrl("https://example.net/")}, true},
        {13, kOpenNothingToOpen, {}, false},
        {14, kOpenNothingToOpen, {}, false},
        {15, kOpenDone, {}, false},
        {16, kOpenDone, {}, false},
        {99, kOpenDone, {}, false},
    };
    // The spy and the launcher's list are cleared for each case, so the counts below belong to one
    // open alone.
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        launcher->opened.clear();
        news.clear();
        EXPECT_EQ(OpenObject(c.id, false), c.result);
        EXPECT_EQ(opened(), c.opened);
        // There is no row 99, so there is no LastAccessed to read.
        if (c.id == 99) continue;
        EXPECT_EQ(stamped(c.id), c.stamped);
        EXPECT_EQ(news.size(), c.stamped ? 1 : 0) << "the rows follow the stamp";
    }
    EXPECT_EQ(column(12, "FilePath").toString(), "https://example.net/") << "a link keeps what it opened";
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(OpenTest, LinksOpenWithoutAskingOnlyAsWebOrMailAddressesOrFiles) {
    const QString page = write("docs/page.html", "<p>hi</p>");
    const QString script = write("docs/setup.sh", "#!/bin/sh\necho hi\n");
    const QString isProgram = "\r\nis a program. Opening it runs it. Run it anyway?";
    const QString notSafe =
        "\r\nis not a web or mail address or an existing file. Opening it may run a program. "
        "Open it anyway?";
    // Empty answers mean that the target must go through without a question; messages lists the
    // texts expected, in order.
    struct Case {
        QString target;
        QList<MsgResult> answers;
        QList<QUrl> opened;
        QStringList messages;
    };
    const QList<Case> cases = {
        {"mailto:ann@example.org", {}, {QUrl("mailto:ann@example.org")}, {}},
        {"http://example.org/x", {}, {QUrl("http://example.org/x")}, {}},
        {file(page).toString(), {}, {file(page)}, {}},
        {page, {}, {file(page)}, {}},
        {script, {MsgResult::No}, {}, {script + isProgram}},
        {path("docs/gone.html"), {MsgResult::OK}, {}, {"File not found."}},
        {"smb://server/share/x.doc", {MsgResult::No}, {}, {"smb://server/share/x.doc" + notSafe}},
        {"smb://server/share/x.doc",
         {MsgResult::Yes},
         {QUrl("smb://server/share/x.doc")},
         {"smb://server/share/x.doc" + notSafe}},
        {"javascript:alert(1)", {MsgResult::No}, {}, {"javascript:alert(1)" + notSafe}},
        {"www.example.org",
         {MsgResult::Yes},
         {QUrl("http://www.example.org")},
         {"www.example.org" + notSafe}},
    };
    qint32 id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        // Each link gets a row of its own, from id 21 on, so a stamp left by an earlier case
        // cannot pass for one made by this case.
        add(++id, "Link", "Internet Links", {{"FilePath", c.target}});
        prompt.clear();
        launcher->opened.clear();
        for (const MsgResult a : c.answers) prompt.answer(a);
        EXPECT_EQ(OpenObject(id, false), kOpenDone);
        EXPECT_EQ(opened(), c.opened);
        EXPECT_EQ(prompt.messageTexts(), c.messages);
        // Buttons count from 0, so 1 is the second of Yes and No. The file-not-found message has
        // no such choice and is passed over.
        for (const auto& q : prompt.questions()) {
            if (q.buttons == MsgButtons::YesNo) {
                EXPECT_EQ(q.defaultButton, 1) << "No is the default";
            }
        }
        EXPECT_EQ(stamped(id), !c.opened.isEmpty()) << "only what was opened is stamped";
    }
}

TEST_F(OpenTest, ADocumentNoApplicationTakesIsReportedAndNothingElseRuns) {
    const QString odd = document(10, "odd.zzz");
    // The launcher still records what it is offered but reports that nothing took it, which is why
    // the document appears in opened() below although it was not opened.
    launcher->accept = false;
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(OpenObject(10, false), kOpenDone);
    // Only the document itself was offered to the desktop: no program named for its type.
    EXPECT_EQ(opened(), QList<QUrl>{file(odd)});
    EXPECT_EQ(prompt.messageTexts(), QStringList{"No association for file extension"});
    EXPECT_FALSE(stamped(10)) << "not opened, not stamped";

    // A program declined is not opened either.
    const QString script = document(11, "setup.sh", "#!/bin/sh\necho hi\n");
    // The launcher still refuses everything at this point, but that plays no part: the No ends the
    // open before the launcher is asked, so its list stays empty.
    prompt.clear();
    launcher->opened.clear();
    prompt.answer(MsgResult::No);
    EXPECT_EQ(OpenObject(11, false), kOpenDone);
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{script + "\r\nis a program. Opening it runs it. Run it anyway?"});
    EXPECT_FALSE(stamped(11));
}

// The desktop's opener is not waited for; when it ends finding no application for the document
// (its exit status 3), or its choice could not be started (4, with the reason on its error
// output), that is said then, naming the document as plain text and the application where the
// opener names it. An application that ran and ended badly is its own business.
TEST_F(OpenTest, WhatTheDesktopSaysOfADocumentItCouldNotOpenIsToldWithItsName) {
    // The space and the <b> belong to the file name and must come back unchanged in the messages.
    // The third case puts markup into the opener's own output for the same check.
    const QString odd = document(12, "odd <b>x.zzz");
    // An empty told means that nothing may be said. With status 4 the error output decides: a "not
    // found" line yields the application's name, here x-terminal-emulator, other text is quoted as
    // it is, and no text at all leaves the user without a message.
    const struct {
        const char* script;
        QString told;
    } cases[] = {
        {"exit 3", "No application is set to open odd <b>x.zzz."},
        {"echo 'xdg-open: 813: x-terminal-emulator: not found' >&2; exit 4",
         "The application x-terminal-emulator could not be started to open odd <b>x.zzz: it is not "
         "installed."},
        {"echo 'gio: Failed to execute child process <b>viewer</b>' >&2; exit 4",
         "The application chosen to open odd <b>x.zzz could not be started:\r\n"
         "gio: Failed to execute child process <b>viewer</b>"},
        {"exit 4", ""},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const QString opener =
            write(QString("xdg-open%1").arg(++round), QString("#!/bin/sh\n%1\n").arg(c.script).toUtf8());
        // Without the execute permission the script could not be started, and the case would test
        // a missing opener instead of its exit status.
        QFile(opener).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetDesktopOpenerProgram(opener);
        // Declared inside the loop, so the program is set back at the end of each round, also when
        // the ASSERT below leaves the test early.
        const auto restore = qScopeGuard([] { SetDesktopOpenerProgram(QString()); });
        launcher.reset();  // the desktop's own launcher
        prompt.clear();
        if (!c.told.isEmpty()) prompt.answer(MsgResult::OK);
        EXPECT_EQ(OpenObject(12, false), kOpenDone);
        // OpenObject has returned before the opener's verdict is known. The test therefore waits
        // for the process to end and then runs the event loop, so that the report can reach the
        // prompt; looking at the messages sooner could find none.
        ASSERT_TRUE(WaitForDesktopOpeners(std::chrono::seconds(60)));
        QCoreApplication::processEvents();
        EXPECT_EQ(prompt.messageTexts(), c.told.isEmpty() ? QStringList() : QStringList{c.told});
        if (!c.told.isEmpty()) {
            EXPECT_EQ(prompt.lastQuestion().icon, MsgIcon::Critical);
        }
        EXPECT_TRUE(QFile::exists(odd));
    }
}

// Without the desktop's opener, and nothing of Qt's to take its place, what is missing is said.
TEST_F(OpenTest, ADocumentWithoutTheDesktopsOpenerSaysWhatIsMissing) {
    // Qt's own way of opening is the fallback when the opener program cannot be found. Refusing it
    // here leaves no way to open the document, so the message has to come.
    class NoOpenerAtAll : public DesktopLauncher {
    protected:
        bool openByQt(const QUrl&) override { return false; }
    } desktop;
    document(13, "letter.txt", "a letter");
    SetDesktopOpenerProgram(at("no/such/xdg-open"));
    const auto restore = qScopeGuard([] { SetDesktopOpenerProgram(QString()); });
    // The recording launcher goes before the new one is installed, so that previous is not a
    // pointer to an object this test destroys.
    launcher.reset();
    DesktopLauncher* previous = installDesktopLauncher(&desktop);
    // Guards run in reverse order of declaration, and desktop, declared before both, is destroyed
    // after them. The installed pointer is thus taken back while the object still exists.
    const auto back = qScopeGuard([previous] { installDesktopLauncher(previous); });
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(OpenObject(13, false), kOpenDone);
    EXPECT_EQ(
        prompt.messageTexts(),
        QStringList{"xdg-open, which hands documents and addresses to the desktop's applications, is not "
                    "installed (Debian package xdg-utils)."});
}

TEST_F(OpenTest, DocumentsThatCannotBeReached) {
    // The share is known to the volume table but not ready, so a path on it can be translated to
    // its directory although nothing there can be reached.
    fake.addShare(at("gone"), "smb", "NAS", "Gone");
    fake.setReady(at("gone"), false);
    add(1, "lost.doc", "Electronic Files", {{"FilePath", "nowhere/lost.doc"}});
    // Status decides between the two outcomes for a missing file. 4 | 1 and 2 return
    // kOpenFileMissingWithVersion without a word and leave the next step to the caller; 1 alone,
    // as in rows 4 and 7, ends with a message.
    add(2, "archived.doc", "Electronic Files", {{"FilePath", path("docs/archived.doc")}, {"Status", 4 | 1}});
    add(3, "migrated.doc", "Electronic Files", {{"FilePath", path("docs/migrated.doc")}, {"Status", 2}});
    add(4, "deleted.doc", "Electronic Files", {{"FilePath", path("docs/deleted.doc")}, {"Status", 1}});
    add(5, "shared.doc", "Electronic Files",
        {{"FilePath", "smb://NAS/Gone/shared.doc"}, {"StoreType", "Network"}});
    add(6, "other.doc", "Electronic Files",
        {{"FilePath", "smb://NAS/Gone/other.doc"}, {"StoreType", "Fixed"}});
    add(7, "vanished.doc", "Electronic Files", {{"FilePath", path("docs/gone/vanished.doc")}, {"Status", 1}});
    struct Case {
        qint32 id;
        OpenObjectResult result;
        QStringList messages;
        MsgIcon icon;
    };
    const QList<Case> cases = {
        {1, kOpenDone, {"File not Accessible."}, MsgIcon::Critical},
        {2, kOpenFileMissingWithVersion, {}, MsgIcon::None},
        {3, kOpenFileMissingWithVersion, {}, MsgIcon::None},
        {4, kOpenDone, {at("docs/deleted.doc") + " File not found."}, MsgIcon::Critical},
        {5, kOpenDone, {"Network path - " + at("gone") + " is inaccessible."}, MsgIcon::None},
        {6, kOpenDone, {at("gone/other.doc") + " File not found."}, MsgIcon::Critical},
        // Its folder went as well.
        {7, kOpenDone, {at("docs/gone/vanished.doc") + " File not found."}, MsgIcon::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        prompt.clear();
        // One OK is queued for each expected message, so rows 2 and 3, which must stay silent,
        // have no answer waiting.
        for (int i = 0; i < c.messages.size(); ++i) prompt.answer(MsgResult::OK);
        EXPECT_EQ(OpenObject(c.id, false), c.result);
        EXPECT_EQ(prompt.messageTexts(), c.messages);
        for (const auto& q : prompt.questions()) EXPECT_EQ(q.icon, c.icon);
        EXPECT_FALSE(column(c.id, "LastAccessed").isValid()) << "not reached, not stamped";
    }
    EXPECT_TRUE(opened().isEmpty());
}

TEST_F(OpenTest, AMediumThatIsAwayIsAskedFor) {
    // The stick has its entry in the volume table but is not ready, so the question can name both
    // the directory and the volume to put in.
    mount("usb", DriveType::Removable, "STICK");
    fake.setReady(at("usb"), false);
    add(7, "away.txt", "Electronic Files", {{"FilePath", at("usb/away.txt")}, {"VolName", "STICK"}});
    const QString mountPrompt = "Please mount media on Drive: " + at("usb") + kCrLf + "Volume Name: STICK";

    // Declined: nothing more is said.
    prompt.answer(MsgResult::Abort);
    EXPECT_EQ(OpenObject(7, false), kOpenDone);
    EXPECT_EQ(prompt.messageTexts(), QStringList{mountPrompt});
    EXPECT_TRUE(opened().isEmpty());

    // The user puts the medium in and retries.
    prompt.clear();
    prompt.answer(MsgResult::Retry);
    // The file comes into being while the question is up, before Retry is acted on. The open
    // therefore has to look at the disk again after the answer, and it must succeed without asking
    // a second time.
    prompt.whileAsked = [&](const MessageRequest&) {
        fake.setReady(at("usb"), true);
        write("usb/away.txt", "on the stick");
    };
    EXPECT_EQ(OpenObject(7, false), kOpenDone);
    EXPECT_EQ(prompt.messageTexts(), QStringList{mountPrompt});
    EXPECT_EQ(opened(), QList<QUrl>{file(at("usb/away.txt"))});
    EXPECT_TRUE(stamped(7));
}

TEST_F(OpenTest, AnotherMediumIsOpenedOnlyWhenTheUserGoesOn) {
    // The volume present is called DATA and the row expects OTHER. The document does exist at its
    // path, so the name alone is what raises the question.
    mount("data", DriveType::Fixed, "DATA");
    const QString doc = write("data/a.txt", "x");
    add(8, "a.txt", "Electronic Files", {{"FilePath", doc}, {"VolName", "OTHER"}});
    const QString question =
        "Incorrect Volume Name and label." + kCrLf + "Press \"OK\" to continue opening the document.";
    prompt.answer(MsgResult::Cancel);
    EXPECT_EQ(OpenObject(8, false), kOpenDone);
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_FALSE(column(8, "LastAccessed").isValid());

    prompt.answer(MsgResult::OK);
    EXPECT_EQ(OpenObject(8, false), kOpenDone);
    EXPECT_EQ(opened(), QList<QUrl>{file(doc)});
    // The prompt was not cleared between the two opens, so both questions are listed: going on
    // once is not remembered for the next time.
    EXPECT_EQ(prompt.messageTexts(), (QStringList{question, question}));
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::OKCancel);
}

TEST_F(OpenTest, ALayeredDocumentIsOpenedPlainAndTheEncryptedFormGoesOnlyUnderTheRightKey) {
    const QByteArray bytes = Document();
    const QString plain = document(9, "report.txt", bytes, ".klc.kle");
    const QString stored = plain + ".klc.kle";
    // Kept to show, after the wrong key, that the stored file is still the same byte for byte.
    const QByteArray encrypted = Read(stored);

    // A cancelled key: nothing is said, opened or changed.
    prompt.cancel();
    EXPECT_EQ(OpenObject(9, false), kOpenDone);
    EXPECT_TRUE(prompt.messageTexts().isEmpty());
    EXPECT_EQ(entries(path("docs")), QStringList{"report.txt.klc.kle"});

    // A wrong key is refused before anything is written or deleted.
    prompt.clear();
    prompt.answerText("wrongkey1");
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(OpenObject(9, false), kOpenDone);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    // Just the number is checked, so the wording around it may change without breaking the test.
    EXPECT_TRUE(prompt.messageTexts().at(0).contains("604")) << prompt.messageTexts().at(0).toStdString();
    // Comparing the whole folder catches a half-written plain file as well as a deleted stored
    // one.
    EXPECT_EQ(entries(path("docs")), QStringList{"report.txt.klc.kle"});
    EXPECT_EQ(Read(stored), encrypted);
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_FALSE(column(9, "LastAccessed").isValid());

    // The right key: the document becomes plain where it lies and the desktop gets that.
    prompt.clear();
    prompt.answerText(kKey);
    EXPECT_EQ(OpenObject(9, false), kOpenDone);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).kind, PromptKind::Secret) << "the key, asked once for both layers";
    EXPECT_EQ(entries(path("docs")), QStringList{"report.txt"});
    EXPECT_EQ(Read(plain), bytes);
    EXPECT_EQ(opened(), QList<QUrl>{file(plain)});
    EXPECT_TRUE(stamped(9));
}

TEST_F(OpenTest, ACatalogueBecomesTheCurrentDatabase) {
    const QString other = path("docs/other.klv");
    dbclass().createDB(other);
    // createDB makes what it creates current. Without the reset and the reopening below, row 30
    // would land in cat.klv2 and not in the catalogue the test starts from.
    dbclass().createDB(catalogue + "2");
    ResetDbState();
    OpenKlvDatabase(catalogue);
    add(30, "other.klv", "Electronic Files", {{"FilePath", other}});
    // The result differs from kOpenDone so that the caller can tell that the current catalogue has
    // changed and that ids it still holds belong to the old one.
    EXPECT_EQ(OpenObject(30, false), kOpenBecameCurrentDatabase);
    EXPECT_EQ(dbstate().CurrentDbPath, other);
    EXPECT_TRUE(opened().isEmpty());
    // stamped() reads the current catalogue, which is now other.klv, so the first one has to be
    // opened again to see its row.
    OpenKlvDatabase(catalogue);
    EXPECT_TRUE(stamped(30)) << "stamped in the catalogue it came from";
}

TEST_F(OpenTest, ANoteOpensInTheNoteEditorOnlyWhenAsked) {
    add(13, "A note", "Memo", {{"Type", "Notes"}, {"Description", "{\\rtf1 before}"}});
    QStringList given;
    // No editor: the note stays as it was.
    EXPECT_EQ(OpenObject(13, true), kOpenDone);
    // Supplies an editor factory and leaves the other two services empty. The first open after
    // this passes false and must not touch the editor, even though one is available.
    InstallOpenServices(OpenServices{
        [&] { return std::make_unique<FakeNoteEditor>("{\\rtf1 after}", &given); }, nullptr, {}});
    EXPECT_EQ(OpenObject(13, false), kOpenNothingToOpen);
    EXPECT_TRUE(given.isEmpty());

    // The editor is given the stored Description, and its content after Run is written back to the
    // row. The spy starts after the earlier opens, so the one signal belongs to this edit.
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    EXPECT_EQ(OpenObject(13, true), kOpenDone);
    EXPECT_EQ(given, QStringList{"{\\rtf1 before}"});
    EXPECT_EQ(column(13, "Description").toString(), "{\\rtf1 after}");
    EXPECT_EQ(news.size(), 1);
    EXPECT_TRUE(opened().isEmpty());
}

TEST_F(OpenTest, ANoteClosedWithoutAChangeWritesNothing) {
    add(13, "A note", "Memo", {{"Type", "Notes"}, {"Description", "{\\rtf1 as it was}"}});
    QStringList given;
    // The editor hands back exactly the text it was given, as when a user closes the note without
    // typing.
    InstallOpenServices(OpenServices{
        [&] { return std::make_unique<FakeNoteEditor>("{\\rtf1 as it was}", &given); }, nullptr, {}});
    // No write may reach the row: in a catalogue that cannot be written, none would succeed.
    ASSERT_EQ(
        sqlite3_exec(db()->connection()->db(),
                     "CREATE TRIGGER frozen BEFORE UPDATE ON Object BEGIN SELECT RAISE(ABORT, 'frozen'); END",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // With the trigger in place, an UPDATE of Object fails, be it of the text or of a stamp. No
    // question and no signal below mean that the open did not try one.
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    EXPECT_EQ(OpenObject(13, true), kOpenDone);
    EXPECT_EQ(given, QStringList{"{\\rtf1 as it was}"});
    EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.messageTexts().join(" | ").toStdString();
    EXPECT_EQ(news.size(), 0);
    EXPECT_EQ(column(13, "Description").toString(), "{\\rtf1 as it was}");
}

TEST_F(OpenTest, ADriveLetterBeforeAColonIsAPathNotAnAddress) {
    struct Case {
        QString target;
        QString message;
    };
    // One letter before the colon is read as a drive, so c:x.doc is looked for as a file and not
    // found. Two letters, as in ab:x.doc, are read as a scheme and refused. ShellOpen is called
    // directly here and offers no "open anyway", unlike a link item.
    const QList<Case> cases = {
        {"c:x.doc", "File not found."},
        {"C:\\docs\\x.doc", "File not found."},
        {"ab:x.doc", "ab:x.doc is not a web or mail address and was not opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ShellOpen(c.target);
        EXPECT_EQ(prompt.messageTexts(), QStringList{c.message});
        EXPECT_TRUE(opened().isEmpty());
    }
}

TEST_F(OpenTest, TheListOpenerShowsMemosTogetherInTheProperties) {
    add(13, "A note", "Memo", {{"Type", "Notes"}});
    add(14, "A chore", "Memo", {{"Type", "ToDo"}});
    add(15, "A box", "Memo", {{"Type", "Paper Docs"}});
    // A row is its name, whether it is selected, and its id. Item 13 stands here twice, yet the
    // Properties must be shown once for all memos, with the ids 13, 14, 15 in row order.
    const QList<ListRow> rows = {
        {"A note", true, 13}, {"A chore", true, 14}, {"A box", true, 15}, {"A note", true, 13}};
    QList<QList<qint32>> shown;
    OpenServices services;
    services.showProperties = [&](const QList<qint32>& ids) {
        shown << ids;
        // Checked inside the callback because the selection must already be set when the window
        // comes up, not just after it closes.
        EXPECT_EQ(appstate().SelectedObjectIds, ids);
        return true;
    };
    InstallOpenServices(services);
    OpenSelectedObjects(rows);
    EXPECT_EQ(shown, (QList<QList<qint32>>{{13, 14, 15}}));
    EXPECT_TRUE(opened().isEmpty());

    // A program without the Properties window says so.
    ResetOpenServices();
    prompt.answer(MsgResult::OK);
    OpenSelectedObjects(rows);
    EXPECT_EQ(
        prompt.messageTexts(),
        QStringList{
            "Memos are shown in the Properties window, which is not available in this version of Klv."});
}

TEST_F(OpenTest, AMissingDocumentIsOfferedForRestoreAndOpenedOnceMoreAfterIt) {
    const QString doc = path("docs/gone.txt");
    // Status 4 with no file on disk is the missing-with-version outcome, which the list opener
    // turns into the offer to restore.
    add(40, "gone.txt", "Electronic Files", {{"FilePath", doc}, {"Status", 4}});
    ScriptedRestore restore;
    // Writes the document as a successful restore would, so the second attempt to open it finds
    // the file.
    restore.onShow = [&](QList<qint32>&) { write("docs/gone.txt", "restored"); };
    OpenServices services;
    services.restore = &restore;
    InstallOpenServices(services);
    prompt.answer(MsgResult::Yes);
    OpenSelectedObjects({{"gone.txt", true, 40}});
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{"gone.txt does not exist." + kCrLf + "Do you wish to restore it?"});
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Question);
    EXPECT_EQ(restore.shown, QList<QList<qint32>>{{40}});
    EXPECT_EQ(opened(), QList<QUrl>{file(doc)});

    // No restore in this program: the document is only said to be missing.
    QFile::remove(doc);
    ResetOpenServices();
    prompt.clear();
    prompt.answer(MsgResult::OK);
    OpenSelectedObjects({{"gone.txt", true, 40}});
    EXPECT_EQ(prompt.messageTexts(), QStringList{"gone.txt does not exist."});
}

TEST_F(OpenTest, TheListOpenerStopsAtACatalogueAndNamesRowsThatAreGone) {
    const QString a = document(1, "a.txt");
    const QString b = document(2, "b.txt");
    const QString other = path("docs/other.klv");
    dbclass().createDB(other);
    ResetDbState();
    OpenKlvDatabase(catalogue);
    add(3, "other.klv", "Electronic Files", {{"FilePath", other}});
    add(4, "A note", "Memo", {{"Type", "Notes"}});
    bool propertiesShown = false;
    OpenServices services;
    services.showProperties = [&](const QList<qint32>&) { return propertiesShown = true; };
    InstallOpenServices(services);

    prompt.answer(MsgResult::OK);
    // Traced in order: a.txt opens, the unselected row is passed over, 77 is reported as gone, the
    // second a.txt is dropped, and other.klv becomes current and ends the run. Ids 2 and 4 belong
    // to the catalogue just left, so b.txt is not opened and the note is not shown.
    OpenSelectedObjects({{"a.txt", true, 1},
                         {"unselected", false, 2},
                         {"Gone", true, 77},
                         {"a.txt", true, 1},
                         {"other.klv", true, 3},
                         {"b.txt", true, 2},
                         {"A note", true, 4}});
    EXPECT_EQ(prompt.messageTexts(), QStringList{"Item: 'Gone' does not exist."});
    EXPECT_EQ(opened(), QList<QUrl>{file(a)}) << "each item once; nothing after the catalogue";
    EXPECT_EQ(dbstate().CurrentDbPath, other);
    EXPECT_FALSE(propertiesShown);
    (void)b;
}

// Opening documents on a share that stops answering, a plain one and a compressed one: the window
// is served while it waits, the wait shows with Cancel, and Cancel ends the whole command at once
// with the one message, opening nothing; the window made no call on the share's files.
TEST_F(OpenTest, OpeningFromAShareThatStopsAnsweringEndsAtCancelWithTheWindowServed) {
    const QString plain = document(20, "plain.txt");
    document(21, "packed.txt", Document(), ".klc");
    const QList<ListRow> rows = {{"plain.txt", true, 20}, {"packed.txt", true, 21}};
    struct Case {
        const char* what;
        std::function<void()> open;
        QStringList messages;
    };
    // The two commands end differently. OpenObject reports the silent disk itself and returns
    // kOpenDone; OpenSelectedObjects lets DiskDidNotAnswer pass to its caller and shows no message
    // of its own, hence the empty list.
    const Case cases[] = {
        {"one item",
         [] { EXPECT_EQ(OpenObject(21, false), kOpenDone); },
         {at("docs/packed.txt") + ": the disk did not answer"}},
        {"the list's rows", [&] { EXPECT_THROW(OpenSelectedObjects(rows), DiskDidNotAnswer); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.clear();
        for (int i = 0; i < c.messages.size(); ++i) prompt.answer(MsgResult::OK);
        // Set up after the documents are written and the answers queued, since from here on reads
        // in docs do not return until the disk is told to answer.
        klvtest::StalledShare share(at("docs"), prompt);
        c.open();
        share.expectEndedAtOnceWithTheWindowServed();
        // One wait for the whole command: with two rows selected, Cancel during the first must
        // also keep the second from starting.
        EXPECT_EQ(prompt.waits().size(), 1);
        EXPECT_EQ(prompt.messageTexts(), c.messages);
        EXPECT_TRUE(opened().isEmpty());
        // The held reads are let go and must have returned before the share is destroyed at the
        // end of this round and the next case stalls the same folder.
        share.disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }
    EXPECT_EQ(entries(at("docs")), (QStringList{"packed.txt.klc", "plain.txt"}));
    // The default content "text" is 4 bytes long, so the plain document is unchanged; the listing
    // above shows that nothing was unpacked beside the compressed one.
    EXPECT_EQ(QFile(plain).size(), 4);
}
