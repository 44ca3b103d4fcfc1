// The archive, migrate, publish and restore dialogs never wait on a disk: opening them, choosing
// their folders, Begin and the placing of a run's copies make no file-system call on the
// documents' or the destination's files on the window's thread, and a disk that stops answering
// there is given up at the stall limit while the window takes its turns.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <functional>

#include "app/archive/CopyBatch.h"
#include "app/archive/DurableBatch.h"
#include "app/archive/publish/Publish.h"
#include "app/archive/publish/ui/Export.h"
#include "app/archive/ui/SetReplace.h"
#include "app/common/AppState.h"
#include "app/common/Temporaries.h"
#include "app/database/dbclass.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/DBEngine.h"
#include "support/BlockedRead.h"
#include "support/DiskCalls.h"
#include "support/TurnReadClock.h"
#include "tests/app/archive/ArchiveSupport.h"
#include "tests/app/archive/ui/StalledRun.h"

using namespace klv;
using namespace std::chrono_literals;
using archivetest::ArchiveTest;

namespace {

class DialogsOffTheDisk : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        mount("pub", DriveType::Removable, "CARRY");
        label("pub", "CARRY:Box 9");
        label("disk", "BACKUP:Shelf 2");
        appstate().LastArchiveFolder = {at("disk"), NoteMedium(at("disk"))};
    }
    template <typename W>
    static W* child(QWidget& w, const char* name) {
        W* found = w.findChild<W*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QStringList column(QWidget& w, int c) {
        QStringList out;
        auto* list = child<QTreeWidget>(w, "ObjectList");
        for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
        return out;
    }
    // The calls made on the window's thread, but for those on a catalogue's own files (the open
    // one's, and the published one's, whose connection is the window's).
    QStringList windowCalls(const klvtest::DiskCalls& disk, const QStringList& catalogues) const {
        QStringList out;
        for (const klvtest::DiskCalls::Call& c : disk.onWindowThread()) {
            const bool catalogue = std::any_of(catalogues.begin(), catalogues.end(),
                                               [&](const QString& f) { return c.path.startsWith(f); });
            if (!catalogue) out << c.op + " " + c.path;
        }
        return out;
    }

    // The stall limit of the tests whose disk stops answering: it passes only with the window's
    // turns.
    static constexpr auto kLimit = 1500ms;

    // Begin pressed with the files under folder not answering, answers boxes answered OK: the run
    // ends, the window took its turns for the whole stall limit and its thread made no call there.
    // then checks the rest while the files still do not answer; they answer again afterwards.
    void beginOnFilesThatDoNotAnswer(LongOperationDialog& dialog, const QString& folder, int answers,
                                     const std::function<void(const klvtest::DiskCalls&)>& then) {
        const ScopedDocumentReadStall stall(kLimit);
        klvtest::DiskCalls disk(folder);
        // Time runs only while every call under way is held there and one of them is not yet
        // given up (each given up says so in its item's message and stays held until the disk
        // answers): another item's calls, made meanwhile, meet a real clock, not one a loaded
        // machine runs past their limit.
        const klvtest::TurnReadClock clock([&] {
            const int holding = disk.holding();
            return holding > int(prompt.messageTexts().size()) && ReadsUnderWay() <= holding;
        });
        for (int i = 0; i < answers; ++i) prompt.answer(MsgResult::OK);
        disk.stall();
        child<QPushButton>(dialog, "Ok")->click();
        archivetest::Settle(dialog);
        EXPECT_EQ(dialog.state(), LongOperationState::Done);
        EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(kLimit)) << "the window was not served";
        EXPECT_EQ(windowCalls(disk, {}), QStringList{});
        then(disk);
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }

    // act, a batch's step on usb, whose files stopped answering (disk, timed by clock): given up
    // at the stall limit, it throws that usb did not answer, the window having taken its turns
    // meanwhile and its thread made no call there.
    void expectUsbDidNotAnswer(const klvtest::DiskCalls& disk, const klvtest::TurnReadClock& clock,
                               const char* what, const std::function<void()>& act) {
        try {
            act();
            ADD_FAILURE() << what << " on a medium that did not answer";
        } catch (const FsoError& e) {
            EXPECT_EQ(e.number(), fsoerr::DeviceUnavailable);
            EXPECT_EQ(e.description(), at("usb") + ": the disk did not answer");
        }
        EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(kLimit)) << "the window was not served";
        EXPECT_EQ(windowCalls(disk, {}), QStringList{});
    }
};

}  // namespace

