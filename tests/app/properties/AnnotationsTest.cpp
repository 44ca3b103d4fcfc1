// Annotations below the dialog: the one-line summary, numbering a new one while another process
// writes, editing one in place, and deleting by number.
#include <chrono>
#include <thread>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/ExplorerFixture.h"
#include "app/properties/Annotations.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

using namespace klv;

namespace {

// The functions under test take no database argument when they save or delete, so the tests check
// their effect by reading back through the fixture's db.
class Annotations : public explorertest::ExplorerFixture {
protected:
    // The condition is pasted into the SQL as it stands; the default is true for every row and so
    // counts the whole table.
    int count(const QString& where = "1 = 1") {
        return db->OpenRecordset("select count(*) as n from Annotation where " + where)->Field("n").toInt();
    }
    // The half second is there to be lost: 07:08:09.500 is stored and read back as 07:08:09.
    const QDateTime now{QDate(2024, 5, 6), QTime(7, 8, 9, 500)};
};

TEST_F(Annotations, TheSummaryIsOneLineOfAtMostFiftyCharacters) {
    const QString fifty(50, QLatin1Char('a'));
    // Fifty characters pass unchanged, while 51 are cut to 47 plus three dots, which makes 50
    // again. CR and LF turn into one blank apiece, hence the double blank, and the paragraph mark
    // of the rich text gives two blanks as well.
    const std::pair<QString, QString> cases[] = {
        {fifty, fifty},
        {fifty + "b", QString(47, QLatin1Char('a')) + "..."},
        {"two\r\nlines\there", "two  lines here"},
        {"{\\rtf1\\ansi {\\b bold}\\par next}", "bold  next"},
    };
    for (const auto& [text, summary] : cases)
        EXPECT_EQ(AnnotationSummary(text), summary) << text.toStdString();
}

TEST_F(Annotations, ANewOneTakesTheNumberAfterTheLargestOfTheWholeTable) {
    const ScopedClock clock(now);
    struct Case {
        QList<qint32> existing;  // AnnoIDs already there, on item 13
        qint32 expected;
    };
    // With 3, 41 and 7 present the answer is 42: neither the row count plus one (4) nor the last
    // row plus one (8). The existing rows belong to item 13 and the new one to item 10, so
    // numbering by item would wrongly give 1.
    for (const Case& c : {Case{{}, 1}, Case{{3, 41, 7}, 42}}) {
        execute("DELETE FROM Annotation");
        for (qint32 id : c.existing) addAnnotation(id, 13, "theirs");
        // Number 0 stands for an annotation not yet stored, and with a null creation date the row
        // gets the time of the clock.
        const SaveAnnotationResult r = SaveAnnotation(PendingAnnotation{0, 10, QDateTime(), "mine"});
        ASSERT_EQ(r.outcome, SaveOutcome::Saved);
        EXPECT_EQ(r.stored->annoId, c.expected);
        const std::optional<AnnotationText> back = ReadAnnotation(db, c.expected);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->text, "mine");
        EXPECT_EQ(back->created, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))) << "kept to the second";
        EXPECT_EQ(count("ObjectID = 10"), 1);
    }
    expectMessages({});
}

TEST_F(Annotations, ANumberAnotherProcessTookMeanwhileIsNotHandedOutAgain) {
    addAnnotation(41, 13, "theirs");
    // Another process adds annotation 42 and commits while this one waits for the lock.
    dao::DatabasePtr other = rawOpen(file);
    // With true the transaction holds the write lock from its start, so the save below has to wait
    // for the commit.
    other->BeginTrans(true);
    addRow(other, "Annotation", {{"AnnoID", 42}, {"ObjectID", 12}, {"Annotation", "other"}});
    // The commit comes 300 ms later from a second thread because this one is blocked inside the
    // save. A save that read the largest number before it had the lock would see 41 and hand out
    // 42 a second time.
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->CommitTrans();
    });
    const SaveAnnotationResult r = SaveAnnotation(PendingAnnotation{0, 10, QDateTime(), "mine"});
    // Joined before the connection is closed, which the thread still uses, and before an ASSERT
    // can leave the test: destroying a joinable std::thread ends the process.
    commit.join();
    other->Close();
    ASSERT_EQ(r.outcome, SaveOutcome::Saved);
    EXPECT_EQ(r.stored->annoId, 43);
    EXPECT_EQ(count("AnnoID = 42"), 1);
    expectMessages({});
}

