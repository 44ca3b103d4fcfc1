// The synchronization wizard driven headless: its pages and the Next and Prev buttons, the
// other catalogue chosen, created, refused or only compared, its login, and the confirmation page.
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <optional>
#include <thread>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/DbHost.h"
#include "app/database/dbclass.h"
#include "app/database/logins/LoginDigest.h"
#include "app/database/settings/KlvSettings.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/sync/DifferenceModel.h"
#include "app/sync/SyncSettings.h"
#include "app/sync/run/SyncRun.h"
#include "app/sync/ui/FrmSync.h"
#include "platform/dao/DBEngine.h"
#include "platform/fso/FileActs.h"
#include "support/AsNobody.h"
#include "support/BlockedRead.h"
#include "support/DbFixture.h"
#include "support/RecordingHost.h"
#include "support/StalledShare.h"
#include "support/TurnReadClock.h"
#include "tests/app/storage/MediaDbSupport.h"

using namespace klv;

namespace {

// The files below folder this process holds open.
QStringList openUnder(const QString& folder) {
    QStringList out;
    for (const QFileInfo& fd :
         QDir("/proc/self/fd").entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (const QString file = fd.symLinkTarget(); file.startsWith(folder + "/")) out << file;
    return out;
}

const QDateTime kOlder(QDate(2024, 5, 1), QTime(10, 0));
const QDateTime kNewer(QDate(2024, 6, 1), QTime(10, 0));

class SyncWizard : public mediatest::MediaDbTest {
protected:
    void SetUp() override {
        MediaDbTest::SetUp();
        mount("docs", DriveType::Fixed, "DATA");
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        QDir().mkpath(at("other"));
        otherPath = at("other/other.klv");
        dbclass().createDB(otherPath);
        const dao::DatabasePtr other = raw(otherPath);
        for (const dao::DatabasePtr& side : {db(), other}) {
            put(side, 1, "", "Cab", "Cabinet");
            put(side, 2, "Cab\\", "Work", "Folder");
        }
        // A memo changed later here, and a document only this catalogue holds.
        put(db(), 3, "Cab\\Work\\", "Note", "Memo", kNewer);
        put(other, 3, "Cab\\Work\\", "Note", "Memo", kOlder);
        writeFile("docs/Work/Plan.doc", "the plan");
        put(db(), 4, "Cab\\Work\\", "Plan.doc", "Electronic Files", kNewer, stored("docs/Work/Plan.doc"));
        other->Close();
    }

    static dao::DatabasePtr raw(const QString& path, bool readOnly = false) {
        return dao::DBEngine::OpenDatabase(path, false, readOnly, DatabaseConnectText());
    }
    static void put(const dao::DatabasePtr& side, int id, const QString& container, const QString& name,
                    const QString& type, const QDateTime& modified = {}, const QString& filePath = {}) {
        dao::RecordsetPtr rs = side->OpenRecordset("Object");
        rs->AddNew();
        rs->SetField("ObjectID", id);
        rs->SetField("masterID", id);
        if (!container.isEmpty()) rs->SetField("ObjectContainer", container);
        rs->SetField("ObjectName", name);
        rs->SetField("ObjectType", type);
        if (modified.isValid()) rs->SetField("Modified", modified);
        if (!filePath.isEmpty()) rs->SetField("FilePath", filePath);
        rs->Update();
    }
    // A document of the other catalogue in its folder Work, filed in Cab\Work.
    void putThere(int id, const QString& name, const QByteArray& bytes, const QDateTime& modified) {
        writeFile("other/Work/" + name, bytes);
        const dao::DatabasePtr other = raw(otherPath);
        QString there = at("other/Work/" + name);
        put(other, id, "Cab\\Work\\", name, "Electronic Files", modified,
            MakeStoredPath(otherPath, there, false));
        other->Close();
    }
    static QStringList names(const QString& path) {
        QStringList out;
        for (auto rs = raw(path, true)->OpenRecordset("select ObjectName from Object order by ObjectID");
             !rs->IsEOF(); rs->MoveNext())
            out << rs->Field("ObjectName").toString();
        return out;
    }

    template <typename W>
    static W* child(QWidget& w, const char* name) {
        W* found = w.findChild<W*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QString text(QWidget& w, const char* name) {
        if (auto* l = w.findChild<QLabel*>(name)) return l->text();
        if (auto* e = w.findChild<QLineEdit*>(name)) return e->text();
        if (auto* b = w.findChild<QAbstractButton*>(name)) return b->text();
        ADD_FAILURE() << name;
        return {};
    }
    static void click(QWidget& w, const char* name) { child<QAbstractButton>(w, name)->click(); }
    // Lets the comparison run to its end.
    static void settle(FrmSync& wizard) {
        for (int i = 0; i < 2000 && wizard.comparing(); ++i) QCoreApplication::processEvents();
        EXPECT_FALSE(wizard.comparing());
        QCoreApplication::processEvents();
    }
    // Shows the wizard, chooses the other catalogue and goes on to the page of root directories
    // with the default checks.
    void toDirectories(FrmSync& wizard) {
        wizard.show();
        chooseTarget(wizard, otherPath);
        click(wizard, "CmdNext");
        click(wizard, "CmdNext");
        ASSERT_EQ(wizard.CurrentPage(), 2);
    }
    // On to the confirmation page, the documents going to the usb stick.
    void toConfirmation(FrmSync& wizard) {
        toDirectories(wizard);
        wizard.chooseDirectory(true, at("usb"));
        click(wizard, "CmdNext");
        ASSERT_EQ(wizard.CurrentPage(), 3);
    }
    // Begins the run and takes the window's events until the wizard went (8 s at most); the time it took.
    static qint64 runUntilClosed(FrmSync& wizard) {
        QElapsedTimer clock;
        clock.start();
        click(wizard, "CmdNext");
        while (wizard.isVisible() && clock.elapsed() < 8000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(wizard.isVisible());
        return clock.elapsed();
    }
    // Chooses the other catalogue with the select button.
    void chooseTarget(FrmSync& wizard, const QString& path) {
        prompt.answerFile(path);
        click(wizard, "cmdSelectTarget");
        settle(wizard);
    }
    // The row of the list whose kind and name cell (either side) are these.
    static int rowOf(FrmSync& wizard, DiffKind kind, const QString& nameEnd) {
        const DifferenceModel& m = wizard.differences();
        for (int i = 0; i < m.rowCount(); ++i)
            if (m.rowAt(i).kind == kind &&
                (m.rowAt(i).source.text.endsWith(nameEnd) || m.rowAt(i).target.text.endsWith(nameEnd)))
                return i;
        ADD_FAILURE() << nameEnd.toStdString();
        return -1;
    }
    static void setChecked(FrmSync& wizard, int row, bool on) {
        DifferenceModel& m = wizard.differences();
        m.setData(m.index(row, DifferenceModel::KindColumn), on ? Qt::Checked : Qt::Unchecked,
                  Qt::CheckStateRole);
    }

    QString otherPath;
    QList<qint32> selection{2};
};

TEST_F(SyncWizard, PagesFollowTheTargetTheChecksAndTheDirectories) {
    FrmSync wizard(selection);
    int runs = 0;
    wizard.runSynchronization = [&] { ++runs; };
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), "Synchronize Databases");
    EXPECT_EQ(wizard.CurrentPage(), 0);
    EXPECT_FALSE(child<QPushButton>(wizard, "CmdPrev")->isEnabled());
    EXPECT_EQ(text(wizard, "lbSrcDB"), "cat.klv");

    // No target yet: Next asks for one and stays.
    prompt.answer(MsgResult::OK);
    click(wizard, "CmdNext");
    EXPECT_EQ(prompt.lastQuestion().text, "Please select a database to synchronize with.");
    EXPECT_EQ(wizard.CurrentPage(), 0);

    chooseTarget(wizard, otherPath);
    EXPECT_EQ(text(wizard, "txtSyncDB"), otherPath);
    EXPECT_EQ(text(wizard, "lbDestDB"), "other.klv");
    DifferenceModel& list = wizard.differences();
    ASSERT_GT(list.rowCount(), 0);
    EXPECT_EQ(list.headerData(DifferenceModel::DirectionColumn, Qt::Horizontal, Qt::DisplayRole), "*");
    EXPECT_EQ(child<QProgressBar>(wizard, "ProgressBar")->value(),
              child<QProgressBar>(wizard, "ProgressBar")->maximum());

    click(wizard, "CmdNext");
    EXPECT_EQ(wizard.CurrentPage(), 1);
    EXPECT_TRUE(child<QPushButton>(wizard, "CmdPrev")->isEnabled());
    EXPECT_TRUE(child<QLabel>(wizard, "Label3")->isVisible());

    // Without a document to copy no directory is needed: straight to the confirmation and back.
    // (The plan is new there: its document goes with its record.)
    const int file = rowOf(wizard, DiffKind::File, "Plan.doc");
    const int record = rowOf(wizard, DiffKind::Record, "Plan.doc");
    ASSERT_TRUE(list.isChecked(file));
    setChecked(wizard, file, false);
    setChecked(wizard, record, false);
    click(wizard, "CmdNext");
    EXPECT_EQ(wizard.CurrentPage(), 3);
    EXPECT_EQ(text(wizard, "CmdNext"), "Synchronize");
    EXPECT_TRUE(child<QLabel>(wizard, "Label9")->isVisible());
    EXPECT_FALSE(child<QLabel>(wizard, "Label3")->isVisible());
    click(wizard, "CmdPrev");
    EXPECT_EQ(wizard.CurrentPage(), 1);
    EXPECT_EQ(text(wizard, "CmdNext"), "Next");

    // A document copied to the target: only the target's directory is asked for.
    setChecked(wizard, file, true);
    setChecked(wizard, record, true);
    click(wizard, "CmdNext");
    EXPECT_EQ(wizard.CurrentPage(), 2);
    EXPECT_TRUE(child<QGroupBox>(wizard, "fraDest")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>(wizard, "fraSrc")->isEnabled());
    prompt.answer(MsgResult::OK);
    click(wizard, "CmdNext");
    EXPECT_EQ(prompt.lastQuestion().text,
              "Please select a directory for new documents copied to the target database.");
    EXPECT_EQ(wizard.CurrentPage(), 2);

    wizard.chooseDirectory(true, at("usb"));
    EXPECT_EQ(text(wizard, "txtDestVolName"), "STICK");
    EXPECT_EQ(syncfolders().LastSyncTargetFolder, at("usb"));
    click(wizard, "CmdNext");
    ASSERT_EQ(wizard.CurrentPage(), 3);
    EXPECT_TRUE(child<QPushButton>(wizard, "CmdNext")->isEnabled());
    // The confirmation shows the file the run would write, below the chosen root.
    EXPECT_EQ(list.data(list.index(file, DifferenceModel::TargetName), Qt::DisplayRole).toString(),
              at("usb/Work/Plan.doc"));
    const SyncSides sides = wizard.sides();
    EXPECT_EQ(sides.target.databasePath, otherPath);
    EXPECT_EQ(sides.target.rootDirectory, at("usb"));
    EXPECT_EQ(sides.target.volumeName, "STICK");
    EXPECT_EQ(sides.target.label, "Box 1");
    EXPECT_TRUE(sides.target.enabled);
    EXPECT_FALSE(sides.source.enabled);
    EXPECT_EQ(sides.source.databasePath, dbPath);

    const int rows = list.rowCount();
    click(wizard, "CmdNext");
    settle(wizard);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(wizard.CurrentPage(), 1);
    EXPECT_EQ(text(wizard, "CmdNext"), "Next");
    EXPECT_TRUE(child<QLabel>(wizard, "Label9")->isVisible()) << "the text above the list stays";
    EXPECT_EQ(list.rowCount(), rows);
    EXPECT_TRUE(list.isChecked(rowOf(wizard, DiffKind::File, "Plan.doc"))) << "compared afresh";
    EXPECT_EQ(list.data(list.index(file, DifferenceModel::TargetName), Qt::DisplayRole).toString(), "");
}

// A fixed disk whose file system has no name of its own: its box shows none and takes none, so
// a label typed for it is enough to synchronize onto it.
TEST_F(SyncWizard, AnUnnamedFixedDiskNeedsOnlyItsLabel) {
    mount("plain", DriveType::Fixed, "");
    FrmSync wizard(selection);
    toDirectories(wizard);
    prompt.answer(MsgResult::OK);  // the notice that the medium has no label file
    wizard.chooseDirectory(true, at("plain"));
    EXPECT_FALSE(child<QLineEdit>(wizard, "txtDestVolName")->isEnabled());
    EXPECT_EQ(text(wizard, "txtDestVolName"), "");
    child<QComboBox>(wizard, "cmbDestVolLabel")->setEditText("Shelf 2");
    click(wizard, "CmdNext");
    ASSERT_EQ(wizard.CurrentPage(), 3);
    EXPECT_TRUE(child<QPushButton>(wizard, "CmdNext")->isEnabled());
}

// The page of root directories asks only for a side that receives a document that goes with an
// item new there (its own row checked or not).
TEST_F(SyncWizard, OnlyASideThatReceivesADocumentIsAskedForItsDirectory) {
    putThere(5, "There.doc", "only there", kNewer);
    struct Case {
        const char* what;
        bool planRecord, planFile, thereRecord, thereFile;
        int page;  // after Next on the list
        bool targetAsked, sourceAsked;
    };
    const Case cases[] = {
        {"files checked, their items not", false, true, false, true, 3, false, false},
        {"items checked, their files not", true, false, true, false, 2, true, true},
        {"only the item new here", false, false, true, true, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrmSync wizard(selection);
        wizard.show();
        chooseTarget(wizard, otherPath);
        click(wizard, "CmdNext");
        setChecked(wizard, rowOf(wizard, DiffKind::Record, "Plan.doc"), c.planRecord);
        setChecked(wizard, rowOf(wizard, DiffKind::File, "Plan.doc"), c.planFile);
        setChecked(wizard, rowOf(wizard, DiffKind::Record, "There.doc"), c.thereRecord);
        setChecked(wizard, rowOf(wizard, DiffKind::File, "There.doc"), c.thereFile);
        click(wizard, "CmdNext");
        EXPECT_EQ(wizard.CurrentPage(), c.page);
        EXPECT_EQ(child<QGroupBox>(wizard, "fraDest")->isEnabled(), c.targetAsked);
        EXPECT_EQ(child<QGroupBox>(wizard, "fraSrc")->isEnabled(), c.sourceAsked);
        EXPECT_EQ(prompt.messageTexts(), QStringList{});
    }
}

// A newer copy of a document this catalogue holds takes the old one's place: the wizard asks for
// no folder, and the copy goes where this catalogue records it.
TEST_F(SyncWizard, ANewerCopyOfADocumentHereGoesToItsPlaceWithoutAskingForAFolder) {
    putThere(4, "Plan.doc", "their newer plan", kOlder);
    for (const auto& [file, when] :
         {std::pair{"docs/Work/Plan.doc", kOlder}, {"other/Work/Plan.doc", kNewer}}) {
        QFile f(at(file));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    FrmSync wizard(selection);
    wizard.show();
    chooseTarget(wizard, otherPath);
    click(wizard, "CmdNext");
    ASSERT_EQ(wizard.differences().rowAt(rowOf(wizard, DiffKind::File, "Plan.doc")).direction,
              SyncDirection::ToSource);
    click(wizard, "CmdNext");
    ASSERT_EQ(wizard.CurrentPage(), 3);
    EXPECT_EQ(prompt.messageTexts(), QStringList{});
    prompt.answer(MsgResult::OK);
    click(wizard, "CmdNext");
    for (int i = 0; i < 2000 && prompt.messageTexts().isEmpty(); ++i) QCoreApplication::processEvents();
    settle(wizard);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().first().endsWith(" 0 skipped, 0 failed."))
        << prompt.messageTexts().first().toStdString();
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), "their newer plan");
}

// Made wide (maximised on a 1366-pixel screen), the list leaves no empty band: the names and
// paths take the width, the kind, dates and direction keep theirs.
TEST_F(SyncWizard, AWideListGivesItsWidthToTheNamesAndPaths) {
    FrmSync wizard(selection);
    wizard.show();
    chooseTarget(wizard, otherPath);
    click(wizard, "CmdNext");
    auto* view = child<QTreeView>(wizard, "LstSelObjects");
    QCoreApplication::processEvents();
    const int name = view->columnWidth(DifferenceModel::SourceName);
    const int date = view->columnWidth(DifferenceModel::SourceDate);
    wizard.resize(1366, 740);
    QCoreApplication::processEvents();
    int total = 0;
    for (int c = 0; c < DifferenceModel::ColumnCount; ++c) total += view->columnWidth(c);
    EXPECT_GE(total, view->viewport()->width() - 2) << "no empty band";
    EXPECT_GE(view->columnWidth(DifferenceModel::SourceName), name + 200);
    EXPECT_NEAR(view->columnWidth(DifferenceModel::TargetName),
                view->columnWidth(DifferenceModel::SourceName), 1);
    EXPECT_EQ(view->columnWidth(DifferenceModel::SourceDate), date);
}

TEST_F(SyncWizard, TheConfirmationLocksChecksButTurnsDirections) {
    FrmSync wizard(selection);
    wizard.show();
    chooseTarget(wizard, otherPath);
    click(wizard, "CmdNext");
    DifferenceModel& list = wizard.differences();
    setChecked(wizard, rowOf(wizard, DiffKind::File, "Plan.doc"), false);
    setChecked(wizard, rowOf(wizard, DiffKind::Record, "Plan.doc"), false);
    click(wizard, "CmdNext");
    ASSERT_EQ(wizard.CurrentPage(), 3);

    const int note = rowOf(wizard, DiffKind::Record, "Note");
    ASSERT_TRUE(list.isChecked(note));
    prompt.answer(MsgResult::OK);
    setChecked(wizard, note, false);
    EXPECT_TRUE(list.isChecked(note));
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{"To make changes to your selections please use the 'Prev' button to make the "
                          "appropriate changes."});