// Every dialog opened on its remembered folder, an item's versions listed, and the publish folder
// chosen, on disks that answer: the window's thread makes no call on the documents' or the
// destinations' files.
TEST_F(DialogsOffTheDisk, OpeningTheDialogsAndChoosingTheirFoldersMakeNoCallOnTheWindowsThread) {
    {
        ArchMigItem item = job(3);
        ASSERT_EQ(run(item, options("Archive")), 1);
    }
    appstate().LastArchiveFolder = {at("usb"), NoteMedium(at("usb"))};
    klvtest::DiskCalls disk(t);
    for (const QString action : {"Archive", "Migrate"}) {
        SCOPED_TRACE(action.toStdString());
        SetReplace dialog(action, {1, 3}, nullptr);
        dialog.show();
        EXPECT_EQ(child<QLineEdit>(dialog, "txtDestDir")->text(), at("usb"));
        EXPECT_TRUE(child<QPushButton>(dialog, "Ok")->isEnabled());
        auto* list = child<QTreeWidget>(dialog, "ObjectList");
        ASSERT_EQ(list->topLevelItemCount(), 2);
        list->setCurrentItem(list->topLevelItem(1));
        EXPECT_EQ(child<QTreeWidget>(dialog, "ObjectVerList")->topLevelItemCount(),
                  action == "Archive" ? 1 : 0);
    }
    {
        Export dialog({1, 3}, nullptr);
        dialog.show();
        dialog.choosePublishDir(at("pub"));
        child<QComboBox>(dialog, "DBList")->setEditText("Carry");
        EXPECT_TRUE(child<QPushButton>(dialog, "Ok")->isEnabled());
    }
    {
        // Opened again, on the publish folder remembered.
        Export dialog({1, 3}, nullptr);
        dialog.show();
        EXPECT_EQ(child<QLineEdit>(dialog, "txtPublishDir")->text(), at("pub"));
    }
    EXPECT_GT(disk.calls().size(), 20) << "the dialogs reached the disks";
    EXPECT_EQ(windowCalls(disk, {dbPath}), QStringList{});
    EXPECT_EQ(prompt.verify(), "");
}

// A disk that stops answering while a dialog opens, or while its folder is chosen: the look is
// given up at the stall limit, which passes only with the window's turns, and says so once for
// each thing it could not look at; the dialog opens all the same, with its items listed.
TEST_F(DialogsOffTheDisk, ADiskThatStopsAnsweringWhileADialogOpensOrItsFolderIsChosenIsGivenUp) {
    enum class Dialog { Archive, Migrate, Publish };
    struct Case {
        const char* what;
        Dialog dialog;
        QString stalled;  // relative to the test's folder
        QString chosen;   // the folder then chosen, if any
    };
    const Case cases[] = {
        {"opening Archive", Dialog::Archive, "docs", {}},
        {"opening Migrate", Dialog::Migrate, "docs", {}},
        {"opening Publish", Dialog::Publish, "docs", {}},
        {"opening Archive on its remembered folder", Dialog::Archive, "usb", {}},
        {"choosing the publish folder", Dialog::Publish, "pub", "pub"},
    };
    appstate().LastArchiveFolder = {at("usb"), NoteMedium(at("usb"))};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.clear();
        for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
        const auto limit = 1500ms;
        const ScopedDocumentReadStall stall(limit);
        klvtest::DiskCalls disk(at(c.stalled));
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        // Opened while the disk answers when a folder is then chosen, which it no longer answers.
        if (c.chosen.isEmpty()) disk.stall();
        std::unique_ptr<LongOperationDialog> dialog;
        if (c.dialog == Dialog::Publish)
            dialog = std::make_unique<Export>(QList<qint32>{1, 3}, nullptr);
        else
            dialog = std::make_unique<SetReplace>(c.dialog == Dialog::Archive ? "Archive" : "Migrate",
                                                  QList<qint32>{1, 3}, nullptr);
        dialog->show();
        if (!c.chosen.isEmpty()) {
            disk.stall();
            qobject_cast<Export*>(dialog.get())->choosePublishDir(at(c.chosen));
        }
        EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
        // Said once for each thing looked at there: its folder, and the label file of its medium.
        EXPECT_GE(prompt.messageTexts().size(), 1);
        EXPECT_LE(prompt.messageTexts().size(), 2) << prompt.messageTexts().join("|").toStdString();
        for (const QString& said : prompt.messageTexts())
            EXPECT_TRUE(said.startsWith(at(c.stalled)) && said.endsWith(": the disk did not answer"))
                << said.toStdString();
        EXPECT_EQ(windowCalls(disk, {}), QStringList{});
        EXPECT_GT(disk.held(), 0);
        auto* list = dialog->findChild<QTreeWidget*>("ObjectList");
        if (list) {
            EXPECT_EQ(list->topLevelItemCount(), 2);
        }
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
        dialog.reset();
    }
}

