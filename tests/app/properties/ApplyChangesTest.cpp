// Writing the Properties dialog's edits: the fields of each kind of item, renames and their
// clashes, a read-only database, and Apply to All over several items.
#include <QSignalSpy>

#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/ExplorerFixture.h"
#include "app/properties/ApplyChanges.h"
#include "app/properties/MemoDetailsPage.h"
#include "app/properties/PropertiesItem.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

using namespace klv;

namespace {

// Most tests follow one pattern: take the edits from loaded(), change a few fields, apply them,
// then read the stored row with row() or field().
class ApplyEdits : public explorertest::OpeningFixture {
protected:
    // The edits of the item as loaded: applying them changes nothing but the dates of access.
    ItemEdits loaded(qint32 id) {
        PromptedMedia prompted;
        const LoadResult r = LoadPropertiesItem(id, prompted, nullptr);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(r.outcome, LoadOutcome::Loaded);
        const PropertiesItem& item = r.item;
        // The body is not copied from the item. Left unset, it counts as not edited, and the apply
        // leaves the stored description alone.
        ItemEdits e;
        // The number is that of the master row, so loading reference 14 gives edits for item 10.
        e.objectId = item.master.ObjectID;
        e.listId = item.listId;
        e.name = item.master.ObjectName;
        e.keywords = item.master.Keywords;
        e.quickLink = item.quickLink;
        e.asTemplate = item.asTemplate;
        if (item.file) {
            e.fileLabel = item.file->Label;
            e.fileType = item.file->Type;
        }
        if (item.linkUrl) e.url = *item.linkUrl;
        if (item.memo) {
            e.memo.date1 = item.memo->date1;
            e.memo.date2 = item.memo->date2;
            e.memo.placedAt = item.memo->placedAtText;
            e.memo.addressedBy = item.memo->AddressedBy;
            e.memo.addressTo = item.memo->AddressTo;
            // For a code that no option names, repeatCode stays empty, and the apply then keeps
            // the stored code.
            if (item.memo->scheduleKnown) e.memo.repeatCode = RepeatCodeOf(item.memo->schedule);
            e.memo.stickyShown = item.memo->stickyShown;
            e.memo.stickyTicked = item.memo->stickyTicked;
        }
        return e;
    }
    // The result is dereferenced unchecked, so the row must exist.
    ObjectRecord row(qint32 id) { return *ReadObjectByID(db, id); }
    // Returns the raw value, so that a test can tell NULL from an empty date or text. The column
    // name goes into the SQL as it stands.
    QVariant field(qint32 id, const char* column) {
        return db
            ->OpenRecordset(QStringLiteral("SELECT %1 FROM Object WHERE ObjectID = %2").arg(column).arg(id))
            ->Field(0);
    }
};

TEST_F(ApplyEdits, EachKindWritesItsFieldsAndIsAnnounced) {
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    ItemEdits file = loaded(14);  // through its reference row
    EXPECT_EQ(file.objectId, 10);
    file.body = "New description";
    file.keywords = "tax;2024";
    file.quickLink = true;
    file.fileType = "Letter";
    EXPECT_EQ(ApplyChanges(file).outcome, ApplyOutcome::Applied);
    ObjectRecord r = row(10);
    EXPECT_EQ(r.Description, "New description");
    EXPECT_EQ(r.Keywords, "tax;2024");
    // The flags are stored as words: quickLink true becomes Yes in Favourite, and asTemplate false
    // becomes No in Arguments.
    EXPECT_EQ(r.Favourite, "Yes");
    EXPECT_EQ(r.Type, "Letter");
    EXPECT_EQ(r.Arguments, "No");
    // Four changed fields make one announcement, and it names master 10, not the reference 14 that
    // was loaded.
    ASSERT_EQ(news.size(), 1);
    EXPECT_EQ(news[0][0].value<QList<qint32>>(), QList<qint32>{10});

    ItemEdits link = loaded(13);
    link.url = "https://example.org/new";
    EXPECT_EQ(ApplyChanges(link).outcome, ApplyOutcome::Applied);
    EXPECT_EQ(row(13).FilePath, "https://example.org/new");

    ItemEdits reminder = loaded(12);
    reminder.memo.date2 = day(20);
    reminder.memo.addressedBy = "Ann";
    reminder.memo.repeatCode = RepeatCodeOf(ScheduleOption::Yearly);
    reminder.memo.stickyTicked = true;
    const ApplyResult applied = ApplyChanges(reminder);
    EXPECT_EQ(applied.outcome, ApplyOutcome::Applied);
    r = row(12);
    // No clock is fixed here, so the year the schedule reaches depends on the day of the run. The
    // expected date therefore borrows the stored year: if that is 2026, day(7) plus two years must
    // match, which still checks month, day and time.
    EXPECT_EQ(r.ObjDate1, day(7).addYears(r.ObjDate1.date().year() - 2024)) << "moved on by its schedule";
    EXPECT_EQ(r.ObjDate2.date().month(), 3);
    EXPECT_EQ(r.AddressedBy, "Ann");
    EXPECT_EQ(r.Status, RepeatCodeOf(ScheduleOption::Yearly));
    // In a reminder the Arguments column holds the sticky flag, not the template flag. The tick
    // counts only where the item offers it; otherwise a single blank is stored.
    EXPECT_EQ(r.Arguments, reminder.memo.stickyShown ? "Yes" : " ");
    ASSERT_TRUE(applied.stored);
    EXPECT_EQ(applied.stored->ObjDate2, r.ObjDate2) << "the row as stored afterwards";
    expectMessages({});
}

TEST_F(ApplyEdits, WhatTheUserLeftAloneOrClearedIsWrittenAsSuch) {
    // Has to run before loaded(), which takes a snapshot of the row.
    execute(
        "UPDATE Object SET Keywords = 'old', ObjDate1 = NULL, ObjDate2 = NULL, Status = 77 "
        "WHERE ObjectID = 12");
    ItemEdits e = loaded(12);
    e.keywords.clear();
    EXPECT_FALSE(e.memo.repeatCode) << "a code the options do not name";
    EXPECT_EQ(ApplyChanges(e).outcome, ApplyOutcome::Applied);
    EXPECT_TRUE(field(12, "Keywords").toString().isEmpty()) << "keywords can be cleared";
    EXPECT_TRUE(field(12, "ObjDate1").isNull());
    EXPECT_TRUE(field(12, "ObjDate2").isNull());
    // The empty repeatCode must not overwrite the code: 77 stays, although the rest of the row is
    // written.
    EXPECT_EQ(field(12, "Status").toInt(), 77);
    // The body is written only when it was edited.
    EXPECT_EQ(row(12).Description, QString());
    ItemEdits note = loaded(11);
    EXPECT_EQ(ApplyChanges(note).outcome, ApplyOutcome::Applied);
    // Compared with its markup, to show that an unedited note is not rewritten from its plain
    // text.
    EXPECT_EQ(row(11).Description, "{\\rtf1\\ansi ab\\par cd}");
}

TEST_F(ApplyEdits, NamesAreWrittenAsTypedAndFoldersTakeTheirRowsAlong) {
    // Beside "Site", "Call" and the folder "2004": names that match them only as patterns.
    for (const QString name :
         {"Re*port?", "#1 [draft]", "O'Brien's \"notes\"", "50% _off_", "S*", "C?ll", "[ZC]all", "#004"}) {
        // Loaded afresh for each name, because the previous pass has already renamed the item. If
        // names were compared as patterns, "S*" would find "Site", "C?ll" and "[ZC]all" would find
        // "Call", and "#004" would find "2004", and the rename would be refused as a clash.
        ItemEdits e = loaded(10);
        e.name = name;
        EXPECT_EQ(ApplyChanges(e).outcome, ApplyOutcome::Applied) << name.toStdString();
        EXPECT_EQ(row(10).ObjectName, name);
    }
    // Rows hold the path of their folder as text, so renaming folder 3 must also rewrite rows 5
    // and 11. Row 14 lies under another folder and must stay as it is.
    ItemEdits folder = loaded(3);
    folder.name = "Mail [old]";
    EXPECT_EQ(ApplyChanges(folder).outcome, ApplyOutcome::Applied);
    EXPECT_EQ(row(3).ObjectName, "Mail [old]");
    EXPECT_EQ(row(5).ObjectContainer, "Home\\Mail [old]\\");
    EXPECT_EQ(row(11).ObjectContainer, "Home\\Mail [old]\\");
    EXPECT_EQ(row(14).ObjectContainer, "Home\\bills\\");
    expectMessages({});
}

TEST_F(ApplyEdits, AClashWritesNothingAndSaysWhy) {
    // Two answers, one for each refused rename below.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    ItemEdits folder = loaded(4);
    // Differs only in case from the existing folder "Letters", which is enough for a clash.
    folder.name = "LETTERS";
    folder.keywords = "kept back";
    const ApplyResult r = ApplyChanges(folder);
    EXPECT_EQ(r.outcome, ApplyOutcome::RenameRefused);
    // The result carries the name that is still in the database, not the one that was refused.
    EXPECT_EQ(r.storedName, "bills");
    EXPECT_EQ(row(4).ObjectName, "bills");
    EXPECT_TRUE(row(4).Keywords.isEmpty()) << "one transaction: nothing of the apply stays";
    EXPECT_EQ(row(14).ObjectContainer, "Home\\bills\\");

    // An item beside an item of the same name, in another case.
    addObject(db, 20, "Draft", "Home\\Letters\\", "Electronic Files");
    // Loaded after "Draft" was added beside it. Items and folders are refused with different
    // messages, which the list at the end tells apart.
    ItemEdits item = loaded(10);
    item.name = "dRAFT";
    EXPECT_EQ(ApplyChanges(item).outcome, ApplyOutcome::RenameRefused);
    EXPECT_EQ(row(10).ObjectName, "Report");
    expectMessages(
        {"Error Renaming Cabinet/Folder - LETTERS exists", "Error Renaming Object - dRAFT exists"});
}

// A rename inside the apply is news only once the apply is committed: a list that follows it
// reads the new name, never a state that could still be rolled back.
TEST_F(ApplyEdits, ARenamesNewsComesAfterTheCommit) {
    QList<int> levels;
    QList<qint32> changed;
    QList<PathChange> moved;
    // Notes the transaction level at the moment the news arrives. The listener lives in the same
    // thread, so its handlers run inside the emit, and 0 means that no transaction is open any
    // more.
    const auto level = [&] { levels << OpenCurrentDatabase()->TransactionLevel(); };
    QObject listener;  // disconnects when the test ends
    QObject::connect(&currentDatabase(), &CurrentDatabase::objectsChanged, &listener,
                     [&](const QList<qint32>& ids, ItemChange) {
                         level();
                         changed << ids;
                     });
    QObject::connect(&currentDatabase(), &CurrentDatabase::containersChanged, &listener,
                     [&](const QList<PathChange>& changes) {
                         level();
                         moved << changes;
                     });
    ItemEdits folder = loaded(4);
    // Only the case of the folder's own name changes. That must not count as a clash with itself,
    // and the paths below it still have to follow.
    folder.name = "Bills";
    ASSERT_EQ(ApplyChanges(folder).outcome, ApplyOutcome::Applied);
    EXPECT_EQ(row(14).ObjectContainer, "Home\\Bills\\");
    // Without this check the next comparison would also pass if no news came at all, with two
    // empty lists.
    ASSERT_FALSE(levels.isEmpty());
    EXPECT_EQ(levels, QList<int>(levels.size(), 0));
    // Row 14 was not edited itself, but its path changed with the folder, so it is announced too.
    EXPECT_TRUE(changed.contains(4) && changed.contains(14));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].oldPath, "Home\\bills\\");
    EXPECT_EQ(moved[0].newPath, "Home\\Bills\\");
}

