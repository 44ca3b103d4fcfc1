// The Properties dialog's version and file commands driven as a user drives them: removing
// archived and migrated versions kept on media, and pointing an entry whose document has gone
// at another file.
#include <sys/mount.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "app/database/ObjectRecord.h"
#include "app/explorer/ExplorerFixture.h"
#include "app/properties/Relink.h"
#include "app/properties/VersionRemoval.h"
#include "app/properties/ui/Properties.h"
#include "app/properties/ui/PropertiesDialogFixture.h"
#include "app/storage/MediaTestSupport.h"
#include "app/storage/media/ui/frmGetVolInfo.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"
#include "support/BlockedRead.h"
#include "support/DiskCalls.h"
#include "support/Modal.h"
#include "support/TurnReadClock.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;
using namespace std::chrono_literals;

namespace {

// Asked when no other version of either kind is left. Removing the last archived version while a
// migrated one remains does not bring it up.
const QString kOnlyVersion =
    "This is the only archived/migrated version.\r\nIf you remove this version, you will not be able to "
    "restore the file.\r\nDo you want to remove it?";

// A test lays out rows with setFlags and addVersion, and files with put, before it opens the
// dialog. It then picks a version, removes it, and compares rows, files and widgets. Row and copy
// are made separately, so a test can let them disagree. Answers to questions are queued before the
// click that raises them, because remove returns after the whole command has run.
class VersionCommands : public propertiestest::PropertiesDialogFixture {
protected:
    void SetUp() override {
        PropertiesDialogFixture::SetUp();
        // Two media that hold copies: an archive disk with a label file and a migration stick.
        mount("arch", DriveType::Removable, "ARCH");
        // The label file holds the volume name and the label with a colon between them. "ARCH:Box
        // 1" matches the VolName "ARCH" and Label "Box 1" given to the versions kept there.
        put("arch/klv.lbl", "ARCH:Box 1");
        mount("mig", DriveType::Removable, "MIG");
        put("mig/klv.lbl", "MIG:Shelf");
    }
    // Makes a plain folder and enters it in volumes as a medium; the system's own mount is not
    // called. A failed assertion here leaves this helper, not the calling test.
    void mount(const QString& folder, DriveType type, const QString& name) {
        ASSERT_TRUE(QDir().mkpath(path(folder)));
        volumes.add(path(folder), type, name);
    }
    // Creates the folders on the way and replaces an existing file. The file is closed when f goes
    // out of scope, so the bytes are on disk once this returns.
    void put(const QString& relative, const QByteArray& bytes = "copy") {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A trigger that makes the engine refuse a write, as a failing disk would.
    void refuse(const QString& trigger) { db->connection()->exec(trigger); }
    bool exists(const QString& relative) const { return QFile::exists(path(relative)); }
    // Converts a test path into the form the rows hold, relative to the catalogue in use, so that
    // expectations are compared in that same form.
    QString stored(const QString& relative) const {
        QString p = path(relative);
        return MakeStoredPath(file, p, false);
    }
    // A version of the report (row 10) whose copy lies in a folder of a medium.
    void addVersion(const QString& type, int number, const QString& folder, const QString& volName,
                    const QString& label, const QString& uniqueName = QString()) {
        // The number feeds several fields: type "A" and 2 give Version "Ver2", the date day(22)
        // and the comment "A2", by which tests tell which version is shown. With an empty
        // UniqueName the copy is expected under the source's name, report.DOC, in the destination
        // folder; otherwise under the unique name.
        addRow(db, "Migration",
               {{"ObjectID", 10},
                {"Type", type},
                {"Version", "Ver" + QString::number(number)},
                {"Source", path("report.DOC")},
                {"Destination", stored(folder) + "/"},
                {"UniqueName", uniqueName},
                {"ArchMigDate", day(20 + number)},
                {"VolName", volName},
                {"Label", label},
                {"StoreType", "Removable"},
                {"Comment", type + QString::number(number)}});
    }
    // Writes the item's summary of its versions, which is stored apart from the Migration rows. A
    // test has to keep the two in step itself, or leave them apart on purpose.
    void setFlags(int status, const QString& archived, const QString& migrated) {
        execute(QString("UPDATE Object SET Status = %1, Archived = '%2', Migrated = '%3' WHERE ObjectID = 10")
                    .arg(status)
                    .arg(archived, migrated));
    }
    // Lists the whole Migration table as "A:Ver1" entries. The order is that of text, so Ver10
    // comes before Ver2, unlike in the dialog's lists.
    QStringList versions() {
        QStringList out;
        const dao::RecordsetPtr rs =
            db->OpenRecordset("select Type, Version from Migration order by Type, Version");
        for (; !rs->IsEOF(); rs->MoveNext())
            out << rs->Field("Type").toString() + ":" + rs->Field("Version").toString();
        return out;
    }

    // Two archived versions whose copies lie outside the catalogue's folders; Ver1's copy is returned.
    QString outsideVersions(const QTemporaryDir& elsewhere) {
        // Having two versions keeps the question about the only version out of the tests that
        // remove Ver1.
        setFlags(14, "A-2", "No");
        for (const int n : {1, 2}) {
            QString folder = elsewhere.filePath("v" + QString::number(n));
            addRow(db, "Migration",
                   {{"ObjectID", 10},
                    {"Type", "A"},
                    {"Version", "Ver" + QString::number(n)},
                    {"Source", path("report.DOC")},
                    {"Destination", MakeStoredPath(file, folder, false) + "/"},
                    {"StoreType", "Fixed"}});
            QDir().mkpath(folder);
            QFile out(folder + "/report.DOC");
            // Opening for writing is enough to create the empty copy. EXPECT is used because
            // ASSERT cannot return from a function that has a result.
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        }
        return elsewhere.filePath("v1/report.DOC");
    }

    static QStringList entries(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    // Picks a version in one of the two lists, as a click on the entry does.
    void pick(const char* list, const QString& version) {
        QComboBox* box = child<QComboBox>(list);
        // findText matches the whole text, so "Ver1" does not find "Ver10". A missing entry gives
        // -1, which the assertion stops before it is used as an index.
        const int at = box->findText(version);
        ASSERT_GE(at, 0) << version.toStdString();
        box->setCurrentIndex(at);
        // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is
        // sent by hand.
        emit box->activated(at);
    }
    void remove() { QTest::mouseClick(child<QPushButton>("cmdAMDelete"), Qt::LeftButton); }
    QString shownComment() { return child<QPlainTextEdit>("MA_Description")->toPlainText(); }
    // Reads the row afresh at each call. The result is dereferenced unchecked, so the id must
    // exist.
    ObjectRecord row(qint32 id) { return *ReadObjectByID(db, id); }
};

// Removing an archived version while others of its kind remain: no question, the copy goes,
// the neighbour is shown, and the item's row is not written.
struct NeighbourCase {
    const char* removed;
    QStringList left;
    // The version shown afterwards: the next one in the list, or the previous one when the last
    // was removed, as with Ver10 giving way to Ver2.
    const char* shown;
};

TEST_F(VersionCommands, AVersionLeavesItsListForItsNeighbourAndTakesItsCopy) {
    const NeighbourCase cases[] = {
        {"Ver1", {"Ver2", "Ver10"}, "Ver2"},
        {"Ver2", {"Ver1", "Ver10"}, "Ver10"},
        {"Ver10", {"Ver1", "Ver2"}, "Ver2"},
    };
    for (const NeighbourCase& c : cases) {
        SCOPED_TRACE(c.removed);
        // The case before has removed a version, so each case starts from an empty table and adds
        // its three again.
        execute("DELETE FROM Migration");
        setFlags(14, "A-10", "No");
        // The numbers 1, 2 and 10 tell the two orders apart: sorted as text, Ver10 would stand
        // before Ver2.
        for (const int n : {1, 2, 10}) {
            addVersion("A", n, "arch/store" + QString::number(n), "ARCH", "Box 1");
            put("arch/store" + QString::number(n) + "/report.DOC");
        }
        open({10});
        showTab("Status");
        QComboBox* archived = child<QComboBox>("MA_ArchVer");
        EXPECT_EQ(entries(archived), QStringList({"Ver1", "Ver2", "Ver10"}))
            << "in the order of their numbers";
        pick("MA_ArchVer", c.removed);
        // Cuts off "Ver", so "Ver10" gives "10", which leads to the comment "A10" and the folder
        // arch/store10.
        const QString number = QString(c.removed).mid(3);
        EXPECT_EQ(shownComment(), "A" + number);
        {
            // Every look at the copy's medium, and its deletion, is made off the window's thread.
            klvtest::DiskCalls disk(path("arch"));
            remove();
            // Without this check the loop below would also pass if no disk call had been recorded
            // at all.
            EXPECT_GT(disk.calls().size(), 0) << "the copy's medium was reached";
            for (const auto& call : disk.onWindowThread())
                ADD_FAILURE() << (call.op + " " + call.path).toStdString();
        }
        EXPECT_EQ(entries(archived), c.left);
        EXPECT_EQ(archived->currentText(), c.shown);
        EXPECT_EQ(shownComment(), "A" + QString(c.shown).mid(3)) << "the neighbour's fields";
        EXPECT_FALSE(exists("arch/store" + number + "/report.DOC"));
        for (const QString& other : c.left)
            EXPECT_TRUE(exists("arch/store" + other.mid(3) + "/report.DOC")) << other.toStdString();
        EXPECT_FALSE(versions().contains(QString("A:") + c.removed));
        EXPECT_EQ(row(10).Status, 14);
        // "A-10" stays even in the case where Ver10 itself was removed.
        EXPECT_EQ(row(10).Archived, "A-10") << "the row is not written while the kind has versions";
        // The dialog is closed before the next case empties the table it was showing.
        dialog.reset();
        expectMessages({});
    }
}

// The copy's folder stops answering: the door gives the look up at the stall limit while the
// window takes its turns, the user hears once that the disk did not answer, and nothing is lost.
// Stalled before the rows are written, the version stays; once they are gone (here while the user
// is asked about a copy outside the catalogue's folders), the version goes and its copy stays.
TEST_F(VersionCommands, ACopysFolderThatStopsAnsweringIsGivenUpWithTheWindowServed) {
    struct Case {
        const char* what;
        bool whileAsked;  // the folder stops answering once the user is asked to delete the copy
        QStringList left;
    };
    const Case cases[] = {
        {"from the start", false, {"A:Ver1", "A:Ver2"}},
        {"once the rows are gone", true, {"A:Ver2"}},
    };
    // Long enough for the window to take a measurable number of turns while the disk is held, and
    // short enough to wait out in both cases.
    constexpr auto kLimit = 1500ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        execute("DELETE FROM Migration");
        QTemporaryDir elsewhere(QStringLiteral("/tmp/klv-outside-XXXXXX"));
        const QString copy = outsideVersions(elsewhere);
        mediatest::ActingPrompt acting;
        // From here on questions go to acting instead of the fixture's prompt, so answers are
        // queued there. It is declared after acting and so goes out of scope first; the installed
        // prompt outlives its use.
        klv::ScopedPrompt installed(acting);
        const ScopedDocumentReadStall stall(kLimit);
        klvtest::DiskCalls disk(elsewhere.path());
        // Counts the window's turns during the time in which a disk call is being held.
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        // Runs while the question is on screen. In the second case this is the moment between the
        // deletion of the rows and that of the copy, which cannot be reached from outside the
        // command.
        acting.whileAsked = [&](const MessageRequest& r) {
            if (r.text.endsWith("Delete it as well?")) disk.stall();
        };
        open({10});
        pick("MA_ArchVer", "Ver1");
        // Answers are used in order: the second case has the question about the copy first and the
        // notice after it, the first case the notice alone.
        if (c.whileAsked) acting.answer(MsgResult::Yes);
        acting.answer(MsgResult::OK);  // what the user is told
        // Stalling starts after open and pick, so that it is the removal that meets the silent
        // folder.
        if (!c.whileAsked) disk.stall();
        remove();
        // The turns counted must reach what is expected for 1500 ms. A window blocked by the read
        // would have taken far fewer.
        EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(kLimit)) << "the window was not served";
        EXPECT_GT(disk.calls().size(), 0) << "the copy's folder was reached";
        for (const auto& call : disk.onWindowThread())
            ADD_FAILURE() << (call.op + " " + call.path).toStdString();
        // The held calls are released and waited for before the loop body ends, because the
        // temporary folder and the disk watcher they use go away there.
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_EQ(acting.verify(), QString());
        const QStringList told = acting.messageTexts().filter(": the disk did not answer");
        ASSERT_EQ(told.size(), 1) << acting.messageTexts().join(" | ").toStdString();
        // The filter above shows that one message carries the text. This shows that the text is
        // not repeated within that message.
        EXPECT_EQ(told[0].count(": the disk did not answer"), 1) << told[0].toStdString();
        EXPECT_EQ(versions(), c.left);
        EXPECT_TRUE(QFile::exists(copy)) << "the copy is kept";
        // The list box has no kind in its entries, so "A:Ver2" is cut to "Ver2". The change is
        // made on a copy because replaceInStrings alters the list it is called on.
        EXPECT_EQ(entries(child<QComboBox>("MA_ArchVer")), QStringList(c.left).replaceInStrings("A:", ""));
        dialog.reset();
    }
}

TEST_F(VersionCommands, TheLastArchivedVersionGivesWayToTheMigratedOnes) {
    setFlags(14, "A-1", "M-1");
    addVersion("A", 1, "arch/store", "ARCH", "Box 1");
    put("arch/store/report.DOC");
    // A migrated copy kept under a name of its own, compressed.
    addVersion("M", 1, "mig/store", "MIG", "Shelf", "u17.doc");
    // The row says u17.doc while the file carries the compressed ending, so the removal has to
    // find the copy under the longer name.
    put("mig/store/u17.doc.klc");
    open({14});  // by the reference
    showTab("Status");
    pick("MA_ArchVer", "Ver1");
    // The spy is set up after opening and picking, so that it counts what the removal itself
    // announces.
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    // No answer is queued: a migrated version remains, so this removal must not ask.
    remove();
    EXPECT_FALSE(exists("arch/store/report.DOC"));
    QComboBox* archived = child<QComboBox>("MA_ArchVer");
    EXPECT_EQ(archived->count(), 0);
    EXPECT_FALSE(archived->isEnabled());
    EXPECT_EQ(shownComment(), "M1") << "the migrated version is shown";
    EXPECT_EQ(child<QLineEdit>("MA_VolName")->text(), "MIG");
    // Status goes from 14 to 10 with the last archived version, and further down from 10 to 8 with
    // the last migrated one.
    EXPECT_EQ(row(10).Status, 10);
    EXPECT_EQ(row(10).Archived, "No");
    EXPECT_EQ(row(10).Migrated, "M-1");
    EXPECT_EQ(row(14).Status, 0) << "only the master row is written";
    EXPECT_FALSE(child<QCheckBox>("Archived")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("Migrated")->isChecked());
    ASSERT_EQ(news.size(), 1) << "the item's rows in the lists lose their letter";
    // The item was opened by its reference 14, yet the change is announced for the master 10, the
    // row that was written.
    EXPECT_EQ(news[0][0].value<QList<qint32>>(), QList<qint32>({10}));

    // The only version left: asked first, kept on Cancel; its compressed copy goes on OK.
    prompt.answer(MsgResult::Cancel);
    remove();
    EXPECT_EQ(versions(), QStringList({"M:Ver1"}));
    EXPECT_TRUE(exists("mig/store/u17.doc.klc"));
    prompt.answer(MsgResult::OK);
    remove();
    // Version and copy both go after the OK, although the dialog had already asked and been
    // refused once.
    EXPECT_EQ(versions(), QStringList());
    EXPECT_FALSE(exists("mig/store/u17.doc.klc"));
    for (const char* name : {"MA_ArchVer", "MA_MigVer", "MA_Label", "MA_Description", "cmdAMDelete"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    EXPECT_EQ(child<QComboBox>("MA_MigVer")->count(), 0);
    EXPECT_TRUE(child<QLineEdit>("MA_VolName")->text().isEmpty());
    EXPECT_EQ(row(10).Status, 8);
    EXPECT_EQ(row(10).Migrated, "No");
    // Both attempts asked; the first answer is not remembered for the second.
    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.question(0).shownCaption(), "Remove last version?");
    // Nothing pending: the dialog closes without a question, and nothing was written over.
    EXPECT_FALSE(child<QPushButton>("Apply")->isEnabled());
    // Escape with edits pending would raise a further question, which the exact list of messages
    // below would show.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    expectMessages({kOnlyVersion, kOnlyVersion});
}

TEST_F(VersionCommands, AVersionOnAMediumThatIsNotMountedGoesWithoutItsCopy) {
    setFlags(6, "A-1", "M-1");
    addVersion("A", 1, "away/store", "AWAY", "Drawer");
    // The file lies just where the row points, but no volume named AWAY was added. Going by the
    // path alone would delete a file that belongs to a different medium.
    put("away/store/report.DOC");  // a folder of the fixed disk, not the medium AWAY
    // The migrated version keeps the archived one from being the last, so the request to mount the
    // medium is the one message to answer.
    addVersion("M", 1, "mig/store", "MIG", "Shelf");
    open({10});
    pick("MA_ArchVer", "Ver1");
    // Abort gives up on the copy, not on the removal: the row still goes.
    prompt.answer(MsgResult::Abort);
    remove();
    EXPECT_EQ(versions(), QStringList({"M:Ver1"}));
    EXPECT_TRUE(exists("away/store/report.DOC")) << "nothing is deleted on another medium";
    // Status falls from 6 to 2, by the same 4 as when 14 becomes 10.
    EXPECT_EQ(row(10).Status, 2);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].startsWith("Please mount media on Drive: "));
    EXPECT_TRUE(prompt.messageTexts()[0].contains("Label Name: Drawer"));
    EXPECT_TRUE(prompt.errors().isEmpty());
}