// Archive's Begin while the documents' folder does not answer look-ups: the run begins, the
// window served, and the jobs whose sources do not answer fail at the stall limit; the window's
// thread made no call there (not the document's lock either, whose file lies beside it).
TEST_F(DialogsOffTheDisk, ArchivesBeginOnSourcesThatDoNotAnswerServesTheWindow) {
    SetReplace dialog("Archive", {1, 3}, nullptr);
    dialog.show();
    beginOnFilesThatDoNotAnswer(dialog, at("docs"), 2,
                                [&](const klvtest::DiskCalls&) { EXPECT_TRUE(versions(1).isEmpty()); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(prompt.messageTexts(), (QStringList{"Cannot Archive Plan.doc :" + at("docs/Work/Plan.doc") +
                                                      ": reading it made no progress for 1.5 seconds.",
                                                  "Cannot Archive report.doc :" + at("docs/Mail/report.doc") +
                                                      ": reading it made no progress for 1.5 seconds."}));
}

// A batch's copies made, and then their medium stops answering before they are put in place: the
// flushes and renames are given up at the stall limit, which passes only with the window's turns;
// none counts as placed and the destination is said not to answer. Once it answers, what was made
// goes with the batch.
TEST_F(DialogsOffTheDisk, PlacingCopiesOnADestinationThatStopsAnsweringIsGivenUp) {
    const ScopedDocumentReadStall stall(kLimit);
    {
        CopyBatch batch;
        QString key;
        const int plan = batch.stage(at("docs/Work/Plan.doc"), at("usb/Plan.doc"), SeenFile(), key);
        const int report = batch.stage(at("docs/Mail/report.doc"), at("usb/report.doc"), SeenFile(), key);
        // The copies are written before the medium stops answering.
        const auto written = [&] {
            int n = 0;
            for (const QString& f : QDir(at("usb")).entryList(QDir::Files | QDir::Hidden))
                n += IsProgramFileName(f);
            return n;
        };
        QElapsedTimer waited;
        waited.start();
        while (written() < 2 && waited.elapsed() < 10000) QThread::msleep(5);
        ASSERT_EQ(written(), 2);
        ASSERT_TRUE(klvtest::ReadsReturned());
        klvtest::DiskCalls disk(at("usb"));
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        disk.stall();
        expectUsbDidNotAnswer(disk, clock, "placed", [&] { batch.place(); });
        EXPECT_EQ(batch.placed(plan), QString());
        EXPECT_EQ(batch.placed(report), QString());
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }
    ASSERT_TRUE(klvtest::ReadsReturned());
    // Nothing of the batch's is left under a temporary name.
    QStringList left;
    for (const QString& f : QDir(at("usb")).entryList(QDir::Files | QDir::Hidden))
        if (IsProgramFileName(f)) left << f;
    EXPECT_EQ(left, QStringList{});
}

// A batch of rows about to be committed once its files are on the medium, which then stops
// answering: the wait for their flushes is given up at the stall limit, which passes only with the
// window's turns; the rows are rolled back and the destination is said not to answer.
TEST_F(DialogsOffTheDisk, ACommitsFlushesOnADestinationThatStopsAnsweringAreGivenUp) {
    const ScopedDocumentReadStall stall(kLimit);
    writeFile("usb/copy.doc", "a copy");
    klvtest::DiskCalls disk(at("usb"));
    const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
    bool committed = false, rolledBack = false;
    {
        DurableBatch batch;
        batch.open(db());
        disk.stall();
        batch.add({{at("usb/copy.doc")}, [&] { committed = true; }, [&] { rolledBack = true; }});
        expectUsbDidNotAnswer(disk, clock, "committed", [&] { batch.commit(); });
        disk.answer();
    }
    EXPECT_FALSE(committed);
    EXPECT_TRUE(rolledBack);
    ASSERT_TRUE(klvtest::ReadsReturned());
}

// A publish run whose second document's place stops answering: the look at that place (its
// folder made, the published catalogue's rows of it, the file there) waits on a reading thread,
// the window served, until the stall limit gives it up; the run then stops with the one message
// and the window's thread made no call there.
TEST_F(DialogsOffTheDisk, APublishRunWhosePlaceStopsAnsweringStopsWithTheWindowServed) {
    Export dialog({1, 3}, nullptr);
    dialog.show();
    dialog.choosePublishDir(at("pub"));
    child<QComboBox>(dialog, "DBList")->setEditText("Carry");
    beginOnFilesThatDoNotAnswer(dialog, at("pub/Mail"), 1, [&](const klvtest::DiskCalls& disk) {
        EXPECT_GT(disk.held(), 0);
        ASSERT_EQ(prompt.messageTexts().size(), 1);
        EXPECT_TRUE(prompt.messageTexts().first().startsWith("report.doc - Cannot Publish: " + at("pub") +
                                                             ": the disk did not answer"))
            << prompt.messageTexts().first().toStdString();
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(QFile::exists(at("pub/Mail/report.doc")));
}

// A publish run whose folder (or only its catalogue's files) stops answering once the batch's
// copies are made, while the batch's rows are written into the published catalogue: the writes
// wait on a reading thread, the window served, until the stall limit gives them up; the run stops
// with the one message, neither item is marked in the current catalogue, and once the folder
// answers the published catalogue is sound and names neither, and nothing is lost.
TEST_F(DialogsOffTheDisk,
       APublishedCatalogueThatStopsAnsweringWhileItsRowsAreWrittenStopsTheRunWithTheWindowServed) {
    const QString file = at("pub/Carry.klv");
    struct Case {
        const char* what;
        QString stalled;
    };
    for (const Case& c : {Case{"the publish folder", at("pub")}, Case{"the catalogue's files", file}}) {
        SCOPED_TRACE(c.what);
        prompt.clear();
        QFile::remove(file);
        QDir(at("pub/Work")).removeRecursively();
        QDir(at("pub/Mail")).removeRecursively();
        dbclass().createDB(file);
        // Noted as the dialog notes it when the folder is chosen.
        const NotedMedium medium = NoteMedium(at("pub"));
        const ScopedDocumentReadStall stall(kLimit);
        auto disk = std::make_unique<klvtest::DiskCalls>(c.stalled);
        const klvtest::TurnReadClock clock([&] { return disk->holding() > 0; });
        {
            PublishRun run(file, DatabaseConnectText(), "CARRY", "Box", RunMedia(medium));
            run.setItems({1, 3});
            int staged = 0;
            run.onStep = [&](PublishRunStep s) {
                if (s != PublishRunStep::Staged || ++staged != 2) return;
                // The copies are made before the folder stops answering.
                ASSERT_TRUE(klvtest::ReadsReturned());
                disk->stall();
            };
            prompt.answer(MsgResult::OK);
            for (int position = 0; position < run.count();) position = run.runFrom(position);
            EXPECT_EQ(staged, 2);
        }
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{RunStoppedMessage(at("pub") + ": the disk did not answer", 2)});
        EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(kLimit)) << "the window was not served";
        EXPECT_EQ(windowCalls(*disk, {}), QStringList{});
        EXPECT_GT(disk->held(), 0);
        EXPECT_NE(objectField(1, "Published"), "Yes");
        EXPECT_NE(objectField(3, "Published"), "Yes");
        disk->answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
        disk.reset();
        EXPECT_EQ(integrity(file), "ok");
        const dao::DatabasePtr published =
            dao::DBEngine::OpenDatabase(file, false, true, DatabaseConnectText());
        EXPECT_EQ(published->OpenRecordset("select count(*) from Object")->Field(0).toInt(), 0);
        published->Close();
        expectNothingLost();
    }
}

// A publish run on a folder that answers, whose catalogue names another item's document at the
// plan's place and refuses the report's row: the plan takes a free name, said with that item's
// name read from the published catalogue; the report's copy goes again once its row is refused,
// after the catalogue was asked whether a row names it; and the catalogue is closed at the end.
// None of it is done on the window's thread.
TEST_F(DialogsOffTheDisk, APublishRunsReadsAndWritesOfItsCatalogueMakeNoCallOnTheWindowsThread) {
    const QString file = at("pub/Carry.klv");
    dbclass().createDB(file);
    writeFile("pub/Work/Plan.doc", "the letter");
    rawExec(
        "insert into Object (ObjectID, masterID, ObjectName, ObjectType, ObjectContainer, FilePath) "
        "values (1, 1, 'Cab', 'Cabinet', null, null), "
        "(2, 2, 'letter.doc', 'Electronic Files', 'Cab\\', 'Work/Plan.doc')",
        file);
    rawExec(
        "create trigger refuse before insert on Object when new.ObjectName = 'report.doc' "
        "begin select raise(abort, 'refused'); end",
        file);
    const NotedMedium medium = NoteMedium(at("pub"));
    QStringList notes;
    {
        klvtest::DiskCalls disk(at("pub"));
        {
            PublishRun run(file, DatabaseConnectText(), "CARRY", "Box", RunMedia(medium));
            run.setItems({1, 3});
            prompt.answer(MsgResult::OK);
            for (int position = 0; position < run.count();) position = run.runFrom(position);
            notes = run.takeNotes();
        }
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_GT(disk.calls().size(), 10);
        EXPECT_EQ(windowCalls(disk, {}), QStringList{});
    }
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].contains("refused")) << prompt.messageTexts()[0].toStdString();
    EXPECT_EQ(notes, QStringList{"Plan.doc - its document was published as " + at("pub/Work/Plan (2).doc") +
                                 ": " + at("pub/Work/Plan.doc") + " is the document of letter.doc."});
    EXPECT_EQ(readFile("pub/Work/Plan (2).doc"), contents[1]);
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), "the letter");
    EXPECT_FALSE(QFile::exists(at("pub/Mail/report.doc")));
    EXPECT_EQ(objectField(1, "Published"), "Yes");
    EXPECT_NE(objectField(3, "Published"), "Yes");
    EXPECT_EQ(integrity(file), "ok");
}

