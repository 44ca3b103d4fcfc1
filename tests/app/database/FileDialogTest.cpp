/*
 * Drives ShowFileDialog through scripted answers and checks what it asks and what it returns. A
 * test queues answers on prompt in the order the dialogs and messages will appear, makes the call,
 * then reads the recorded questions back. The table kModes holds the expected request for each
 * mode string, and the tests of plain requests and remembered folders walk it. The later tests
 * make a database current first, because creating or backing up over the open file takes extra
 * questions, and they compare file digests to show that choosing a name changes no file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/shell/SpecialFolders.h"
#include "support/DbFixture.h"

using namespace klv;

namespace {

class FileDialog : public klvtest::DbFixture {
protected:
    // Asking for a folder that already exists is fine: mkpath succeeds then too, so modes of one
    // group can share a folder.
    QString folder(const QString& name) {
        const QString p = path(name);
        QDir().mkpath(p);
        return p;
    }
    // Takes a full path, unlike folder(), which takes a name. An existing file is cut to the three
    // bytes written here, and the file is closed on return, so a digest taken afterwards sees
    // them.
    QString touch(const QString& p) {
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        return p;
    }
    // The last dialog's request; without one the test fails and reads a blank request.
    FileDialogRequest lastRequest() {
        if (prompt.questions().isEmpty()) {
            // ADD_FAILURE rather than ASSERT, which can't be used in a function that returns a
            // value.
            ADD_FAILURE() << "no dialog was shown";
            return {};
        }
        return prompt.lastQuestion().file;
    }
};

// What one mode string must produce. The mode is also the dialog's title, and modes with the same
// group share one remembered folder.
struct ModeCase {
    const char* mode;
    FileDialogKind kind;
    const char* filter;
    const char* ext;
    bool overwritePrompt;
    bool folderMustExist;
    FolderGroup group;
};

const ModeCase kModes[] = {
    {"Open Database", FileDialogKind::Open, "Ledgerly Database (*.KLV)|*.klv", "klv", true, true,
     FolderGroup::OpenDb},
    {"Repair Database", FileDialogKind::Open, "Ledgerly Database (*.KLV)|*.klv", "klv", true, true,
     FolderGroup::OpenDb},
    {"Synchronize Database", FileDialogKind::Open, "Ledgerly Database (*.KLV)|*.klv", "klv", true, true,
     FolderGroup::OpenDb},
    {"Create Database", FileDialogKind::Save, "Ledgerly Database (*.KLV)|*.klv", "klv", true, true,
     FolderGroup::CreateDb},
    {"Backup Database", FileDialogKind::Save, "Ledgerly Database (*.KLV)|*.klv", "klv", true, true,
     FolderGroup::BackupDb},
    {"New document as", FileDialogKind::Save, "Ledgerly Database (*.KLV)|*.klv", "klv", true, true,
     FolderGroup::NewDoc},
    {"Select Documents", FileDialogKind::OpenMany, "All Files|*.*", "*", false, false, FolderGroup::Document},
    {"Select a document", FileDialogKind::Open, "All Files|*.*", "*", false, false, FolderGroup::Document},
};

TEST_F(FileDialog, EachModeShowsItsDialogAndCancelGivesNothing) {
    for (const ModeCase& c : kModes) {
        prompt.cancel();
        EXPECT_EQ(ShowFileDialog(QLatin1String(c.mode), nullptr), QString()) << c.mode;
        // lastRequest() returns by value; binding it to a const reference keeps the copy alive to
        // the end of the pass.
        const FileDialogRequest& r = lastRequest();
        EXPECT_EQ(r.kind, c.kind) << c.mode;
        EXPECT_EQ(r.title, QLatin1String(c.mode));
        EXPECT_EQ(r.filter, QLatin1String(c.filter)) << c.mode;
        EXPECT_EQ(r.filterIndex, 1);
        EXPECT_EQ(r.defaultSuffix, QLatin1String(c.ext)) << c.mode;
        EXPECT_EQ(r.overwritePrompt, c.overwritePrompt) << c.mode;
        EXPECT_EQ(r.folderMustExist, c.folderMustExist) << c.mode;
        // Even the open modes don't insist on an existing file, so a typed name comes back
        // unchecked.
        EXPECT_FALSE(r.fileMustExist) << c.mode;
        // Nothing has been chosen and there is no MyCabs folder, so each mode falls back to the
        // documents folder.
        EXPECT_EQ(r.startFolder, DocumentsFolder()) << c.mode;
        EXPECT_EQ(FileDialogModeOf(QLatin1String(c.mode))->group, c.group);
    }
}

TEST_F(FileDialog, UnknownModesAskNothing) {
    // Mode names match exactly: a different case, a trailing space or an empty string is an
    // unknown mode. No answer is queued because no dialog may appear.
    for (const char* mode : {"open database", "Open Database ", "", "Select documents"}) {
        EXPECT_EQ(ShowFileDialog(QLatin1String(mode), nullptr), QString()) << mode;
    }
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(FileDialog, NewDocumentAsTakesTheCallersFilter) {
    prompt.cancel().cancel();
    ShowFileDialog(QStringLiteral("New document as"), nullptr, QStringLiteral("doc"),
                   QStringLiteral("Word Document|*.doc"));
    EXPECT_EQ(lastRequest().defaultSuffix, QStringLiteral("doc"));
    EXPECT_EQ(lastRequest().filter, QStringLiteral("Word Document|*.doc"));
    // Without a default extension the database filter applies.
    ShowFileDialog(QStringLiteral("New document as"), nullptr, QString(),
                   QStringLiteral("Word Document|*.doc"));
    EXPECT_EQ(lastRequest().filter, QStringLiteral("Ledgerly Database (*.KLV)|*.klv"));
}

TEST_F(FileDialog, DatabaseModesStartInMyCabsWhenItExists) {
    QDir().mkpath(DocumentsFolder() + QStringLiteral("MyCabs"));
    prompt.cancel().cancel();
    ShowFileDialog(QStringLiteral("Open Database"), nullptr);
    EXPECT_EQ(lastRequest().startFolder, DocumentsFolder() + QStringLiteral("MyCabs"));
    // The document modes don't look for MyCabs, even when it exists.
    ShowFileDialog(QStringLiteral("Select a document"), nullptr);
    EXPECT_EQ(lastRequest().startFolder, DocumentsFolder());
}

// Tries each ordered pair of modes. After a choice in "Open Database", for example, "Repair
// Database" starts in the chosen folder, while "Backup Database" still starts in the documents
// folder.
TEST_F(FileDialog, AChosenFolderIsRememberedForItsGroupOnly) {
    for (const ModeCase& chosenIn : kModes) {
        // Without this, the folder chosen in an earlier pass would still be remembered for its
        // group, and the fallback expected below would not hold.
        ResetRememberedFolders();
        const QString where = folder(QStringLiteral("chosen-") + QString::number(int(chosenIn.group)));
        prompt.answerFile(where + QStringLiteral("/file.klv"));
        ShowFileDialog(QLatin1String(chosenIn.mode), nullptr);
        for (const ModeCase& next : kModes) {
            // A cancelled dialog leaves the remembered folder alone, so the inner passes don't
            // disturb each other.
            prompt.cancel();
            ShowFileDialog(QLatin1String(next.mode), nullptr);
            const QString expected = next.group == chosenIn.group ? where : DocumentsFolder();
            EXPECT_EQ(lastRequest().startFolder, expected) << chosenIn.mode << " -> " << next.mode;
        }
    }
}

TEST_F(FileDialog, SeveralDocumentsComeAsFolderAndNamesSeparatedByNul) {
    const QString where = folder(QStringLiteral("docs2"));
    // The space in the second name shows why a space could not serve as the separator.
    prompt.answerFiles({where + QStringLiteral("/a.txt"), where + QStringLiteral("/b c.pdf")});
    const QString chosen = ShowFileDialog(QStringLiteral("Select Documents"), nullptr);
    // The folder comes first, then the bare names, with a NUL between the parts and none at the
    // end.
    EXPECT_EQ(chosen,
              where + QChar(u'\0') + QStringLiteral("a.txt") + QChar(u'\0') + QStringLiteral("b c.pdf"));
    EXPECT_EQ(RememberedFolder(FolderGroup::Document), where);
    // A single file chosen in the same mode comes back as a plain full path, so a caller must tell
    // the two forms apart by the NUL.
    prompt.answerFile(where + QStringLiteral("/a.txt"));
    EXPECT_EQ(ShowFileDialog(QStringLiteral("Select Documents"), nullptr), where + QStringLiteral("/a.txt"));
}

TEST_F(FileDialog, OpenModesAcceptANameThatDoesNotExist) {
    const QString missing = path(QStringLiteral("nothing.klv"));
    prompt.answerFile(missing);
    EXPECT_EQ(ShowFileDialog(QStringLiteral("Open Database"), nullptr), missing);
}

TEST_F(FileDialog, CreateOverAnotherExistingFileLeavesItForTheNewDatabaseToReplace) {
    const QString target = touch(path(QStringLiteral("old.klv")));
    const QByteArray before = klvtest::FileDigest(target);
    // Only the file answer is queued: the target isn't the open database, so no message follows
    // the dialog.
    prompt.answerFile(target);
    EXPECT_EQ(ShowFileDialog(QStringLiteral("Create Database"), nullptr), target);
    // A creation that fails must not have cost the file.
    EXPECT_EQ(klvtest::FileDigest(target), before);
}

// The open database chosen under several spellings: the path itself, another spelling, a
// symbolic link and a hard link all name the same file.
QStringList spellingsOf(const QString& db, const QString& dir) {
    const QString link = dir + QStringLiteral("/link.klv");
    const QString hard = dir + QStringLiteral("/hard.klv");
    // On Unix this makes a symbolic link, which resolving the path leads back to db. The hard link
    // below is a second name for the same file, so only comparing file identity reveals it.
    QFile::link(db, link);
    ::link(QFile::encodeName(db).constData(), QFile::encodeName(hard).constData());
    // The order matters: a test below takes the symbolic link as element 2. The second spelling
    // works only if the folder "sub" exists and the database is called open.klv.
    return {db, dir + QStringLiteral("/./sub/../open.klv"), link, hard};
}

TEST_F(FileDialog, CreateOverTheOpenDatabaseAsksAndNoKeepsIt) {
    const QString db = makeDatabase(QStringLiteral("open.klv"));
    QDir().mkpath(path(QStringLiteral("sub")));
    makeCurrent(db);
    const QByteArray before = klvtest::FileDigest(db);
    for (const QString& spelling : spellingsOf(db, dir.path())) {
        // Drops the questions of the previous spelling, so that the count and the indexes below
        // refer to this pass alone.
        prompt.clear();
        prompt.answerFile(spelling).answer(MsgResult::No);
        EXPECT_EQ(ShowFileDialog(QStringLiteral("Create Database"), nullptr), QString())
            << spelling.toStdString();
        // Question 0 is the file dialog and question 1 the message; the assertion stops the test
        // before a missing one is read.
        ASSERT_EQ(prompt.questions().size(), 2);
        // The message quotes the name as it was chosen, while the current path keeps its own
        // spelling.
        EXPECT_EQ(prompt.question(1).text,
                  spelling + QStringLiteral(" - is currently open, overwrite and create a new one?"));
        EXPECT_EQ(prompt.question(1).buttons, MsgButtons::YesNo);
        EXPECT_EQ(prompt.question(1).icon, MsgIcon::Information);
        EXPECT_TRUE(HasOpenConnection());
        EXPECT_EQ(dbstate().CurrentDbPath, db);
    }
    EXPECT_EQ(klvtest::FileDigest(db), before);
}

TEST_F(FileDialog, CreateOverTheOpenDatabaseThroughALinkClosesItFirstOnYes) {
    const QString db = makeDatabase(QStringLiteral("open.klv"));
    QDir().mkpath(path(QStringLiteral("sub")));
    const QString link = spellingsOf(db, dir.path())[2];
    makeCurrent(db);
    // Gives the closing a workspace to drop, so that the null check below proves something.
    dbstate().MainWorkspace =
        dao::DBEngine::CreateWorkspace(QStringLiteral("MainWs"), QStringLiteral("admin"), {});
    // A second pointer to the connection, so that it can still be asked whether it is open after
    // dbstate has let go of it.
    dao::DatabasePtr connection = dbstate().CurrentDb;
    prompt.answerFile(link).answer(MsgResult::Yes);
    EXPECT_EQ(ShowFileDialog(QStringLiteral("Create Database"), nullptr), link);
    EXPECT_FALSE(connection->IsOpen());
    EXPECT_FALSE(dbstate().CurrentDb);
    EXPECT_FALSE(dbstate().MainWorkspace);
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
    EXPECT_EQ(host.events.count("contentsReplaced"), 1);
    // Closed, but still there until the caller's complete new file takes its place.
    EXPECT_TRUE(QFileInfo::exists(link));
    // exists() follows symbolic links, so the check above already needs the target; this one names
    // the database file itself.
    EXPECT_TRUE(QFileInfo::exists(db));
}

TEST_F(FileDialog, BackupRefusesTheOpenDatabaseUnderAnySpellingAndAsksAgain) {
    const QString db = makeDatabase(QStringLiteral("open.klv"));
    QDir().mkpath(path(QStringLiteral("sub")));
    makeCurrent(db);
    const QByteArray before = klvtest::FileDigest(db);
    const QString old = touch(path(QStringLiteral("old-backup.klv")));
    for (const QString& spelling : spellingsOf(db, dir.path())) {
        prompt.clear();
        // Three steps for each spelling: the open file is chosen, the refusal is acknowledged, and
        // the repeated dialog gets an acceptable file.
        prompt.answerFile(spelling).answer(MsgResult::OK).answerFile(old);
        EXPECT_EQ(ShowFileDialog(QStringLiteral("Backup Database"), nullptr), old) << spelling.toStdString();
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{QStringLiteral("Cannot replace open database: ") + spelling});
        ASSERT_EQ(prompt.questions().size(), 3);
        EXPECT_EQ(prompt.question(1).icon, MsgIcon::None);
    }
    EXPECT_EQ(klvtest::FileDigest(db), before);
    // An existing backup is left for the compaction to replace.
    EXPECT_TRUE(QFile::exists(old));
    // A cancel of the repeated dialog gives nothing.
    prompt.clear();
    prompt.answerFile(db).answer(MsgResult::OK).cancel();
    EXPECT_EQ(ShowFileDialog(QStringLiteral("Backup Database"), nullptr), QString());
}

TEST_F(FileDialog, BackupRefusesTheWorkingCopyTheDatabaseIsOpenFrom) {
    QDir().mkpath(path(QStringLiteral("ro")));
    const QString db = makeDatabase(QStringLiteral("ro/shelf.klv"));
    // Both the file and its folder must be read-only before makeCurrent, which then opens the
    // database from a working copy.
    attributes.setAttributes(db, attr::ReadOnly);
    attributes.setAttributes(path(QStringLiteral("ro")), attr::ReadOnly);
    makeCurrent(db);
    const QString copy = dbstate().WorkingDbPath;
    // If the two paths were equal, the test would only repeat the refusal of the database's own
    // path.
    ASSERT_NE(copy, db);
    prompt.answerFile(copy).answer(MsgResult::OK).cancel();
    EXPECT_EQ(ShowFileDialog(QStringLiteral("Backup Database"), nullptr), QString());
    EXPECT_EQ(prompt.messageTexts(), QStringList{QStringLiteral("Cannot replace open database: ") + copy});
    EXPECT_TRUE(HasOpenConnection());
}

}  // namespace