// A folder whose files cannot be deleted, as on a disc: a small file system mounted read-only
// once its files are written. Needs the right to mount.
class ReadOnlyMedium {
public:
    // The folder must exist already. Its name is kept as encoded bytes because seal and the
    // destructor need it again for their system calls.
    explicit ReadOnlyMedium(const QString& where) : where_(QFile::encodeName(where)) {
        // A refusal is remembered instead of reported, so that the test can skip where mounting is
        // not permitted. The file system is limited to 65536 bytes.
        mounted_ = ::mount("tmpfs", where_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=65536") == 0;
    }
    ~ReadOnlyMedium() {
        // MNT_DETACH takes the mount out of the tree even if something still has a file open
        // there, so the temporary folder can be cleared afterwards. Nothing is unmounted unless
        // the constructor's mount succeeded.
        if (mounted_) ::umount2(where_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool seal() {
        // A remount sets the flags anew, so the two given at mounting are repeated beside
        // MS_RDONLY. On a file system mounted read-only deletion fails even for root, which
        // permission bits would not achieve.
        return ::mount("tmpfs", where_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                       nullptr) == 0;
    }

private:
    QByteArray where_;
    bool mounted_ = false;
};

TEST_F(VersionCommands, ACopyThatCannotBeDeletedIsToldAndTheVersionStillGoes) {
    ASSERT_TRUE(QDir().mkpath(path("disc")));
    // Mounted before the files are written, because a mount hides whatever the folder held before.
    ReadOnlyMedium disc(path("disc"));
    if (!disc.mounted()) GTEST_SKIP() << "this process may not mount a file system";
    put("disc/klv.lbl", "DISC:Set 1");
    put("disc/store/report.DOC");
    // From here on nothing can be written to the disc, so its label file and the copy had to be in
    // place first.
    ASSERT_TRUE(disc.seal());
    volumes.add(path("disc"), DriveType::CDRom, "DISC");
    setFlags(14, "A-2", "No");
    addVersion("A", 1, "disc/store", "DISC", "Set 1");
    addVersion("A", 2, "arch/store", "ARCH", "Box 1");
    open({10});
    prompt.answer(MsgResult::OK);
    // Nothing is picked first: the dialog opens on Ver1, the version found gone below.
    remove();
    EXPECT_EQ(versions(), QStringList({"A:Ver2"}));
    // The file is still there after the removal, so the notice tells the truth about the copy.
    EXPECT_TRUE(exists("disc/store/report.DOC"));
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].startsWith(
        "The version was removed, but its copy could not be deleted: " + path("disc/store/report.DOC")))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_EQ(shownComment(), "A2");
    EXPECT_TRUE(prompt.errors().isEmpty());
}

// What a version's row names is not trusted: the copy goes only when the row leads to it
// without climbing, it is not read-only, and nothing else still names it.
TEST_F(VersionCommands, ACopyIsKeptWhenItsRowMisleadsOrSomethingElseStillUsesIt) {
    const QString kept = "The version was removed, but its copy was kept: ";
    struct Case {
        const char* what;
        QString destination;  // as the row holds it
        QString uniqueName;
        QString victim;  // the file that must stay
        // May be empty, which means that the case needs nothing beyond its row and its file.
        std::function<void()> arrange;
        QString told;  // the message starts so
    };
    // The first case starts from arch/store and its unique name "../victim.doc" leads to
    // arch/victim.doc. The second goes from arch/store up and into arch/other, where report.DOC
    // lies.
    const QString store = stored("arch/store");
    const Case cases[] = {
        {"a unique name that climbs", store, "../victim.doc", "arch/victim.doc", {}, kept},
        {"a destination that climbs", store + "/../other/", "", "arch/other/report.DOC", {}, kept},
        {"a read-only copy", store, "", "arch/store/report.DOC",
         [&] { attributes.setAttributes(path("arch/store/report.DOC"), attr::ReadOnly); },
         "The version was removed, but its copy could not be deleted: "},
        {"an item re-linked to the copy", store, "", "arch/store/report.DOC",
         [&] {
             // Another item whose FilePath is the copy itself; deleting the copy would take away
             // that item's document.
             addObject(db, 30, "Relinked", "Archive\\", "Electronic Files",
                       {{"FilePath", stored("arch/store/report.DOC")}});
         },
         kept},
        {"another version of the same copy", store, "", "arch/store/report.DOC",
         [&] { addVersion("M", 3, "arch/store", "ARCH", "Box 1"); }, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        execute("DELETE FROM Migration");
        // Item 30 comes from one of the cases and would go on holding the copy in the case after
        // it.
        execute("DELETE FROM Object WHERE ObjectID = 30");
        // Drops the read-only mark set by an earlier case, which would otherwise keep the copy for
        // the wrong reason.
        attributes = FakeFileAttributes();
        prompt.clear();
        setFlags(14, "A-2", "No");
        put(c.victim);
        // The climbing cases need the store folder to exist: without it "arch/store/../victim.doc"
        // would not resolve, and the file would survive without the check having done anything.
        ASSERT_TRUE(QDir().mkpath(path("arch/store")));
        // Written field by field because addVersion would pass the destination through stored,
        // while these cases need it to reach the row as given.
        addRow(db, "Migration",
               {{"ObjectID", 10},
                {"Type", "A"},
                {"Version", "Ver1"},
                {"Source", path("report.DOC")},
                {"Destination", c.destination},
                {"UniqueName", c.uniqueName},
                {"VolName", "ARCH"},
                {"Label", "Box 1"},
                {"StoreType", "Removable"}});
        addVersion("A", 2, "arch/keep", "ARCH", "Box 1");  // so the removed one is not the last
        // Calling an empty std::function throws, so the cases without preparation are passed over.
        if (c.arrange) c.arrange();
        open({10});
        pick("MA_ArchVer", "Ver1");
        prompt.answer(MsgResult::OK);
        remove();
        EXPECT_FALSE(versions().contains("A:Ver1"));
        EXPECT_TRUE(exists(c.victim));
        EXPECT_EQ(prompt.messageTexts().size(), 1);
        // value(0) yields an empty string when there was no message, so a silent removal fails the
        // check instead of reading past the list. The start alone is compared because the reasons
        // that follow differ.
        EXPECT_TRUE(prompt.messageTexts().value(0).startsWith(c.told))
            << prompt.messageTexts().value(0).toStdString();
        dialog.reset();
    }
}

// A copy outside the catalogue's folder and media is shown before it goes; No is the default.
TEST_F(VersionCommands, ACopyOutsideTheCataloguesFoldersIsAskedAbout) {
    QTemporaryDir elsewhere(QStringLiteral("/tmp/klv-outside-XXXXXX"));
    QString folder = elsewhere.path();
    // The copy is the compressed form of the source's name, so the question has to show the file
    // found on disk and not the name derived from the row.
    const QString copy = elsewhere.filePath("report.DOC.klc");
    setFlags(14, "A-2", "No");
    for (const int n : {1, 2}) {
        addRow(db, "Migration",
               {{"ObjectID", 10},
                {"Type", "A"},
                {"Version", "Ver" + QString::number(n)},
                {"Source", path("report.DOC")},
                {"Destination", MakeStoredPath(file, folder, false)},
                {"StoreType", "Fixed"}});
    }
    // Both rows were given the same folder. Ver2 is moved to a folder of its own, or it would
    // still name the copy of Ver1 and that copy would be kept without a question.
    execute("UPDATE Migration SET Destination = '" + elsewhere.path() + "/v2' WHERE Version = 'Ver2'");
    for (const QString& f : {copy, elsewhere.filePath("v2/report.DOC")}) {
        QDir().mkpath(QFileInfo(f).absolutePath());
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    open({10});
    pick("MA_ArchVer", "Ver1");
    prompt.answer(MsgResult::No);
    remove();
    // No spares the copy, but the version is removed all the same.
    EXPECT_EQ(versions(), QStringList({"A:Ver2"}));
    EXPECT_TRUE(QFile::exists(copy));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).text,
              "The copy of this version lies outside the folder of the catalogue:\r\n" + copy +
                  "\r\n\r\nDelete it as well?");
    // The default is an index counted from 0, so 1 is the second button.
    EXPECT_EQ(prompt.question(0).defaultButton, 1) << "No is the default";
    prompt.clear();
    // The order matters: whether to remove the only version is asked before anything is said about
    // its copy.
    prompt.answer(MsgResult::OK).answer(MsgResult::Yes);  // the only version left; the copy
    remove();
    EXPECT_EQ(versions(), QStringList());
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("v2/report.DOC")));
    EXPECT_TRUE(prompt.errors().isEmpty());
}