// Stop pressed once an item is staged, while its catalogue answers slowly: the batch's rows are
// written and committed all the same (Stop keeps what is complete), not given up as a disk that
// did not answer.
TEST_F(DialogsOffTheDisk, StopWhileASlowPublishedCatalogueIsWrittenKeepsTheRows) {
    const QString file = at("pub/Carry.klv");
    dbclass().createDB(file);
    const NotedMedium medium = NoteMedium(at("pub"));
    klvtest::DiskCalls disk(file);
    {
        PublishRun run(file, DatabaseConnectText(), "CARRY", "Box", RunMedia(medium));
        run.setItems({1});
        bool stop = false;
        run.stopWanted = [&] { return stop; };
        run.onStep = [&](PublishRunStep s) {
            if (s != PublishRunStep::Staged) return;
            disk.slow(400);
            stop = true;
        };
        QList<PublishOutcome> ended;
        run.itemEnded = [&](int, const PublishOutcome& item) { ended << item; };
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        EXPECT_TRUE(run.stopped().isEmpty()) << run.stopped().toStdString();
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(ended[0].code, publishresult::Done);
        disk.slow(0);
    }
    EXPECT_EQ(prompt.messageTexts(), QStringList{});
    EXPECT_EQ(objectField(1, "Published"), "Yes");
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
    const dao::DatabasePtr published = dao::DBEngine::OpenDatabase(file, false, true, DatabaseConnectText());
    EXPECT_EQ(published->OpenRecordset("select count(*) from Object where ObjectName = 'Plan.doc'")
                  ->Field(0)
                  .toInt(),
              1);
}