    auto* view = child<QTreeView>(wizard, "LstSelObjects");
    view->setCurrentIndex(list.index(note, 0));
    emit view->header()->sectionClicked(DifferenceModel::DirectionColumn);
    EXPECT_EQ(list.rowAt(note).direction, SyncDirection::ToSource);
    EXPECT_EQ(list.headerData(DifferenceModel::DirectionColumn, Qt::Horizontal, Qt::DisplayRole), "<=");
    EXPECT_EQ(list.rowAt(note).colour, DifferenceColour::Red) << "the older side over the newer";
}

// The open catalogue is refused before anything could close or replace it, under any spelling.
TEST_F(SyncWizard, TheOpenCatalogueIsRefusedAsTargetAndLeftAlone) {
    QFile::link(dbPath, at("other/link.klv"));
    const QByteArray before = klvtest::FileDigest(dbPath);
    const struct {
        const char* what;
        bool createNew;
        QString path;
    } cases[] = {
        {"new, same path", true, dbPath},
        {"new, through a link", true, at("other/link.klv")},
        {"existing, same path", false, dbPath},
        {"existing, another spelling", false, at("other/../cat.klv")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.clear();
        FrmSync wizard(selection);
        wizard.show();
        child<QCheckBox>(wizard, "chkNewDatabase")->setChecked(c.createNew);
        prompt.answerFile(c.path).answer(MsgResult::OK);
        click(wizard, "cmdSelectTarget");
        settle(wizard);
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{
                      "Selected database is same as the current open database.\r\nSelect another database."});
        EXPECT_EQ(text(wizard, "txtSyncDB"), "");
        EXPECT_EQ(wizard.differences().rowCount(), 0);
        EXPECT_EQ(dbstate().CurrentDbPath, dbPath);
        EXPECT_TRUE(HasOpenConnection());
        EXPECT_EQ(klvtest::FileDigest(dbPath), before);
        EXPECT_EQ(names(dbPath), (QStringList{"Cab", "Work", "Note", "Plan.doc"}));
    }
}