// A copy that another item still names is kept, and the user is not asked whether to delete it:
// the answer would not count.
TEST_F(VersionCommands, ACopyStillNamedIsKeptWithoutAskingAboutIt) {
    QTemporaryDir elsewhere(QStringLiteral("/tmp/klv-outside-XXXXXX"));
    QString copy = outsideVersions(elsewhere);
    // This item is there before the removal starts, so the use of the copy can be noticed before
    // any question is put.
    addObject(db, 30, "Relinked", "Archive\\", "Electronic Files",
              {{"FilePath", MakeStoredPath(file, copy, false)}});
    open({10});
    pick("MA_ArchVer", "Ver1");
    prompt.answer(MsgResult::OK);  // told why the copy stays
    remove();
    EXPECT_EQ(versions(), QStringList({"A:Ver2"}));
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_TRUE(prompt.errors().isEmpty()) << prompt.errors().join(" | ").toStdString();
    // One message in all: the notice. A question about deleting the copy would have made it two.
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_EQ(prompt.messageTexts()[0], "The version was removed, but its copy was kept: " + copy +
                                            "\r\nAnother item or version still uses it.");
}

// An item that comes to name the copy while the user is asked about it (another window or
// process files it meanwhile) keeps it, though the user said Yes.
TEST_F(VersionCommands, ACopyNamedWhileTheUserIsAskedIsKept) {
    QTemporaryDir elsewhere(QStringLiteral("/tmp/klv-outside-XXXXXX"));
    QString copy = outsideVersions(elsewhere);
    mediatest::ActingPrompt acting;
    klv::ScopedPrompt installed(acting);
    // The item is added while the question is open, later than any check made before asking. The
    // copy survives only if its use is looked up again after the answer.
    acting.whileAsked = [&](const MessageRequest& r) {
        if (r.text.endsWith("Delete it as well?"))
            addObject(db, 30, "Filed meanwhile", "Archive\\", "Electronic Files",
                      {{"FilePath", MakeStoredPath(file, copy, false)}});
    };
    open({10});
    pick("MA_ArchVer", "Ver1");
    // Yes agrees to the deletion, and OK closes the notice that the copy was kept after all.
    acting.answer(MsgResult::Yes).answer(MsgResult::OK);
    remove();
    EXPECT_EQ(versions(), QStringList({"A:Ver2"}));
    EXPECT_TRUE(QFile::exists(copy)) << "deleted while an item names it";
    EXPECT_EQ(acting.verify(), QString());
    // The first text is the question and the second the notice, which is why index 1 is compared.
    ASSERT_EQ(acting.messageTexts().size(), 2);
    EXPECT_EQ(acting.messageTexts()[1], "The version was removed, but its copy was kept: " + copy +
                                            "\r\nAnother item or version still uses it.");
}