// Publish's Begin while the plan's folder does not answer look-ups: the look for the plan's
// document waits on a reading thread, the window served, until the stall limit fails its item;
// the report is published.
TEST_F(DialogsOffTheDisk, APublishRunWhoseDocumentDoesNotAnswerFailsItsItemWithTheWindowServed) {
    Export dialog({1, 3}, nullptr);
    dialog.show();
    dialog.choosePublishDir(at("pub"));
    child<QComboBox>(dialog, "DBList")->setEditText("Carry");
    beginOnFilesThatDoNotAnswer(dialog, at("docs/Work"), 2, [&](const klvtest::DiskCalls& disk) {
        EXPECT_GT(disk.held(), 0);
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{"Plan.doc - Cannot Publish: " + at("docs/Work/Plan.doc") +
                              ": reading it made no progress for 1.5 seconds."});
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(QFile::exists(at("pub/Work/Plan.doc")));
    EXPECT_EQ(readFile("pub/Mail/report.doc"), contents[3]);
    EXPECT_NE(objectField(1, "Published"), "Yes");
    EXPECT_EQ(objectField(3, "Published"), "Yes");
}

// Archive and migrate runs of each kind, to destinations that answer: every look at the
// destination, every folder made there and every copy put in place is made off the window's
// thread.
TEST_F(DialogsOffTheDisk, ArchiveAndMigrateRunsMakeNoCallOnTheirDestinationOnTheWindowsThread) {
    enum class Kind { Archive, ToSubFolders, Replace, RemoveOriginals, Migrate };
    struct Case {
        const char* what;
        Kind kind;
        bool cataloguesStick = false;  // into a folder on the stick the catalogue lies on
    };
    const Case cases[] = {
        {"migrate", Kind::Migrate},
        {"archive", Kind::Archive},
        {"archive to sub-folders", Kind::ToSubFolders},
        {"archive replacing the version of the first", Kind::Replace},
        {"archive removing the originals", Kind::RemoveOriginals},
        // Its folder is stored relative to the stick, and found by looking beside the catalogue.
        {"archive to the catalogue's own stick", Kind::Archive, true},
        {"migrate to the catalogue's own stick", Kind::Migrate, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each on a medium of its own, but the replacing, which goes where the version is.
        const QString folder = c.cataloguesStick         ? QString("shelf%1").arg(++round)
                               : c.kind == Kind::Replace ? "d1"
                                                         : QString("d%1").arg(++round);
        if (c.cataloguesStick) {
            fake.add(t, DriveType::Removable, "CAT");
            label(".", "CAT:Stick");
            QDir().mkpath(at(folder));
        } else if (c.kind != Kind::Replace) {
            mount(folder, DriveType::Fixed, "D" + QString::number(round));
            label(folder, "D" + QByteArray::number(round) + ":Shelf");
        }
        appstate().LastArchiveFolder = {at(folder), NoteMedium(at(folder))};
        // The originals back where a run before removed them.
        writeFile("docs/Work/Plan.doc", contents[1]);
        writeFile("docs/Mail/report.doc", contents[3]);
        prompt.clear();
        for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
        // The replacing replaces the plan's version alone.
        const QList<qint32> ids = c.kind == Kind::Replace ? QList<qint32>{1} : QList<qint32>{1, 3};
        SetReplace dialog(c.kind == Kind::Migrate ? "Migrate" : "Archive", ids, nullptr);
        dialog.show();
        const bool removes = c.kind == Kind::RemoveOriginals || c.kind == Kind::Migrate;
        child<QCheckBox>(dialog, "RemoveOrigFile")->setChecked(removes);
        child<QCheckBox>(dialog, "ArchiveToDir")->setChecked(c.kind == Kind::ToSubFolders);
        if (c.kind == Kind::Replace) {
            auto* items = child<QTreeWidget>(dialog, "ObjectList");
            auto* versionsList = child<QTreeWidget>(dialog, "ObjectVerList");
            items->setCurrentItem(items->topLevelItem(0));
            ASSERT_GE(versionsList->topLevelItemCount(), 1);
            versionsList->setCurrentItem(versionsList->topLevelItem(0));
            child<QPushButton>(dialog, "Replace")->click();
        }
        const int before1 = versions(1).size(), before3 = versions(3).size();
        QStringList onWindow;
        {
            klvtest::DiskCalls disk(at(folder));
            child<QPushButton>(dialog, "Ok")->click();
            archivetest::Settle(dialog);
            ASSERT_TRUE(klvtest::ReadsReturned());
            EXPECT_GT(disk.calls().size(), 4) << "the run reached its destination";
            onWindow = windowCalls(disk, {});
        }
        EXPECT_EQ(onWindow, QStringList{});
        EXPECT_EQ(prompt.messageTexts(), QStringList{});
        EXPECT_EQ(column(dialog, 4), QStringList(ids.size(), "Succeeded"));
        // A replaced version is counted once.
        EXPECT_EQ(versions(1).size(), before1 + (c.kind == Kind::Replace ? 0 : 1));
        EXPECT_EQ(versions(3).size(), before3 + (c.kind == Kind::Replace ? 0 : 1));
        EXPECT_EQ(plainOf(versions(1).last().path), contents[1]);
        EXPECT_EQ(QFile::exists(at("docs/Work/Plan.doc")), !removes);
    }
    expectNothingLost();
}

// A copy made and read back, and then its destination stops answering before it is put in place
// (with the original to go, before the copy and its name are flushed too), by the copy's thread
// or, once the copy ended before its job's turn or is to be flushed, by a call of its own: the
// placing is given up at the stall limit, which passes only with the window's turns, and the job
// fails saying the destination did not answer; no version is recorded and the original stays.
TEST_F(DialogsOffTheDisk, ACopyWhoseDestinationStopsAnsweringBeforeItIsPlacedFailsItsJob) {
    struct Case {
        const char* operation;
        bool removeOriginal;
        QString place;  // the folder the copy goes into
        bool endsFirst;
    };
    for (const Case& c : {Case{"Archive", false, "usb/Work", false}, Case{"Migrate", true, "usb", false},
                          Case{"Archive", false, "usb/Work", true}, Case{"Migrate", true, "usb", true}}) {
        SCOPED_TRACE(std::string(c.operation) + (c.endsFirst ? ", the copy ended first" : ""));
        prompt.clear();
        prompt.answer(MsgResult::OK);
        const ScopedDocumentReadStall stall(kLimit);
        klvtest::DiskCalls disk(at("usb"));
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        ArchMigJob options = this->options(c.operation, false, c.removeOriginal);
        options.onStep = [&](ArchiveStep s) {
            if (s == ArchiveStep::Verified) disk.stall();
        };
        if (c.endsFirst)
            options.whileCopying = [](const dao::DatabasePtr&, qint32, const QString&,
                                      const VerifiedCopyUnderWay*) { ASSERT_TRUE(klvtest::ReadsReturned()); };
        ArchMigItem item = job(1);
        EXPECT_EQ(run(item, options), 0);
        EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(kLimit)) << "the window was not served";
        EXPECT_EQ(windowCalls(disk, {}), QStringList{});
        EXPECT_EQ(prompt.messageTexts(), QStringList{"Cannot " + QString(c.operation) + " Plan.doc :" +
                                                     at(c.place) + ": the disk did not answer"});
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    }
    expectNothingLost();
}

// Publish runs over documents that answer, where the rows name them and beside the catalogue
// (stored relative to it, so that finding them means looking there): the window's thread makes no
// call on the documents' files, read-ahead of the published catalogue's rows included.
TEST_F(DialogsOffTheDisk, APublishRunMakesNoCallOnItsDocumentsOnTheWindowsThread) {
    struct Case {
        const char* what;
        QString documents;  // the folder the plan's document lies in
    };
    for (const Case& c : {Case{"on their own medium", "docs/Work"}, Case{"beside the catalogue", "here"}}) {
        SCOPED_TRACE(c.what);
        QDir(at("pub")).removeRecursively();
        QDir().mkpath(at("pub"));
        const QString file = at("pub/Carry.klv");
        dbclass().createDB(file);
        if (c.documents == "here") {
            writeFile("here/Plan.doc", contents[1]);
            db()->Execute("update Object set FilePath = 'here/Plan.doc' where ObjectID in (1, 2)");
        }
        const NotedMedium medium = NoteMedium(at("pub"));
        QStringList onWindow;
        {
            klvtest::DiskCalls disk(at(c.documents));
            {
                PublishRun run(file, DatabaseConnectText(), "CARRY", "Box", RunMedia(medium));
                run.setItems({1, 3});
                for (int position = 0; position < run.count();) position = run.runFrom(position);
            }
            ASSERT_TRUE(klvtest::ReadsReturned());
            EXPECT_GT(disk.calls().size(), 2) << "the run reached the document";
            onWindow = windowCalls(disk, {});
        }
        EXPECT_EQ(onWindow, QStringList{});
        EXPECT_EQ(prompt.messageTexts(), QStringList{});
        EXPECT_EQ(objectField(1, "Published"), "Yes");
        EXPECT_EQ(readFile("pub/Mail/report.doc"), contents[3]);
        // The published rows name their copies.
        const dao::DatabasePtr published =
            dao::DBEngine::OpenDatabase(file, false, true, DatabaseConnectText());
        for (const auto& [name, id] : {std::pair{"Plan.doc", 1}, std::pair{"report.doc", 3}}) {
            const dao::RecordsetPtr rs = published->OpenRecordset(
                QString("select FilePath from Object where ObjectName = '%1'").arg(name));
            ASSERT_FALSE(rs->IsEOF()) << name;
            EXPECT_EQ(readFile("pub/" + rs->Field(0).toString()), contents[id]) << name;
        }
    }
}

// An archive to a folder on the catalogue's own stick, stored relative to it, whose folder stops
// answering: the look that finds the folder is given up at the stall limit, the window taking its
// turns meanwhile, and the job fails saying the folder did not answer; nothing is recorded.
TEST_F(DialogsOffTheDisk, AFolderOnTheCataloguesStickThatStopsAnsweringFailsItsJobWithTheWindowServed) {
    fake.add(t, DriveType::Removable, "CAT");
    label(".", "CAT:Stick");
    QDir().mkpath(at("shelf"));
    prompt.answer(MsgResult::OK);
    const ScopedDocumentReadStall stall(kLimit);
    klvtest::DiskCalls disk(at("shelf"));
    const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
    ArchMigItem item = job(1, "shelf", "CAT", "Stick", "Removable");
    ASSERT_EQ(item.Destination, "shelf/");
    disk.stall();
    EXPECT_EQ(run(item, options("Archive")), 0);
    EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(kLimit)) << "the window was not served";
    EXPECT_EQ(windowCalls(disk, {}), QStringList{});
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{"Cannot Archive Plan.doc :" + at("shelf") + ": the disk did not answer"});
    disk.answer();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
}