TEST_F(Annotations, AnEditKeepsNumberAndCreationAndAnEmptyOneWritesNothing) {
    const ScopedClock clock(now);
    addAnnotation(5, 10, "old");
    // The creation date is handed in with the edit and kept, while the modification date comes
    // from the clock.
    const SaveAnnotationResult r = SaveAnnotation(PendingAnnotation{5, 10, day(1), "new"});
    ASSERT_EQ(r.outcome, SaveOutcome::Saved);
    const AnnotationText back = *ReadAnnotation(db, 5);
    EXPECT_EQ(back.text, "new");
    EXPECT_EQ(back.created, day(1));
    EXPECT_EQ(back.modified, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));

    // Only blanks of rich text.
    EXPECT_EQ(SaveAnnotation(PendingAnnotation{5, 10, day(1), "{\\rtf1\\ansi }"}).outcome,
              SaveOutcome::NothingToSave);
    // Saving blank text over an existing annotation neither empties nor deletes it.
    EXPECT_EQ(ReadAnnotation(db, 5)->text, "new");
    EXPECT_EQ(count(), 1);
    expectMessages({});
}

TEST_F(Annotations, OneDeletedMeanwhileIsAddedAgainUnlessItsItemWentToo) {
    const ScopedClock clock(now);
    addAnnotation(5, 10, "old");
    // This row of another item raises the largest number to 8, so the re-added annotation gets 9
    // and not its former 6.
    addAnnotation(8, 12, "theirs");
    // Annotation 6 of item 10 was deleted by someone else while it was being edited.
    const SaveAnnotationResult r = SaveAnnotation(PendingAnnotation{6, 10, day(1), "kept"});
    ASSERT_EQ(r.outcome, SaveOutcome::Saved);
    EXPECT_EQ(r.stored->annoId, 9) << "numbered after the largest, as a new one";
    const AnnotationText back = *ReadAnnotation(db, 9);
    EXPECT_EQ(back.text, "kept");
    // Unlike a new annotation, a re-added one keeps the creation date it was edited with.
    EXPECT_EQ(back.created, day(1));
    EXPECT_EQ(count("ObjectID = 10"), 2);
    EXPECT_EQ(ReadAnnotation(db, 5)->text, "old");

    // The item is gone as well: nothing to attach the text to.
    const SaveAnnotationResult orphan = SaveAnnotation(PendingAnnotation{7, 99, day(1), "nowhere"});
    EXPECT_EQ(orphan.outcome, SaveOutcome::NothingToSave);
    EXPECT_EQ(count(), 3);
    expectMessages({});
}

TEST_F(Annotations, ANumberThatCannotBeReadSavesNothingAndSaysSo) {
    addAnnotation(1, 13, "theirs");
    // Text in the number column leaves no largest number to count on from. The save has to fail
    // then, not start again at 1.
    execute("UPDATE Annotation SET AnnoID = 'x'");
    // Queued before the save, because the failure shows a message that needs an answer.
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(SaveAnnotation(PendingAnnotation{0, 10, QDateTime(), "mine"}).outcome, SaveOutcome::Failed);
    EXPECT_EQ(count("ObjectID = 10"), 0);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).contains("The next AnnoID could not be read."))
        << prompt.messageTexts().at(0).toStdString();
}

TEST_F(Annotations, DeletingTakesOnlyThatNumber) {
    addAnnotation(1, 10, "a");
    addAnnotation(2, 10, "b");
    addAnnotation(3, 12, "c");
    EXPECT_EQ(DeleteAnnotation(2), DeleteOutcome::Deleted);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(count("AnnoID = 2"), 0);
    // Deleting the same number again is reported as Gone and not as a failure, and no message
    // appears.
    EXPECT_EQ(DeleteAnnotation(2), DeleteOutcome::Gone);
    EXPECT_EQ(count(), 2);
    expectMessages({});
}

TEST_F(Annotations, ALockedOrReadOnlyDatabaseKeepsTheAnnotation) {
    addAnnotation(1, 10, "a");
    // Another process holds the write lock; the wait for it is cut short.
    dao::DBEngine::SetBusyTimeout(50);
    ReleaseConnection();
    dao::DatabasePtr other = rawOpen(file);
    other->BeginTrans(true);
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(DeleteAnnotation(1), DeleteOutcome::Failed);
    EXPECT_EQ(prompt.messageTexts().size(), 1) << "the failure is told";
    other->Rollback();
    other->Close();
    // The connection behind db was released above, so the counts below read through the one the
    // state holds now.
    db = dbstate().CurrentDb;

    dbstate().DbReadOnly = true;
    EXPECT_EQ(DeleteAnnotation(1), DeleteOutcome::NothingDone);
    // One count covers both attempts: the delete that met the lock and the one on the read-only
    // database.
    EXPECT_EQ(count(), 1);
}

}  // namespace