TEST_F(SyncWizard, ANewTargetIsCreatedEmptyAndComparedOneWay) {
    const QString fresh = at("other/fresh.klv");
    FrmSync wizard(selection);
    wizard.show();
    child<QCheckBox>(wizard, "chkNewDatabase")->setChecked(true);
    EXPECT_EQ(text(wizard, "cmdSelectTarget"), "Select New Database");
    EXPECT_EQ(text(wizard, "lbFilterBy"), "=>");
    chooseTarget(wizard, fresh);
    EXPECT_EQ(names(fresh), QStringList{});
    EXPECT_EQ(raw(fresh, true)->OpenRecordset("select count(*) as n from UserTab")->Field("n").toInt(), 0)
        << "a new target has no login";
    const DifferenceModel& list = wizard.differences();
    int toTarget = 0;
    for (int i = 0; i < list.rowCount(); ++i) {
        EXPECT_NE(list.rowAt(i).direction, SyncDirection::ToSource);
        toTarget += list.rowAt(i).direction == SyncDirection::ToTarget;
    }
    EXPECT_EQ(toTarget, 3) << "two records and one file, all to the new catalogue";
    EXPECT_EQ(QDir(at("other")).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary left";
}

// The new catalogue takes the old file's place only once it is whole: a replacement that fails
// on the way leaves the old file as it was and nothing beside it.
TEST_F(SyncWizard, ANewTargetThatCannotReplaceTheOldFileLeavesIt) {
    dao::DBEngine::SetBusyTimeout(100);
    const dao::DatabasePtr writer = raw(otherPath);
    writer->BeginTrans(true);
    put(writer, 9, "", "Written meanwhile", "Cabinet");

    FrmSync wizard(selection);
    wizard.show();
    child<QCheckBox>(wizard, "chkNewDatabase")->setChecked(true);
    prompt.answerFile(otherPath).answer(MsgResult::OK);
    click(wizard, "cmdSelectTarget");
    settle(wizard);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"The database " + otherPath +
                                                 " is in use by another program, so it was not replaced."});
    EXPECT_EQ(text(wizard, "txtSyncDB"), "");
    EXPECT_EQ(wizard.differences().rowCount(), 0);
    writer->CommitTrans();
    writer->Close();
    EXPECT_EQ(names(otherPath), (QStringList{"Cab", "Work", "Note", "Written meanwhile"}));
    EXPECT_EQ(QDir(at("other")).entryList(QDir::Files | QDir::Hidden), QStringList{"other.klv"})
        << "nothing is left beside it";
}

// The old catalogue is replaced only while it is the file chosen: another program's save after
// the choice (as the new one is written, or at the moment it takes the old one's place) keeps the
// old file as it was saved, and is said so; the wizard chooses nothing then. Unchanged, it is
// replaced, with the flags of the rename or without.
TEST_F(SyncWizard, ANewTargetReplacesTheOldFileOnlyWhileItIsAsChosen) {
    enum class Save { None, AsWritten, AtTheMoment };
    const struct {
        const char* what;
        bool refuseFlags;
        Save save;
    } cases[] = {
        {"as chosen", false, Save::None},
        {"as chosen, without the flags of the rename", true, Save::None},
        {"saved as the new one is written", false, Save::AsWritten},
        {"saved as it is replaced", false, Save::AtTheMoment},
        {"saved as it is replaced, without the flags of the rename", true, Save::AtTheMoment},
    };
    // The same file under a name outside the watched folder: another program's save there is
    // never held with the folder's writes.
    const QString sameFile = at("same-file.klv");
    const auto saveTo = [&](const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::Append)) return QByteArray();
        f.write("a save of another program");
        f.close();
        return klvtest::FileDigest(file);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(otherPath);
        QFile::remove(sameFile);
        dbclass().createDB(otherPath);
        put(raw(otherPath), 1, "", "Kept", "Cabinet");
        ASSERT_EQ(::link(QFile::encodeName(otherPath).constData(), QFile::encodeName(sameFile).constData()),
                  0);
        QByteArray saved;
        int saves = 0;
        fso::ActHooks hooks;
        hooks.refuseRenameFlags = c.refuseFlags;
        hooks.beforeJudging = [&](const QString& movedOut) {
            if (c.save != Save::AtTheMoment || !movedOut.startsWith(at("other/"))) return;
            ++saves;
            saved = saveTo(movedOut);
        };
        const fso::ScopedActHooks actHooks(hooks);
        prompt.clear();
        FrmSync wizard(selection);
        wizard.show();
        child<QCheckBox>(wizard, "chkNewDatabase")->setChecked(true);
        std::optional<klvtest::DiskCalls> disk;
        std::thread saver;
        if (c.save == Save::AsWritten) {
            // The new catalogue's bytes wait while the old file is saved; then they go on.
            disk.emplace(at("other"));
            disk->stallWrites(".tmp");
            saver = std::thread([&] {
                for (int i = 0; i < 5000 && disk->holding() == 0; ++i) ::usleep(1000);
                ++saves;
                saved = saveTo(sameFile);
                disk->answer();
            });
        }
        prompt.answerFile(otherPath).answer(MsgResult::OK);
        click(wizard, "cmdSelectTarget");
        if (saver.joinable()) saver.join();
        settle(wizard);
        disk.reset();
        if (c.save != Save::None) {
            EXPECT_EQ(saves, 1);
            EXPECT_EQ(prompt.messageTexts(),
                      QStringList{"The database " + otherPath +
                                  " changed since it was chosen, so it was not replaced."});
            EXPECT_EQ(klvtest::FileDigest(otherPath), saved) << "the save is kept";
            EXPECT_EQ(text(wizard, "txtSyncDB"), "");
            EXPECT_EQ(wizard.differences().rowCount(), 0);
        } else {
            EXPECT_EQ(prompt.messageTexts(), QStringList{});
            EXPECT_EQ(names(otherPath), QStringList{});
            EXPECT_EQ(text(wizard, "txtSyncDB"), otherPath);
            EXPECT_GT(wizard.differences().rowCount(), 0);
        }
        EXPECT_EQ(QDir(at("other")).entryList(QDir::Files | QDir::Hidden), QStringList{"other.klv"})
            << "nothing is left beside it";
    }
}