TEST_F(VersionCommands, AFailingWriteKeepsTheVersionAndItsCopy) {
    setFlags(14, "A-1", "No");
    addVersion("A", 1, "arch/store", "ARCH", "Box 1");
    put("arch/store/report.DOC");
    // RAISE(ABORT) makes the DELETE fail with the text "kept", which is looked for in the error
    // box below.
    refuse("CREATE TRIGGER keep BEFORE DELETE ON Migration BEGIN SELECT RAISE(ABORT, 'kept'); END");
    open({10});
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);  // the only version; the error box
    remove();
    EXPECT_EQ(versions(), QStringList({"A:Ver1"}));
    // The copy must outlive a failed write: a version that stays in the table without its file
    // could not be restored.
    EXPECT_TRUE(exists("arch/store/report.DOC"));
    // The item's row keeps its status as well, so it still agrees with the version that stayed.
    EXPECT_EQ(row(10).Status, 14);
    EXPECT_EQ(entries(child<QComboBox>("MA_ArchVer")), QStringList({"Ver1"}));
    EXPECT_EQ(shownComment(), "A1");
    ASSERT_EQ(prompt.messageTexts().size(), 2);
    EXPECT_TRUE(prompt.messageTexts()[1].contains("kept")) << prompt.messageTexts()[1].toStdString();
}