TEST_F(ApplyEdits, ReadOnlyWritesNothing) {
    // Loading still works on a read-only database; the refusal comes from the apply.
    dbstate().DbReadOnly = true;
    ItemEdits e = loaded(10);
    e.body = "changed";
    e.name = "Other";
    EXPECT_EQ(ApplyChanges(e).outcome, ApplyOutcome::ReadOnly);
    ApplyToAllEdits all;
    all.listIds = {10, 13};
    all.keywords = "x";
    // The edit over several items reports the refusal through an empty list of written items.
    EXPECT_TRUE(ApplyToAllSelected(all).written.isEmpty());
    EXPECT_EQ(row(10).Description, "The yearly report");
    EXPECT_EQ(row(10).ObjectName, "Report");
    EXPECT_TRUE(row(13).Keywords.isEmpty());
}

TEST_F(ApplyEdits, ApplyToAllWritesABodyOnlyToItemsOfItsKind) {
    execute("UPDATE Object SET Keywords = 'old' WHERE ObjectID IN (10, 11, 13)");
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    ApplyToAllEdits plain;
    // 14 leads to its master 10, which is in the list as well, so four numbers give three items,
    // each written once.
    plain.listIds = {14, 11, 13, 10};  // the reference and its master are one item
    plain.plainBody = "Shared";
    // An empty text is an edit here, not a field left alone: it clears the "old" of all three
    // items.
    plain.keywords = "";
    const ApplyToAllResult r = ApplyToAllSelected(plain);
    EXPECT_TRUE(r.ok);
    // Note 11 counts as written because its keywords were cleared, even though the plain body
    // passed it by.
    EXPECT_EQ(r.written, (QList<qint32>{10, 11, 13}));
    EXPECT_EQ(row(10).Description, "Shared");
    EXPECT_EQ(row(13).Description, "Shared");
    EXPECT_EQ(row(11).Description, "{\\rtf1\\ansi ab\\par cd}") << "a note keeps its rich text";
    for (qint32 id : {10, 11, 13}) EXPECT_TRUE(row(id).Keywords.isEmpty()) << id;
    EXPECT_EQ(row(14).Description, QString()) << "the reference row itself is not written";
    // Three items written in one call still make a single announcement.
    ASSERT_EQ(news.size(), 1);

    ApplyToAllEdits note;
    note.listIds = {10, 11};
    note.noteBody = "{\\rtf1 new}";
    note.asTemplate = true;
    // Item 10 cannot take the note's body, but it is written for the template flag; note 11 is
    // written for the body.
    EXPECT_EQ(ApplyToAllSelected(note).written, (QList<qint32>{10, 11}));
    EXPECT_EQ(row(11).Description, "{\\rtf1 new}");
    EXPECT_EQ(row(10).Description, "Shared");
    EXPECT_EQ(row(10).Arguments, "Yes");
    EXPECT_NE(row(11).Arguments, "Yes") << "a prototype is an electronic file's";
}

}  // namespace