TEST_F(SyncWizard, AReadOnlyTargetIsOnlyCompared) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    // Readable by anyone, writable by its owner only.
    ASSERT_EQ(::chmod(QFile::encodeName(t).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(at("other")).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(otherPath).constData(), 0444), 0);
    const QByteArray before = klvtest::FileDigest(otherPath);
    FrmSync wizard(selection);
    wizard.show();
    {
        klvtest::AsNobody nobody;
        ASSERT_TRUE(nobody.ok());
        prompt.answerFile(otherPath);
        click(wizard, "cmdSelectTarget");
    }
    settle(wizard);
    EXPECT_TRUE(wizard.TargetReadOnly());
    EXPECT_EQ(text(wizard, "lbDestDB"), "other.klv (Read Only)");
    EXPECT_GT(wizard.differences().rowCount(), 0) << "compared all the same";
    click(wizard, "CmdNext");
    setChecked(wizard, rowOf(wizard, DiffKind::File, "Plan.doc"), false);
    setChecked(wizard, rowOf(wizard, DiffKind::Record, "Plan.doc"), false);
    click(wizard, "CmdNext");
    ASSERT_EQ(wizard.CurrentPage(), 3);
    EXPECT_FALSE(child<QPushButton>(wizard, "CmdNext")->isEnabled());
    EXPECT_EQ(klvtest::FileDigest(otherPath), before);
}

TEST_F(SyncWizard, ATargetWithLoginsAsksForOneFirst) {
    ScopedLoginDigestIterations fast(1000);
    klvtest::RecordingHost host;
    ScopedDbHost hosted(host);
    raw(otherPath)->Execute("insert into UserTab (LoginName, LoginPassword) values ('anna', '" +
                            HashLoginPassword("secret") + "')");
    dbstate().CurrentLoginName = "me";
    FrmSync wizard(selection);
    wizard.show();

    host.logins << LoginEntry{QString(), QString(), true};
    chooseTarget(wizard, otherPath);
    EXPECT_EQ(host.events.filter("LoginWindow:").size(), 1);
    EXPECT_EQ(text(wizard, "txtSyncDB"), "");
    EXPECT_EQ(wizard.differences().rowCount(), 0);

    host.logins << LoginEntry{"anna", "secret", false};
    chooseTarget(wizard, otherPath);
    EXPECT_EQ(host.events.filter("LoginWindow:").size(), 2);
    EXPECT_EQ(text(wizard, "txtSyncDB"), otherPath);
    EXPECT_GT(wizard.differences().rowCount(), 0);
    // The other catalogue's login says nothing about who uses this one.
    EXPECT_EQ(dbstate().CurrentLoginName, "me");
    EXPECT_EQ(dbstate().CurrentDbPath, dbPath);
}

TEST_F(SyncWizard, ATargetThatCannotBeOpenedIsReportedOnceWithItsReason) {
    const QString junk = at("other/junk.klv");
    writeFile("other/junk.klv", "not a catalogue at all");
    FrmSync wizard(selection);
    wizard.show();
    prompt.answerFile(junk).answer(MsgResult::OK);
    click(wizard, "cmdSelectTarget");
    settle(wizard);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().first().startsWith("Access error.\r\n"));
    EXPECT_GT(prompt.messageTexts().first().size(), QString("Access error.\r\n").size()) << "with the reason";
    EXPECT_EQ(wizard.differences().rowCount(), 0);
    EXPECT_EQ(QFile(junk).size(), qint64(QByteArray("not a catalogue at all").size()));
}

TEST_F(SyncWizard, TheDirectoryPageAsksForWhatIsMissing) {
    mount("blank", DriveType::Removable, "");
    const struct {
        const char* what;
        QString volume;  // typed into the volume name box; empty: left as shown
        QString label;
        QString message;
        const char* focus;
    } cases[] = {
        {"volume placeholder", "", "",
         "Please specify a volume name for the media.\r\nIf creating a portable database on a hard "
         "drive,\r\nmake "
         "sure to use the same volume name, when burning \r\nto CD using CD burning software.",
         "txtDestVolName"},
        {"label placeholder", "BLANK", "", "Please specify a voume label for the media.", "cmbDestVolLabel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.clear();
        ResetSyncFolders();  // the folder chosen in the case before would come back
        FrmSync wizard(selection);
        toDirectories(wizard);
        // A medium without a name or label file: the notice, then the placeholders.
        prompt.answer(MsgResult::OK);
        wizard.chooseDirectory(true, at("blank"));
        if (!c.volume.isEmpty()) child<QLineEdit>(wizard, "txtDestVolName")->setText(c.volume);
        prompt.answer(MsgResult::OK);
        click(wizard, "CmdNext");
        EXPECT_EQ(prompt.lastQuestion().text, c.message);
        EXPECT_EQ(wizard.CurrentPage(), 2);
        EXPECT_EQ(wizard.focusWidget() ? wizard.focusWidget()->objectName() : QString(), QString(c.focus));
    }
}

}  // namespace

TEST_F(SyncWizard, SynchronizeRunsTheCheckedRowsShowsTheirSummaryAndComparesAgain) {
    FrmSync wizard(selection);
    toDirectories(wizard);
    wizard.chooseDirectory(true, at("usb"));
    click(wizard, "CmdNext");
    ASSERT_EQ(wizard.CurrentPage(), 3);
    QList<int> progress;
    QObject::connect(child<QProgressBar>(wizard, "ProgressBar"), &QProgressBar::valueChanged,
                     [&](int v) { progress << v; });

    prompt.answer(MsgResult::OK);
    click(wizard, "CmdNext");
    for (int i = 0; i < 2000 && prompt.messageTexts().isEmpty(); ++i) QCoreApplication::processEvents();
    settle(wizard);
    // Two items, each counted once: the note, and the plan whose document went with its record.
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_EQ(prompt.messageTexts().first(), "Synchronized: 2 done, 0 skipped, 0 failed.");
    EXPECT_EQ(prompt.lastQuestion().icon, MsgIcon::Information);
    EXPECT_FALSE(progress.isEmpty());
    QFile copy(at("usb/Work/Plan.doc"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "the plan");
    EXPECT_EQ(names(otherPath), (QStringList{"Cab", "Work", "Note", "Plan.doc"}));
    // Back on the list, compared afresh: nothing is left to copy.
    EXPECT_EQ(wizard.CurrentPage(), 1);
    const DifferenceModel& list = wizard.differences();
    ASSERT_GT(list.rowCount(), 0);
    for (int i = 0; i < list.rowCount(); ++i) EXPECT_FALSE(list.isChecked(i)) << i;
}

// Escape while a document's read does not return: the window takes the key, the item fails, the
// summary says so and the wizard goes; the read's temporary goes once the read returns.
TEST_F(SyncWizard, EscapeDuringADocumentThatDoesNotReadClosesTheWizard) {
    FrmSync wizard(selection);
    toConfirmation(wizard);

    klvtest::BlockedRead plan(at("docs/Work/Plan.doc"));
    prompt.answer(MsgResult::OK);
    // Pressed once the read waits.
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, &wizard, [&] {
        if (plan.holding() == 0) return;
        escape.stop();
        QTest::keyClick(&wizard, Qt::Key_Escape);
    });
    escape.start(10);
    EXPECT_LT(runUntilClosed(wizard), 3000);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().first().contains("reading it was stopped"))
        << prompt.messageTexts().first().toStdString();
    EXPECT_FALSE(QFile::exists(at("usb/Work/Plan.doc")));
    plan.release();
    for (int i = 0;
         i < 500 && !QDir(at("usb/Work")).entryList({"*.tmp"}, QDir::Files | QDir::Hidden).isEmpty(); ++i)
        QThread::msleep(10);
    EXPECT_EQ(QDir(at("usb/Work")).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList{});
}