TEST_F(VersionCommands, OnAReadOnlyDatabaseNoVersionCanBeRemoved) {
    setFlags(14, "A-1", "No");
    addVersion("A", 1, "arch/store", "ARCH", "Box 1");
    put("arch/store/report.DOC");
    // Set before opening, so that the dialog finds the database read-only when it sets up its
    // buttons.
    dbstate().DbReadOnly = true;
    open({10});
    EXPECT_FALSE(child<QPushButton>("cmdAMDelete")->isEnabled());
    // Called directly as well, because a disabled button says nothing about callers that do not go
    // through the dialog.
    EXPECT_EQ(RemoveVersion(10, "A", "Ver1").outcome, RemovalOutcome::ReadOnly);
    EXPECT_EQ(versions(), QStringList({"A:Ver1"}));
    EXPECT_TRUE(exists("arch/store/report.DOC"));
    expectMessages({});
}

// Starts with the report's document deleted and three rows standing for it: the master 10 and the
// references 14 and 16. The replacement waits on a labelled stick. Tests open with openGone, which
// deals with the notice about the missing file, then choose a file with browse and compare all
// three rows, since a new file must reach each of them or none.
class Relinking : public VersionCommands {
protected:
    void SetUp() override {
        VersionCommands::SetUp();
        // The base set-up provides the file, so it is deleted after that call. The Browse button
        // is offered because the document is gone.
        ASSERT_TRUE(QFile::remove(path("report.DOC")));
        // Arguments is a value that re-linking must clear and Keywords one that it must keep, so
        // both need something recognisable in them.
        execute("UPDATE Object SET Arguments = 'Yes', Keywords = 'tax' WHERE ObjectID = 10");
        setFlags(14, "No", "No");
        // Filed in a third place as well.
        addObject(db, 16, "Report", "Archive\\", "Electronic Files",
                  {{"MasterID", 10}, {"FilePath", "report.DOC"}, {"Status", 1}});
        mount("stick", DriveType::Removable, "STICK");
        put("stick/klv.lbl", "STICK:Box 9");
        // The text is 17 bytes long, which is the size the dialog shows later. The ending is in
        // small letters, unlike report.DOC, so that the new name can be told from the old.
        put("stick/docs/report.doc", "the report, moved");
        // With the clock held still the dates written can be compared for equality.
        Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(9, 30, 15)));
    }
    // Opens the report; the notice that its document is gone comes first.
    void openGone() {
        // Queued before open, since the notice can come up as soon as the dialog is there.
        prompt.answer(MsgResult::OK);
        open({10});
        // Lets the event loop run for a moment, so that work put off by the opening is done before
        // the tab is changed.
        QTest::qWait(20);
        showTab("Electronic Files");
    }
    // Chooses a file with "Select a File"; the answers are for the boxes that follow.
    void browse(const QString& chosen, std::initializer_list<MsgResult> answers = {}) {
        // The file dialog's answer and those for the boxes after it are all in place before the
        // click, which does not return until the command is over.
        prompt.answerFile(chosen);
        for (const MsgResult a : answers) prompt.answer(a);
        QTest::mouseClick(child<QPushButton>("Browse"), Qt::LeftButton);
    }
    QString gone() const {
        return path("report.DOC") +
               " has either been moved or deleted. There is no restorable version of this file. You can "
               "register another file with this entry by selecting another file in the 'Electronic files' "
               "Tab.";
    }
};