// An archive replacing a version kept in a folder on the catalogue's own stick, stored relative
// to it, whose folder stops answering: the look that finds the version's file is given up at the
// stall limit, the window taking its turns meanwhile, and the job fails saying the folder did not
// answer; the old version's copy and its row stay as they were.
TEST_F(DialogsOffTheDisk, AVersionOnTheCataloguesStickThatStopsAnsweringKeepsItsCopyWhenReplaced) {
    struct Case {
        const char* what;
        QString versionFolder;  // where the version replaced lies
        QString stalled;        // the folder that stops answering
        QString told;           // the folder the job's failure names
    };
    const Case cases[] = {
        {"the job's folder, where the version lies", "shelf", "shelf", "shelf"},
        {"the version's own folder, below the job's", "shelf/old", "shelf/old", "shelf/old/Work"},
    };
    fake.add(t, DriveType::Removable, "CAT");
    label(".", "CAT:Stick");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Archived = 'No' where ObjectID = 1");
        writeFile("docs/Work/Plan.doc", contents[1]);
        QDir().mkpath(at(c.versionFolder));
        ArchMigItem first = job(1, c.versionFolder, "CAT", "Stick", "Removable");
        ASSERT_EQ(run(first, options("Archive")), 1);
        ASSERT_EQ(versions(1).size(), 1);
        const auto old = versions(1)[0];
        ASSERT_TRUE(old.path.startsWith(at(c.versionFolder) + "/")) << old.path.toStdString();
        const QByteArray oldCopy = readFile(old.path.mid(t.size() + 1));
        writeFile("docs/Work/Plan.doc", "the plan, changed");

        prompt.clear();
        prompt.answer(MsgResult::OK);
        const ScopedDocumentReadStall stall(kLimit);
        klvtest::DiskCalls disk(at(c.stalled));
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        ArchMigItem item = job(1, "shelf", "CAT", "Stick", "Removable");
        item.Replace = true;
        item.Version = old.version;
        disk.stall();
        EXPECT_EQ(run(item, options("Archive")), 0);
        EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(kLimit)) << "the window was not served";
        EXPECT_EQ(windowCalls(disk, {}), QStringList{});
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{"Cannot Archive Plan.doc :" + at(c.told) + ": the disk did not answer"});
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
        ASSERT_EQ(versions(1).size(), 1);
        const auto kept = versions(1)[0];
        EXPECT_EQ(kept.version, old.version);
        EXPECT_EQ(kept.destination, old.destination);
        EXPECT_EQ(kept.uniqueName, old.uniqueName);
        EXPECT_EQ(kept.path, old.path);
        EXPECT_EQ(readFile(kept.path.mid(t.size() + 1)), oldCopy) << "the old version's copy";
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), "the plan, changed");
    }
}

// Stop asked once a migrated copy is read back, while its destination answers slowly: the copy is
// put in place and flushed all the same (Stop keeps what is complete), not given up as a disk that
// did not answer; the version is recorded and the original goes.
TEST_F(DialogsOffTheDisk, StopWhileASlowDestinationFlushesAMigratedCopyKeepsTheJob) {
    klvtest::DiskCalls disk(at("usb"));
    disk.seeReadsAndWrites();
    bool stop = false;
    ArchMigJob options = this->options("Migrate", false, true);
    options.watch.stop = [&] { return stop; };
    options.onStep = [&](ArchiveStep s) {
        if (s != ArchiveStep::Verified) return;
        disk.slow(400);
        stop = true;
    };
    ArchMigItem item = job(1);
    EXPECT_EQ(run(item, options), 1);
    disk.slow(0);
    EXPECT_EQ(prompt.messageTexts(), QStringList{});
    ASSERT_EQ(versions(1).size(), 1);
    EXPECT_EQ(plainOf(versions(1)[0].path), contents[1]);
    EXPECT_FALSE(QFile::exists(at("docs/Work/Plan.doc")));
    expectNothingLost();
}