// Escape while the destination takes none of a copy's bytes (a share that stopped answering once
// the copy was begun there): the item fails saying the writing of its copy was stopped, not the
// reading of the document; the copy's temporary goes once the share answers.
TEST_F(SyncWizard, EscapeDuringACopyWhoseWritesDoNotReturnSaysItsWritingWasStopped) {
    FrmSync wizard(selection);
    toConfirmation(wizard);

    klvtest::DiskCalls usb(at("usb"));
    usb.stallWrites(".tmp");
    prompt.answer(MsgResult::OK);
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, &wizard, [&] {
        if (usb.holding() == 0) return;
        escape.stop();
        QTest::keyClick(&wizard, Qt::Key_Escape);
    });
    escape.start(10);
    runUntilClosed(wizard);
    EXPECT_EQ(usb.held(), 1);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().first().contains(at("usb/Work/Plan.doc") + ": writing it was stopped."))
        << prompt.messageTexts().first().toStdString();
    usb.answer();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_FALSE(QFile::exists(at("usb/Work/Plan.doc")));
    EXPECT_EQ(QDir(at("usb/Work")).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList{});
}

// The medium of a directory is noted when it is chosen: unmounted before the run, its mount point
// left behind as a folder of the disk below, it gets nothing.
TEST_F(SyncWizard, ADirectorysMediumUnmountedBeforeTheRunGetsNothing) {
    fake.add(t, DriveType::Fixed, "HOME");
    FrmSync wizard(selection);
    toDirectories(wizard);
    wizard.chooseDirectory(true, at("usb"));
    click(wizard, "CmdNext");
    ASSERT_EQ(wizard.CurrentPage(), 3);
    fake.remove(at("usb"));
    QFile::remove(at("usb/klv.lbl"));
    prompt.answer(MsgResult::OK);
    click(wizard, "CmdNext");
    settle(wizard);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"Drive Not Ready"});
    EXPECT_TRUE(QDir(at("usb")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_EQ(names(otherPath), (QStringList{"Cab", "Work", "Note"}));
}

// A row left unchecked because its document is not one of the other catalogue's own says why in
// the row itself, as the list shows it, and in full in its tip; a row proposed says nothing more.
TEST_F(SyncWizard, ARowLeftUncheckedForItsDocumentSaysWhyInTheRowItself) {
    putThere(5, "Theirs.doc", "their own", kNewer);
    writeFile("home/Mine.doc", "the user's own file");
    {
        const dao::DatabasePtr other = raw(otherPath);
        QString outside = at("home/Mine.doc");
        put(other, 6, "Cab\\Work\\", "Mine.doc", "Electronic Files", kNewer,
            MakeStoredPath(otherPath, outside, false));
        other->Close();
    }
    FrmSync wizard(selection);
    wizard.show();
    chooseTarget(wizard, otherPath);
    click(wizard, "CmdNext");
    ASSERT_EQ(wizard.CurrentPage(), 1);
    const QAbstractItemModel* shown = child<QTreeView>(wizard, "LstSelObjects")->model();
    for (const DiffKind kind : {DiffKind::Record, DiffKind::File}) {
        const int outside = rowOf(wizard, kind, "Mine.doc");
        const int inside = rowOf(wizard, kind, "Theirs.doc");
        // This side's cell, empty for an item new here, says why; the other side's names the item.
        const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
            return shown->data(shown->index(row, column), role).toString();
        };
        EXPECT_FALSE(wizard.differences().isChecked(outside));
        EXPECT_EQ(cell(outside, DifferenceModel::SourceName), "(outside the folder of other.klv)");
        EXPECT_EQ(cell(outside, DifferenceModel::TargetName),
                  wizard.differences().rowAt(outside).target.text);
        EXPECT_TRUE(cell(outside, DifferenceModel::SourceName, Qt::ToolTipRole)
                        .endsWith(" lies outside the folder of " + otherPath + "."));
        EXPECT_TRUE(wizard.differences().isChecked(inside));
        EXPECT_EQ(cell(inside, DifferenceModel::SourceName), "");
    }
}

// The look at a document the run is to copy (its stat first) is made in the run's watched step:
// a share that stops answering there holds neither the window nor the run. Escape, pressed while
// the look waits, ends it at once: the item fails, the summary says so and the wizard goes.
TEST_F(SyncWizard, EscapeDuringALookAtADocumentThatDoesNotAnswerClosesTheWizard) {
    FrmSync wizard(selection);
    toConfirmation(wizard);

    klvtest::StalledShare share(at("docs/Work"));
    prompt.answer(MsgResult::OK);
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, &wizard, [&] {
        if (share.disk.holding() == 0) return;
        escape.stop();
        QTest::keyClick(&wizard, Qt::Key_Escape);
    });
    escape.start(10);
    runUntilClosed(wizard);
    share.expectEndedAtOnceWithTheWindowServed();
    EXPECT_EQ(share.disk.held(), 1);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().first().contains(at("docs/Work/Plan.doc") + ": reading it was stopped"))
        << prompt.messageTexts().first().toStdString();
    share.disk.answer();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_FALSE(QFile::exists(at("usb/Work/Plan.doc")));
    EXPECT_EQ(names(otherPath), (QStringList{"Cab", "Work", "Note"}));
}

// A run whose document's place stops answering: the looks there (the place the row names or the
// new item's free name, the file there judged, the folder made), the document's lock, the rename
// into place and the folder's flush wait on reading threads, the window served, until the stall limit gives
// them up; the item fails, the run stops saying the disk did not answer, the memo's row is written, and
// the window's thread made no call there.
// Once the window took a few turns more than the limit's with a call held there (the run gave it
// up), the place answers again: the turns then stop counting, so what the run does next on a
// healthy disk (the other catalogue's commit) is not timed by a clock the held call still runs.
class AnswerOnceGivenUp {
public:
    AnswerOnceGivenUp(klvtest::DiskCalls& disk, const klvtest::TurnReadClock& clock,
                      std::chrono::milliseconds limit) {
        timer_.callOnTimeout([&disk, &clock, limit] {
            if (clock.turnsWhileHeld() > clock.turnsFor(limit) + 2) disk.answer();
        });
        timer_.start(10);
    }

private:
    QTimer timer_;
};