TEST_F(Relinking, EveryRowOfTheItemTakesTheNewFileAndItsMedium) {
    openGone();
    ASSERT_FALSE(child<QPushButton>("Browse")->isHidden());
    // Created after opening, so that it counts the announcement made by the re-linking.
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    {
        // The chosen file, and the medium it lies on, are looked at off the window's thread.
        klvtest::DiskCalls disk(path("stick"));
        browse(path("stick/docs/report.doc"));
        EXPECT_GT(disk.calls().size(), 0) << "the file was looked at";
        for (const auto& call : disk.onWindowThread())
            ADD_FAILURE() << (call.op + " " + call.path).toStdString();
    }
    // Read from the file itself, because this date belongs to the document and does not follow the
    // fixed clock.
    const QDateTime modified = QFileInfo(path("stick/docs/report.doc")).lastModified();
    for (const qint32 id : {10, 14, 16}) {
        SCOPED_TRACE(id);
        const ObjectRecord r = row(id);
        EXPECT_EQ(r.ObjectName, "report.doc");
        EXPECT_EQ(r.FilePath, stored("stick/docs/report.doc"));
        EXPECT_EQ(r.RegisteredOn, Clock::now());
        EXPECT_EQ(r.Modified, Clock::now());
        EXPECT_EQ(r.LastAccessed, Clock::now());
        // Compared in whole seconds, so that a fraction kept by the file system but not by the
        // database makes no difference.
        EXPECT_EQ(r.ObjDate1.toSecsSinceEpoch(), modified.toSecsSinceEpoch());
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Arguments, "");
        for (const QString& flag : {r.Migrated, r.Archived, r.Restored, r.Published}) EXPECT_EQ(flag, "No");
        // Volume and label come from the stick's label file, "STICK:Box 9".
        EXPECT_EQ(r.VolName, "STICK");
        EXPECT_EQ(r.Label, "Box 9");
    }
    // What the entry is besides its file stays.
    EXPECT_EQ(row(10).Keywords, "tax");
    EXPECT_EQ(row(10).Description, "The yearly report");
    // A reference keeps its own place and type: it shares the file with the master, not the
    // container.
    EXPECT_EQ(row(14).ObjectContainer, "Home\\bills\\");
    EXPECT_EQ(row(14).Type, "Copy Type");
    ASSERT_EQ(news.size(), 1);
    // One announcement carries the three ids, as all three rows were written; removing a version
    // announced the master alone.
    EXPECT_EQ(news[0][0].value<QList<qint32>>(), QList<qint32>({10, 14, 16}));

    // The document can be found again, so the button for choosing another is withdrawn.
    EXPECT_TRUE(child<QPushButton>("Browse")->isHidden());
    EXPECT_EQ(child<QLineEdit>("EFilesObjName")->text(), "report.doc");
    EXPECT_EQ(child<QLineEdit>("FilePath")->text(), path("stick/docs/report.doc"));
    EXPECT_EQ(child<QLineEdit>("FileSize")->text(), "17 Bytes");
    EXPECT_EQ(child<QLineEdit>("ObjectName")->text(), "report.doc");
    EXPECT_FALSE(child<QCheckBox>("AsTemplate")->isChecked());
    EXPECT_EQ(child<QTreeWidget>("List1")->topLevelItem(0)->text(0), "report.doc");
    EXPECT_EQ(tabs()[child<QTabBar>("TabStrip1")->currentIndex()], "Electronic Files");
    // Nothing is pending that would write the old values back.
    EXPECT_FALSE(child<QPushButton>("Apply")->isEnabled());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    // Read again after closing, to show that leaving the dialog did not put the old name back.
    EXPECT_EQ(row(10).ObjectName, "report.doc");
    expectMessages({gone()});
}

// The chosen file's folder stops answering: the look is given up at the stall limit while the
// window takes its turns, the user hears it once, and the entry keeps its old file and medium.
TEST_F(Relinking, AChosenFileWhoseFolderStopsAnsweringLeavesTheEntryAsItWas) {
    constexpr auto kLimit = 1500ms;
    openGone();
    // Taken before the attempt, so that volume and label are compared with what the row really
    // held.
    const ObjectRecord before = row(10);
    const ScopedDocumentReadStall stall(kLimit);
    klvtest::DiskCalls disk(path("stick/docs"));
    const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
    // Begins after the dialog is open, so the file chosen next is what meets the stalled folder.
    disk.stall();
    browse(path("stick/docs/report.doc"), {MsgResult::OK});  // what the user is told
    EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(kLimit)) << "the window was not served";
    EXPECT_GT(disk.calls().size(), 0) << "the file was looked at";
    for (const auto& call : disk.onWindowThread()) ADD_FAILURE() << (call.op + " " + call.path).toStdString();
    disk.answer();
    ASSERT_TRUE(klvtest::ReadsReturned());
    // All three rows are checked, as a look given up halfway must not leave some of them with the
    // new file.
    for (const qint32 id : {10, 14, 16}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(row(id).FilePath, "report.DOC");
        EXPECT_EQ(row(id).VolName, before.VolName);
        EXPECT_EQ(row(id).Label, before.Label);
    }
    EXPECT_EQ(row(10).ObjectName, "Report");
    EXPECT_EQ(row(10).Arguments, "Yes");
    EXPECT_FALSE(child<QPushButton>("Browse")->isHidden());
    expectMessages({gone(), path("stick/docs/report.doc") + ": the disk did not answer"});
}