class SyncWizardPlaceStalls : public SyncWizard, public testing::WithParamInterface<bool> {
protected:
    // Brings the wizard to its confirmation. Replaced: the other side holds older copies of names
    // (ids from firstId on) in its folder Work, and no directory is asked for; else the items are
    // new there and go to the stick.
    void toConfirmationFor(FrmSync& wizard, bool replaced, const QStringList& names, int firstId) {
        if (!replaced) return toConfirmation(wizard);
        int id = firstId;
        for (const QString& name : names) {
            putThere(id++, name, "their " + name.toUtf8(), kOlder);
            QFile file(at("other/Work/" + name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(kOlder, QFileDevice::FileModificationTime));
        }
        wizard.show();
        chooseTarget(wizard, otherPath);
        click(wizard, "CmdNext");
        click(wizard, "CmdNext");
        ASSERT_EQ(wizard.CurrentPage(), 3);
    }
};

TEST_P(SyncWizardPlaceStalls, TheItemFailsWithTheWindowServed) {
    const bool replaced = GetParam();
    FrmSync wizard(selection);
    ASSERT_NO_FATAL_FAILURE(toConfirmationFor(wizard, replaced, {"Plan.doc"}, 5));
    const auto limit = std::chrono::milliseconds(1500);
    const ScopedDocumentReadStall stall(limit);
    klvtest::DiskCalls disk(at(replaced ? "other/Work" : "usb/Work"));
    const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
    const AnswerOnceGivenUp answering(disk, clock, limit);
    prompt.answer(MsgResult::OK);
    disk.stall();
    click(wizard, "CmdNext");
    // The summary is the run's end; the window then compares afresh.
    for (int i = 0; i < 3000 && prompt.messageTexts().isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QList<klvtest::DiskCalls::Call> onWindow = disk.onWindowThread();
    disk.answer();
    settle(wizard);
    EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
    for (const auto& call : onWindow) ADD_FAILURE() << (call.op + " " + call.path).toStdString();
    EXPECT_GT(disk.held(), 0);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    const QString said = prompt.messageTexts().first();
    // The place given up stops the run, which says so.
    const QString place = at(replaced ? "other/Work" : "usb");
    EXPECT_EQ(said,
              "Synchronized: 1 done, 0 skipped, 1 failed.\r\n" +
                  (replaced ? at("docs/Work/Plan.doc") + " - " : QString("Plan.doc - Cannot Synchronize: ")) +
                  place + ": the disk did not answer. The run stops.");
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(readFile(replaced ? "other/Work/Plan.doc" : "docs/Work/Plan.doc"),
              replaced ? "their Plan.doc" : "the plan");
    if (!replaced) {
        EXPECT_FALSE(QFile::exists(at("usb/Work/Plan.doc")));
        EXPECT_EQ(names(otherPath), (QStringList{"Cab", "Work", "Note"}));
    }
}

INSTANTIATE_TEST_SUITE_P(NewOrReplaced, SyncWizardPlaceStalls, testing::Bool());

// Three documents for a place that stops answering: the first call there given up for the stall
// limit stops the run, said once, and the documents after it are not tried, so the window waited
// one limit, not one for each.
TEST_P(SyncWizardPlaceStalls, TheFirstCallGivenUpStopsTheRun) {
    const bool replaced = GetParam();
    const QStringList more{"Memo.doc", "List.doc"};
    for (int i = 0; i < more.size(); ++i) {
        writeFile("docs/Work/" + more[i], "the " + more[i].toUtf8());
        put(db(), 6 + i, "Cab\\Work\\", more[i], "Electronic Files", kNewer, stored("docs/Work/" + more[i]));
    }
    FrmSync wizard(selection);
    ASSERT_NO_FATAL_FAILURE(toConfirmationFor(wizard, replaced, QStringList{"Plan.doc"} + more, 8));
    const auto limit = std::chrono::milliseconds(1500);
    const ScopedDocumentReadStall stall(limit);
    klvtest::DiskCalls disk(at(replaced ? "other/Work" : "usb/Work"));
    const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
    const AnswerOnceGivenUp answering(disk, clock, limit);
    prompt.answer(MsgResult::OK);
    disk.stall();
    click(wizard, "CmdNext");
    for (int i = 0; i < 6000 && prompt.messageTexts().isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    disk.answer();
    settle(wizard);
    EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
    EXPECT_LT(clock.turnsWhileHeld(), 2 * clock.turnsFor(limit)) << "more than one stall limit was waited";
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    const QString stop = at(replaced ? "other/Work" : "usb") + ": the disk did not answer. The run stops.";
    EXPECT_EQ(prompt.messageTexts().first(),
              "Synchronized: 1 done, 0 skipped, 1 failed.\r\n" +
                  (replaced ? at("docs/Work/Plan.doc") + " - " : QString("Plan.doc - Cannot Synchronize: ")) +
                  stop);
    ASSERT_TRUE(klvtest::ReadsReturned());
    for (const QString& name : QStringList{"Plan.doc"} + more)
        EXPECT_EQ(readFile((replaced ? "other/Work/" : "docs/Work/") + name),
                  replaced             ? "their " + name.toUtf8()
                  : name == "Plan.doc" ? QByteArray("the plan")
                                       : "the " + name.toUtf8());
    if (!replaced) {
        EXPECT_EQ(names(otherPath), (QStringList{"Cab", "Work", "Note"}));
    }
}

// A run whose other catalogue's folder stops answering as the run opens it: its looks and its
// opening wait on a reading thread, the window served, until the stall limit or Escape gives them
// up; the run ends with the one message that the disk did not answer, nothing was written, and
// once the folder answers again the process holds none of its files open: what the call given up
// opened meanwhile was closed, never used.
TEST_F(SyncWizard, AnOtherCatalogueThatDoesNotAnswerAtOpenEndsTheRunWithTheWindowServed) {
    const auto limit = std::chrono::milliseconds(1500);
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "the stall limit");
        prompt.clear();
        FrmSync wizard(selection);
        toConfirmation(wizard);
        const ScopedDocumentReadStall stall(limit);
        klvtest::DiskCalls disk(at("other"));
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, &wizard, [&] {
            if (disk.holding() == 0) return;
            press.stop();
            QTest::keyClick(&wizard, Qt::Key_Escape);
        });
        if (escape) press.start(10);
        prompt.answer(MsgResult::OK);
        disk.stallOpens();
        click(wizard, "CmdNext");
        for (int i = 0; i < 3000 && prompt.messageTexts().isEmpty(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QList<klvtest::DiskCalls::Call> onWindow = disk.onWindowThread();
        EXPECT_GT(disk.held(), 0);
        disk.answer();
        settle(wizard);
        if (escape) {
            EXPECT_LT(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "Escape did not end the wait";
            EXPECT_FALSE(wizard.isVisible());
        } else {
            EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
            EXPECT_EQ(wizard.CurrentPage(), 3);
        }
        EXPECT_GT(clock.turnsWhileHeld(), 0) << "the window was not served";
        for (const auto& call : onWindow) ADD_FAILURE() << (call.op + " " + call.path).toStdString();
        EXPECT_EQ(prompt.messageTexts(), QStringList{at("other") + ": the disk did not answer."});
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_EQ(openUnder(at("other")), QStringList{});
        EXPECT_EQ(names(otherPath), (QStringList{"Cab", "Work", "Note"}));
        EXPECT_FALSE(QFile::exists(at("usb/Work/Plan.doc")));
    }
}

// The other catalogue's folder stops answering once the piece's rows are written: its commit,
// which goes first, waits on a reading thread with the window served until the stall limit gives
// it up; the run stops with the one message, and this catalogue keeps nothing of the piece (the
// plan is not marked published here), whatever became of the commit given up.
TEST_F(SyncWizard, AnOtherCatalogueThatStopsAnsweringAtItsCommitStopsTheRunWithTheWindowServed) {
    FrmSync wizard(selection);
    toConfirmation(wizard);
    const auto limit = std::chrono::milliseconds(1500);
    const ScopedDocumentReadStall stall(limit);
    klvtest::DiskCalls disk(at("other"));
    const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
    SyncRunSummary summary;
    wizard.runSynchronization = [&] {
        SyncRun run(wizard.sides(), wizard.differences());
        ASSERT_EQ(run.open(), "");
        // Every row written: the piece is settled next.
        run.progressed = [&](int position) {
            if (position == run.count()) disk.stall();
        };
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        run.close();
        summary = run.summary();
    };
    click(wizard, "CmdNext");
    disk.answer();
    settle(wizard);
    EXPECT_GT(disk.held(), 0);
    EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
    EXPECT_EQ(summary.text(), "Synchronized: 0 done, 0 skipped, 2 failed.\r\n" + at("other") +
                                  ": the disk did not answer. The run stops.\r\n" + dbPath +
                                  " - the changes were not kept, as the other catalogue lost them.");
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_NE(db()->OpenRecordset("select Published from Object where ObjectID = 4")->Field(0).toString(),
              "Yes");
    // The other catalogue reads, whether the commit given up was made or not.
    const QStringList there = names(otherPath);
    EXPECT_TRUE(there == (QStringList{"Cab", "Work", "Note"}) || there.contains("Plan.doc"))
        << there.join(", ").toStdString();
}

// The other catalogue stops answering in the middle of a piece's rows: the memo newer there was
// written here, and the new document's row is next, read and written there. The call waits on a
// reading thread, the window served, until the stall limit gives it up or, for a read, a moment
// after Stop (a write keeps what is complete: Stop lets it wait for the limit). The run stops with
// the one message, this catalogue keeps nothing of the piece, and once the share answers again the
// process holds none of its files open: the connection of the call given up went with it.
TEST_F(SyncWizard, AnOtherCatalogueThatStopsAnsweringAmidThePiecesRowsStopsTheRunWithTheWindowServed) {
    // The memo goes the other way: here it is older.
    db()->Execute("update Object set Modified = #2024-05-01 10:00:00# where ObjectID = 3");
    {
        const dao::DatabasePtr other = raw(otherPath);
        other->Execute("update Object set Modified = #2024-06-01 10:00:00# where ObjectID = 3");
        other->Close();
    }
    const auto limit = std::chrono::milliseconds(1500);
    const struct {
        const char* name;
        bool reads;  // the catalogue's reads of its file stop answering too, not only its journal's making
        bool stop;   // Stop is pressed once a call waits
        bool givenUpAtStop;
    } cases[] = {
        {"its journal's making, the stall limit", false, false, false},
        {"its journal's making, Stop", false, true, false},
        {"its reads, Stop", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrmSync wizard(selection);
        toConfirmation(wizard);
        const DifferenceModel& list = wizard.differences();
        const int memo = rowOf(wizard, DiffKind::Record, "Note");
        ASSERT_EQ(list.rowAt(memo).direction, SyncDirection::ToSource);
        ASSERT_LT(memo, rowOf(wizard, DiffKind::Record, "Plan.doc"));
        // The run takes the checked rows: the memo's is the run's item memoAt.
        int memoAt = 0;
        for (int i = 0; i < memo; ++i) memoAt += list.isChecked(i) ? 1 : 0;
        const ScopedDocumentReadStall stall(limit);
        klvtest::DiskCalls disk(at("other"));
        if (c.reads) disk.seeReadsAndWrites();
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        bool stopped = false;
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] { stopped = stopped || disk.holding() > 0; });
        if (c.stop) press.start(10);
        SyncRunSummary summary;
        wizard.runSynchronization = [&] {
            SyncRun run(wizard.sides(), wizard.differences());
            ASSERT_EQ(run.open(), "");
            run.stopWanted = [&] { return stopped; };
            // The memo's row written here: the share stops answering before the next row.
            run.progressed = [&](int position) {
                if (position == memoAt + 1) disk.stall();
            };
            for (int position = 0; position < run.count();) position = run.runFrom(position);
            run.close();
            summary = run.summary();
        };
        click(wizard, "CmdNext");
        const QList<klvtest::DiskCalls::Call> onWindow = disk.onWindowThread();
        disk.answer();
        settle(wizard);
        EXPECT_GT(disk.held(), 0);
        EXPECT_GT(clock.turnsWhileHeld(), 0) << "the window was not served";
        if (c.givenUpAtStop) {
            EXPECT_LT(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "Stop did not end the wait";
        } else {
            EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
        }
        for (const auto& call : onWindow) ADD_FAILURE() << (call.op + " " + call.path).toStdString();
        EXPECT_EQ(summary.text(), "Synchronized: 0 done, 0 skipped, 2 failed.\r\n" + at("other") +
                                      ": the disk did not answer. The run stops.\r\n" + dbPath +
                                      " - the changes were not kept, as the other catalogue lost them.");
        ASSERT_TRUE(klvtest::ReadsReturned());
        // Nothing of the piece here: the memo as it was, the document not marked.
        EXPECT_EQ(
            db()->OpenRecordset("select Modified from Object where ObjectID = 3")->Field(0).toDateTime(),
            kOlder);
        EXPECT_NE(db()->OpenRecordset("select Published from Object where ObjectID = 4")->Field(0).toString(),
                  "Yes");
        EXPECT_EQ(names(otherPath), (QStringList{"Cab", "Work", "Note"}));
        EXPECT_EQ(openUnder(at("other")), QStringList{});
    }
}

// Stop pressed once the piece's rows are written, while the other catalogue answers slowly: its
// commit is made all the same (Stop keeps what is complete), not given up as a disk that did not
// answer, and both sides keep the piece.
TEST_F(SyncWizard, StopWhileASlowOtherCatalogueCommitsKeepsThePiece) {
    FrmSync wizard(selection);
    toConfirmation(wizard);
    klvtest::DiskCalls disk(at("other"));
    SyncRunSummary summary;
    wizard.runSynchronization = [&] {
        SyncRun run(wizard.sides(), wizard.differences());
        ASSERT_EQ(run.open(), "");
        bool stop = false;
        run.stopWanted = [&] { return stop; };
        run.progressed = [&](int position) {
            if (position != run.count() || stop) return;
            disk.slow(400);
            stop = true;
        };
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        disk.slow(0);
        run.close();
        summary = run.summary();
    };
    click(wizard, "CmdNext");
    settle(wizard);
    EXPECT_EQ(summary.text(), "Synchronized: 2 done, 0 skipped, 0 failed.");
    EXPECT_EQ(db()->OpenRecordset("select Published from Object where ObjectID = 4")->Field(0).toString(),
              "Yes");
    EXPECT_TRUE(names(otherPath).contains("Plan.doc"));
}

// The other catalogue's folder, or a folder of documents, stops answering while the wizard
// compares with it: as the catalogue is looked at and opened (step 0), as the selection's rows are
// read there (step 1), as a reference's master filed outside the selection is read there, as the
// documents of either side are looked at, or as two documents that may hold the same bytes are
// read. The calls wait on a reading thread, the window served, until the stall limit or Escape
// gives them up; the comparison ends with the one message that the disk did not answer, and once
// the folder answers again the process holds none of its files open: the connection the call
// given up held was closed there.
TEST_F(SyncWizard, AnOtherCatalogueThatStopsAnsweringWhileComparedEndsTheComparisonWithTheWindowServed) {
    // A reference in the selected folder whose master lies in a folder of its own, which step 1
    // does not read of the other catalogue.
    put(db(), 7, "Cab\\", "Else", "Folder");
    put(db(), 8, "Cab\\Else\\", "Minutes", "Memo", kNewer);
    put(db(), 9, "Cab\\Work\\", "Minutes", "Memo", kNewer);
    db()->Execute("UPDATE Object SET masterID = 8 WHERE ObjectID = 9");
    // Enough rows elsewhere there that step 1 does not read all of it.
    {
        const dao::DatabasePtr other = raw(otherPath);
        put(other, 100, "", "Shelf", "Cabinet");
        for (int id = 101; id < 130; ++id) put(other, id, "Shelf\\", QString("Box %1").arg(id), "Folder");
        other->Close();
    }
    // A document only the other catalogue holds, and the plan there with the same bytes, its time an
    // hour on (a clock change): its bytes are read to tell.
    putThere(5, "There.doc", "only there", kNewer);
    putThere(4, "Plan.doc", "the plan", kNewer);
    const QDateTime planTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    for (const auto& [file, when] :
         {std::pair{"docs/Work/Plan.doc", planTime}, {"other/Work/Plan.doc", planTime.addSecs(3600)}}) {
        QFile f(at(file));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    const auto limit = std::chrono::milliseconds(1500);
    const struct {
        const char* name;
        const char* folder;  // the folder that stops answering
        int step;            // the comparison's step whose calls stall
        bool opens;          // only its opens stall
        bool escape;
        const char* answering;  // the folder the message names
    } cases[] = {
        {"the opening, the stall limit", "other", 0, false, false, "other"},
        {"the opening, Escape", "other", 0, false, true, "other"},
        {"the selection's rows, the stall limit", "other", 1, false, false, "other"},
        {"the selection's rows, Escape", "other", 1, false, true, "other"},
        {"a master beyond the selection, the stall limit", "other", 2, false, false, "other"},
        {"a master beyond the selection, Escape", "other", 2, false, true, "other"},
        {"this catalogue's documents, the stall limit", "docs", 2, false, false, "docs/Work"},
        {"this catalogue's documents, Escape", "docs", 2, false, true, "docs/Work"},
        {"the other catalogue's documents, the stall limit", "other", 3, false, false, "other/Work"},
        {"the bytes of two documents, Escape", "docs", 2, true, true, "docs/Work"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.clear();
        FrmSync wizard(selection);
        wizard.show();
        const ScopedDocumentReadStall stall(limit);
        // Watched from before the catalogue is chosen: choosing it looks at it off the window's
        // thread too. The folder stops answering at the comparison's step.
        std::optional<klvtest::DiskCalls> disk(std::in_place, at(c.folder));
        const klvtest::TurnReadClock clock([&] { return disk && disk->holding() > 0; });
        const auto stallNow = [&] { c.opens ? disk->stallOpens() : disk->stall(); };
        // A call held on the window's thread is let go at once, so that a window that waits on the
        // disk fails the test rather than holding it.
        std::atomic<bool> over{false};
        std::thread letGo([&] {
            for (; !over; ::usleep(1000))
                if (disk->holding() > 0 && !disk->onWindowThread().isEmpty()) disk->answer();
        });
        QObject::connect(child<QProgressBar>(wizard, "ProgressBar"), &QProgressBar::valueChanged, &wizard,
                         [&](int value) {
                             if (value == 0 && c.step == 0) QTimer::singleShot(0, &wizard, stallNow);
                             if (value == c.step && c.step > 0) stallNow();
                         });
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, &wizard, [&] {
            if (!disk || disk->holding() == 0) return;
            press.stop();
            QTest::keyClick(&wizard, Qt::Key_Escape);
        });
        if (c.escape) press.start(10);
        prompt.answerFile(otherPath);
        prompt.answer(MsgResult::OK);
        click(wizard, "cmdSelectTarget");
        for (int i = 0;
             i < 3000 && prompt.messageTexts().isEmpty() && wizard.isVisible() && wizard.comparing(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        over = true;
        letGo.join();
        ASSERT_TRUE(disk);
        const QList<klvtest::DiskCalls::Call> onWindow = disk->onWindowThread();
        EXPECT_GT(disk->held(), 0);
        disk->answer();
        if (c.escape) {
            // The wizard went: the comparison ended with it, and says nothing.
            EXPECT_LT(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "Escape did not end the wait";
            EXPECT_FALSE(wizard.isVisible());
            EXPECT_EQ(prompt.messageTexts(), QStringList{});
        } else {
            settle(wizard);
            EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
            EXPECT_TRUE(wizard.isVisible());
            EXPECT_EQ(wizard.differences().rowCount(), 0);
            EXPECT_EQ(prompt.messageTexts(),
                      QStringList{"Access error.\r\n" + at(c.answering) + ": the disk did not answer."});
        }
        EXPECT_GT(clock.turnsWhileHeld(), 0) << "the window was not served";
        for (const auto& call : onWindow) ADD_FAILURE() << (call.op + " " + call.path).toStdString();
        ASSERT_TRUE(klvtest::ReadsReturned());
        disk.reset();
        EXPECT_EQ(openUnder(at("other")), QStringList{});
        EXPECT_EQ(openUnder(at("docs")), QStringList{});
    }
}

// The other catalogue's folder stops answering as the catalogue is chosen: as it is looked at
// (whether it is this one, whether it can be written, its drive), as its login is checked once the
// login window was answered, or as a new one is written there. The calls wait on a reading thread,
// the window served, with the wait shown; Cancel or the stall limit gives them up with the one
// message and nothing is chosen; chosen again meanwhile, it is refused at once. Once the folder
// answers, what was given up does not act (nothing chosen, no file left or made, no connection
// open there), and the wizard chooses as ever.
TEST_F(SyncWizard, ACatalogueChosenOnAShareThatStopsAnsweringIsGivenUpWithTheWindowServed) {
    ScopedLoginDigestIterations fast(1000);
    klvtest::RecordingHost host;
    ScopedDbHost hosted(host);
    raw(otherPath)->Execute("insert into UserTab (LoginName, LoginPassword) values ('anna', '" +
                            HashLoginPassword("secret") + "')");
    const QString fresh = at("other/fresh.klv");
    const auto limit = std::chrono::milliseconds(1500);
    const auto noLimit = std::chrono::milliseconds(30000);
    enum class At { Look, Login, NewFile };
    const struct {
        const char* name;
        At at;        // where the folder stops answering
        bool cancel;  // Cancel in the wait, else the stall limit
    } cases[] = {
        {"the look, Cancel", At::Look, true},
        {"the look, the stall limit", At::Look, false},
        {"the login's check, Cancel", At::Login, true},
        {"the login's check, the stall limit", At::Login, false},
        {"a new catalogue's writing, Cancel", At::NewFile, true},
        {"a new catalogue's writing, the stall limit", At::NewFile, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.clear();
        host.logins.clear();
        host.events.clear();
        const QString path = c.at == At::NewFile ? fresh : otherPath;
        FrmSync wizard(selection);
        wizard.show();
        child<QCheckBox>(wizard, "chkNewDatabase")->setChecked(c.at == At::NewFile);
        const ScopedDocumentReadStall stall(c.cancel ? noLimit : limit);
        klvtest::DiskCalls disk(at("other"));
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        // A call held on the window's thread is let go at once, so that a window that waits on the
        // disk fails the test rather than holding it.
        std::atomic<bool> over{false};
        std::thread letGo([&] {
            for (; !over; ::usleep(1000))
                if (disk.holding() > 0 && !disk.onWindowThread().isEmpty()) disk.answer();
        });
        // Cancel is pressed in the wait of the call held there, not in one shown earlier because a
        // healthy call of the choice was slow on a loaded machine.
        if (c.cancel) prompt.cancelWaitWhen([&] { return disk.holding() > 0; });
        host.logins << LoginEntry{"anna", "secret", false};
        if (c.at == At::Login)
            host.onLoginWindow = [&] { disk.stall(); };
        else if (c.at == At::NewFile)
            disk.stallWrites();
        else
            disk.stall();
        prompt.answerFile(path).answer(MsgResult::OK);
        click(wizard, "cmdSelectTarget");
        over = true;
        letGo.join();
        host.onLoginWindow = nullptr;
        const QList<klvtest::DiskCalls::Call> onWindow = disk.onWindowThread();
        EXPECT_GT(disk.held(), 0);
        for (const auto& call : onWindow) ADD_FAILURE() << (call.op + " " + call.path).toStdString();
        EXPECT_EQ(prompt.messageTexts(), QStringList{path + ": the disk did not answer"});
        EXPECT_EQ(host.events.filter("LoginWindow:").size(), c.at == At::Login ? 1 : 0);
        if (c.cancel) {
            // The wait of the call held there was shown and took the Cancel (a healthy call slow
            // on a loaded machine may have shown one before it).
            EXPECT_EQ(prompt.waits().value(prompt.waits().size() - 1), "Waiting for the disk: " + path);
            EXPECT_EQ(prompt.verify(), "") << "the wait of the call held was not cancelled";
            EXPECT_LT(clock.turnsWhileHeld(), clock.turnsFor(noLimit)) << "Cancel did not end the wait";
        } else {
            EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
        }
        EXPECT_GT(clock.turnsWhileHeld(), 0) << "the window was not served";

        // Chosen again while the call given up still waits there: refused at once, the disk not
        // called again.
        const int calls = disk.calls().size();
        const QStringList waits = prompt.waits();
        prompt.answerFile(path).answer(MsgResult::OK);
        click(wizard, "cmdSelectTarget");
        EXPECT_EQ(disk.calls().size(), calls);
        EXPECT_EQ(prompt.waits(), waits);
        EXPECT_EQ(prompt.messageTexts(), QStringList(2, path + ": the disk did not answer"));
        EXPECT_EQ(text(wizard, "txtSyncDB"), "");
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
        QCoreApplication::processEvents();
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_EQ(text(wizard, "txtSyncDB"), "");
        EXPECT_EQ(wizard.differences().rowCount(), 0);
        EXPECT_EQ(openUnder(at("other")), QStringList{});
        EXPECT_EQ(QDir(at("other")).entryList(QDir::Files | QDir::Hidden), QStringList{"other.klv"});
        if (c.at == At::Look) {
            // Given up at its first call, the look tried no file there to see whether it can write.
            for (const klvtest::DiskCalls::Call& call : disk.calls())
                EXPECT_FALSE(call.path.endsWith(".tmp")) << (call.op + " " + call.path).toStdString();
        }

        // The folder answers: the catalogue is chosen (made) and compared.
        host.logins << LoginEntry{"anna", "secret", false};
        chooseTarget(wizard, path);
        EXPECT_EQ(text(wizard, "txtSyncDB"), path);
        EXPECT_GT(wizard.differences().rowCount(), 0);
        EXPECT_EQ(prompt.messageTexts().size(), 2);
        if (c.at == At::NewFile) {
            EXPECT_EQ(names(fresh), QStringList{});
            QFile::remove(fresh);
        }
    }
}

// A portable target on a fixed disk: its own folder takes the documents, and its label file is
// looked for, written and noted as the directories are confirmed, off the window's thread. A
// folder that stops answering then keeps the wizard on its page with the one message, and the
// call given up writes nothing once it answers.
TEST_F(SyncWizard, APortableTargetOnAFixedDiskGetsItsLabelFileOffTheWindowsThread) {
    mount("other", DriveType::Fixed, "SHELF");
    FrmSync wizard(selection);
    wizard.show();
    chooseTarget(wizard, otherPath);
    click(wizard, "CmdNext");
    click(wizard, "CmdNext");
    ASSERT_EQ(wizard.CurrentPage(), 2);
    child<QCheckBox>(wizard, "chkDestPortable")->setChecked(true);
    EXPECT_EQ(text(wizard, "txtDestDir"), at("other"));
    child<QLineEdit>(wizard, "txtDestVolName")->setText("SHELF");
    child<QComboBox>(wizard, "cmbDestVolLabel")->setEditText("Shelf 9");
    {
        klvtest::StalledShare share(at("other"), prompt);
        prompt.answer(MsgResult::OK);
        click(wizard, "CmdNext");
        share.expectEndedAtOnceWithTheWindowServed();
        EXPECT_EQ(prompt.messageTexts(), QStringList{at("other") + ": the disk did not answer"});
        EXPECT_EQ(wizard.CurrentPage(), 2);
        share.disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }
    EXPECT_FALSE(QFile::exists(at("other/klv.lbl"))) << "the call given up wrote it";

    prompt.clear();
    klvtest::DiskCalls disk(at("other"));
    click(wizard, "CmdNext");
    EXPECT_EQ(wizard.CurrentPage(), 3);
    EXPECT_EQ(prompt.messageTexts(), QStringList{});
    EXPECT_GE(disk.calls().size(), 3) << "the label file was not looked at";
    for (const auto& call : disk.onWindowThread()) ADD_FAILURE() << (call.op + " " + call.path).toStdString();
    VolNameAndLabel written;
    ASSERT_TRUE(written.InitializeKLVLabelInDir(at("other")));
    EXPECT_EQ(written.VolumeName + ":" + written.MediaLabel, "SHELF:Shelf 9");
    EXPECT_TRUE(wizard.sides().target.medium.labelFile) << "the medium is noted with its label";
}