TEST_F(Relinking, AMediumWithoutALabelFileIsAskedForUntilItGetsOne) {
    // The medium has an empty name and no klv.lbl, so neither volume nor label can be read from
    // it.
    mount("card", DriveType::Removable, "");
    put("card/report.doc");
    openGone();
    // First the user closes the volume window, is asked to retry and then names the medium.
    int shown = 0;
    // A std::function with a name, so that it can hand itself on for the second window. It and the
    // counter are captured by reference and have to live until browse returns.
    std::function<void(frmGetVolInfo*)> answer = [&](frmGetVolInfo* window) {
        if (++shown == 1) {
            window->reject();
            // Registered again before leaving, or the second window would open with nobody to fill
            // it in.
            klvtest::WhenShown<frmGetVolInfo>(answer);
            return;
        }
        window->findChild<QLineEdit*>("txtVolName")->setText("CARD");
        window->findChild<QComboBox*>("cmbVolLabels")->setEditText("Pocket");
        QTest::mouseClick(window->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    };
    klvtest::WhenShown<frmGetVolInfo>(answer);
    // The window's notice each time; retry; the volume is not renamed.
    browse(path("card/report.doc"), {MsgResult::OK, MsgResult::OK, MsgResult::OK, MsgResult::OK});
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(row(10).Label, "Pocket");
    EXPECT_EQ(row(16).Label, "Pocket");
    EXPECT_EQ(row(10).VolName, "CARD");
    // What the user typed is written to the medium in the same form as the other label files:
    // name, colon, label.
    EXPECT_EQ(readAll(path("card/klv.lbl")), "CARD:Pocket");
    const QStringList asked = prompt.messageTexts();
    EXPECT_TRUE(asked.contains("No volume information specified, retry?"));
    EXPECT_TRUE(prompt.errors().isEmpty()) << prompt.errors().join(" | ").toStdString();
}

TEST_F(Relinking, GivingUpOnTheMediumChangesNothing) {
    mount("card", DriveType::Removable, "");
    put("card/report.doc");
    openGone();
    klvtest::WhenShown<frmGetVolInfo>([](frmGetVolInfo* window) { window->reject(); });
    // Cancel at the retry question ends the whole re-linking, where OK would bring the volume
    // window back.
    browse(path("card/report.doc"), {MsgResult::OK, MsgResult::Cancel});  // the window's notice; retry?
    EXPECT_EQ(row(10).FilePath, "report.DOC");
    EXPECT_EQ(row(10).Arguments, "Yes");
    // No label file is left behind on a medium that was given up.
    EXPECT_FALSE(exists("card/klv.lbl"));
    EXPECT_FALSE(child<QPushButton>("Browse")->isHidden());
    ASSERT_FALSE(prompt.messageTexts().isEmpty());
    EXPECT_EQ(prompt.messageTexts().last(), "No volume information specified, retry?");
    EXPECT_TRUE(prompt.errors().isEmpty()) << prompt.errors().join(" | ").toStdString();
}

TEST_F(Relinking, AFileAnotherItemHoldsIsRefused) {
    put("other.doc");
    // Item 20 already holds this file, so taking it would leave two separate items with one
    // document.
    addObject(db, 20, "other.doc", "Archive\\", "Electronic Files", {{"FilePath", stored("other.doc")}});
    openGone();
    browse(path("other.doc"), {MsgResult::OK});
    EXPECT_EQ(row(10).FilePath, "report.DOC");
    EXPECT_EQ(row(10).ObjectName, "Report");
    EXPECT_FALSE(child<QPushButton>("Browse")->isHidden());
    expectMessages({gone(), "other.doc; \r\nare already registered and will not be registered."});
}

TEST_F(Relinking, TheOpenCatalogueIsRefused) {
    // The link has the name of an ordinary document but leads to the open catalogue, so a check by
    // name or ending would let it pass.
    ASSERT_TRUE(QFile::link(file, path("catalogue.doc")));
    openGone();
    browse(path("catalogue.doc"), {MsgResult::OK});
    EXPECT_EQ(row(10).FilePath, "report.DOC");
    expectMessages({gone(), path("catalogue.doc") + " is no document that can be registered."});
}

TEST_F(Relinking, ACompressedFileIsRecordedUnderItsPlainName) {
    put("stick/docs/plan.doc.klc", "packed");
    openGone();
    browse(path("stick/docs/plan.doc.klc"));
    EXPECT_EQ(row(10).ObjectName, "plan.doc");
    // The .klc ending is dropped from both name and path, though the file on disk keeps it.
    EXPECT_EQ(row(10).FilePath, stored("stick/docs/plan.doc"));
    // "packed" is 6 bytes, so the size was read from the compressed file although the row names
    // plan.doc.
    EXPECT_EQ(child<QLineEdit>("FileSize")->text(), "6 Bytes") << "found under its stored name";
    EXPECT_TRUE(child<QPushButton>("Browse")->isHidden());
    expectMessages({gone()});
}

TEST_F(Relinking, VersionsKeptInTheCatalogueShowAgainAfterwards) {
    // The Migration row exists while the flags from the set-up still say "No", so at first the
    // dialog has no Status page.
    addVersion("A", 3, "arch/store", "ARCH", "Box 1");
    openGone();
    EXPECT_FALSE(tabs().contains("Status")) << "the row says it has no version";
    browse(path("stick/docs/report.doc"));
    // Status is 5 here and 1 where no version was found. The flag "A-3" follows from the kept
    // version, Ver3.
    EXPECT_EQ(row(10).Status, 5);
    EXPECT_EQ(row(10).Archived, "A-3");
    EXPECT_EQ(row(10).Migrated, "No");
    EXPECT_EQ(row(14).Archived, "A-3");
    EXPECT_TRUE(tabs().contains("Status"));
    EXPECT_EQ(versions(), QStringList({"A:Ver3"}));
    expectMessages({gone()});
}

TEST_F(Relinking, AFailingWriteLeavesEveryRowAsItWas) {
    // The third row refuses: the two before it must not stay written.
    refuse(
        "CREATE TRIGGER keep BEFORE UPDATE ON Object WHEN NEW.ObjectID = 16 "
        "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    // The trigger is in place before the dialog opens. It refuses row 16 alone, so rows 10 and 14
    // could be written if the update were not undone as a whole.
    openGone();
    browse(path("stick/docs/report.doc"), {MsgResult::OK});  // the error box
    for (const qint32 id : {10, 14, 16}) EXPECT_EQ(row(id).FilePath, "report.DOC") << id;
    EXPECT_EQ(row(10).ObjectName, "Report");
    EXPECT_FALSE(child<QPushButton>("Browse")->isHidden());
    // The first message is the notice about the missing document, the second the error carrying
    // the trigger's text.
    ASSERT_EQ(prompt.messageTexts().size(), 2);
    EXPECT_TRUE(prompt.messageTexts()[1].contains("kept"));
}

TEST_F(Relinking, OnAReadOnlyDatabaseTheButtonIsShownDisabled) {
    dbstate().DbReadOnly = true;
    openGone();
    QPushButton* browseButton = child<QPushButton>("Browse");
    // The button still shows that another file could be chosen; it is disabled, not hidden as it
    // is when the document exists.
    EXPECT_FALSE(browseButton->isHidden());
    EXPECT_FALSE(browseButton->isEnabled());
    // The function refuses by itself too, so the row is protected without relying on the button.
    EXPECT_EQ(RelinkDocument(10, path("stick/docs/report.doc"), {}).outcome, RelinkOutcome::ReadOnly);
    EXPECT_EQ(row(10).FilePath, "report.DOC");
    expectMessages({gone()});
}

}  // namespace
