// Comparing a pair of catalogues: how each item, file and annotation is matched and which
// way its row points.
#include <gtest/gtest.h>

#include <QFile>
#include <tuple>

#include "app/database/settings/KlvSettings.h"
#include "app/sync/CompareCatalogues.h"
#include "platform/dao/DBEngine.h"
#include "tests/app/storage/MediaDbSupport.h"

namespace {

using klv::DifferenceColour;
using klv::DiffKind;
using klv::SyncDirection;

// Times in these tests are offsets from this one moment, so an expected direction can be read
// straight from the seconds or minutes added. It has no time zone given, which Qt takes as local
// time.
const QDateTime kBase(QDate(2024, 5, 1), QTime(10, 0));

// Run on catalogues that hold little besides the items compared, and with more and many more
// items elsewhere, each with an annotation: the first are read in one pass, the others only in
// the parts the selection names (in one pass, or through the indexes), the rest looked up when
// needed.
class CompareTest : public mediatest::MediaDbTest, public testing::WithParamInterface<int> {
protected:
    // Both catalogues get the same two folders under the same ids: the cabinet is 1 and the folder
    // Work is 2, which is what compare() selects by default. With a parameter of 0 nothing more is
    // added. Otherwise the filler goes into a folder of its own beside Work, so it changes how
    // much the catalogues hold but not what a comparison of Work should list.
    void SetUp() override {
        MediaDbTest::SetUp();
        targetPath = t + "/other.klv";
        klv::dbclass().createDB(targetPath);
        target = dao::DBEngine::OpenDatabase(targetPath, false, false, klv::DatabaseConnectText());
        for (const dao::DatabasePtr& side : {db(), target}) {
            put(side, 1, "", "Cab", "Cabinet");
            put(side, 2, "Cab\\", "Work", "Folder");
            if (!GetParam()) continue;
            put(side, 900, "Cab\\", "Filler", "Folder");
            // Up to 1000 items, each with an annotation, go in under one transaction instead of a
            // commit for each row.
            side->BeginTrans();
            for (int i = 0; i < GetParam(); ++i) {
                // Filler takes the ids from 1001 to at most 2000, and its folder takes 900. Tests
                // choose ids below 900 or from 3000 up, since an id already used by the filler
                // would collide at the larger sizes only.
                put(side, 1001 + i, "Cab\\Filler\\", QString("Filler %1").arg(i), "Memo", kBase);
                anno(side, 1001 + i, 1001 + i, 0, 0, "filler");
            }
            side->CommitTrans();
        }
    }
    // The second catalogue is opened by this class, so it is closed here, before the base class
    // takes down what it set up.
    void TearDown() override {
        target->Close();
        MediaDbTest::TearDown();
    }

    // Writes a row straight into the Object table. A master of 0 makes the item its own master
    // (masterID equals ObjectID); any other value makes it a reference to that item, whether or
    // not such an item exists. An invalid modified or an empty container or filePath leaves the
    // field unset, which is how the tests get an item with no Modified time.
    static void put(const dao::DatabasePtr& side, int id, const QString& container, const QString& name,
                    const QString& type, const QVariant& modified = QVariant(), int master = 0,
                    const QString& filePath = QString()) {
        dao::RecordsetPtr rs = side->OpenRecordset("Object");
        rs->AddNew();
        rs->SetField("ObjectID", id);
        rs->SetField("masterID", master ? master : id);
        if (!container.isEmpty()) rs->SetField("ObjectContainer", container);
        rs->SetField("ObjectName", name);
        rs->SetField("ObjectType", type);
        if (modified.isValid()) rs->SetField("Modified", modified);
        if (!filePath.isEmpty()) rs->SetField("FilePath", filePath);
        rs->Update();
    }
    // A memo has no stored file, so its entry holds a record row and perhaps annotation rows, but
    // no file row.
    static void memo(const dao::DatabasePtr& side, int id, const QString& name, const QVariant& modified) {
        put(side, id, "Cab\\Work\\", name, "Memo", modified);
    }
    // The two times are minutes after kBase. The creation minute decides which annotations are
    // paired across the catalogues, and the modification minute decides which way the pair's row
    // points.
    static void anno(const dao::DatabasePtr& side, int object, int annoId, int createdMin, int modifiedMin,
                     const QString& text) {
        dao::RecordsetPtr rs = side->OpenRecordset("Annotation");
        rs->AddNew();
        rs->SetField("ObjectID", object);
        rs->SetField("AnnoID", annoId);
        rs->SetField("AnnoCreation", kBase.addSecs(createdMin * 60));
        rs->SetField("AnnoModification", kBase.addSecs(modifiedMin * 60));
        rs->SetField("Annotation", text);
        rs->Update();
    }

    // The target is named by targetPath, not by the open target object, so a test can point the
    // comparison at another file by changing that path alone.
    klv::SyncComparison compare(const QList<qint32>& selection = {2}, klv::CompareOptions options = {}) {
        return klv::CompareWithCatalogue(targetPath, selection, options);
    }
    // The rows of the entry whose record names the item on either side.
    static QList<klv::DiffRow> entryOf(const klv::CompareResult& r, const QString& name) {
        // The backslash before the name makes the whole last part of the path count, so "Plan"
        // does not find "Old Plan". The match is case sensitive and takes the first entry that
        // fits on either side. With no match the list is empty, so callers check its size before
        // they index it.
        for (const klv::SyncEntry& e : r.entries) {
            const klv::DiffRow& rec = e.rows.first();
            if (rec.source.text.endsWith("\\" + name) || rec.target.text.endsWith("\\" + name)) return e.rows;
        }
        return {};
    }

    QString targetPath;
    dao::DatabasePtr target;
};

// The cases walk the edge of the tolerance: a target 2 seconds later is still equal, 3 seconds
// later it wins. A side without a Modified time loses to one that has it, and two such sides are
// equal. Blue marks an item that one side lacks, magenta a difference between two that exist.
TEST_P(CompareTest, RecordDirectionFollowsTheLaterModifiedWithTwoSecondsTolerance) {
    struct Case {
        const char* name;
        QVariant source, target;  // invalid: no row on that side
        bool nullSource, nullTarget;
        SyncDirection direction;
        DifferenceColour colour;
    };
    const QVariant s = kBase;
    const Case cases[] = {
        {"new here", s, {}, false, false, SyncDirection::ToTarget, DifferenceColour::Blue},
        {"new there", {}, s, false, false, SyncDirection::ToSource, DifferenceColour::Blue},
        {"newer here", kBase.addSecs(60), s, false, false, SyncDirection::ToTarget,
         DifferenceColour::Magenta},
        {"newer there", s, kBase.addSecs(3), false, false, SyncDirection::ToSource,
         DifferenceColour::Magenta},
        {"within two seconds", s, kBase.addSecs(2), false, false, SyncDirection::Equal,
         DifferenceColour::Default},
        {"null here", {}, s, true, false, SyncDirection::ToSource, DifferenceColour::Magenta},
        {"null there", s, {}, false, true, SyncDirection::ToTarget, DifferenceColour::Magenta},
        {"null both", {}, {}, true, true, SyncDirection::Equal, DifferenceColour::Default},
    };
    int id = 10;
    for (const Case& c : cases) {
        // The id is raised before use, so the first case gets 11 in the source and 111 in the
        // target. "newer here" is the third case and gets 13 and 113, the ids checked at the end.
        ++id;
        // An invalid time alone means no row on that side. With the null flag set the row is
        // written, only without its Modified field.
        if (c.source.isValid() || c.nullSource) memo(db(), id, c.name, c.source);
        if (c.target.isValid() || c.nullTarget) memo(target, id + 100, c.name, c.target);
    }
    const klv::SyncComparison cmp = compare();
    ASSERT_TRUE(cmp.opened) << cmp.refusal.toStdString();
    // Equal items are listed as well, so there is one entry for each case, and none for the filler
    // outside Work.
    EXPECT_EQ(cmp.result.entries.size(), std::size(cases));
    for (const Case& c : cases) {
        const QList<klv::DiffRow> rows = entryOf(cmp.result, c.name);
        // These memos have neither annotations nor a file, so the record row stands alone.
        ASSERT_EQ(rows.size(), 1) << c.name;
        EXPECT_EQ(rows[0].kind, DiffKind::Record);
        EXPECT_EQ(rows[0].direction, c.direction) << c.name;
        EXPECT_EQ(rows[0].colour, c.colour) << c.name;
    }
    // Items are matched by place and name, never by ObjectID.
    const QList<klv::DiffRow> both = entryOf(cmp.result, "newer here");
    EXPECT_EQ(both[0].source.objectId, 13);
    EXPECT_EQ(both[0].target.objectId, 113);
}

// Each option drops the entries that would have to be created on its side: addNewToSource drops
// what only the target holds, addNewToTarget what only the source holds.
TEST_P(CompareTest, NothingOnlyOneSideHoldsWhenNewEntriesStayOutOfTheOther) {
    memo(target, 50, "there only", kBase);
    klv::CompareOptions options;
    options.addNewToSource = false;
    EXPECT_TRUE(compare({2}, options).result.entries.isEmpty());
    EXPECT_TRUE(compare({}).result.entries.isEmpty());  // no selection, nothing listed
    // The mirror: an item only this side holds, with new entries kept out of the target.
    memo(db(), 51, "here only", kBase);
    // Assigning a fresh value turns addNewToSource back to its default. Without it both options
    // would be off and "there only" would be missing below.
    options = {};
    options.addNewToTarget = false;
    const klv::SyncComparison cmp = compare({2}, options);
    EXPECT_TRUE(entryOf(cmp.result, "here only").isEmpty());
    EXPECT_EQ(entryOf(cmp.result, "there only").size(), 1);
}

// Pairs are found by creation minute, not by AnnoID. Minute 0 gives 1 and 7, both modified at
// minute 5, so equal. Minute 1 gives 2 and 8, modified at 30 and 10, so the source wins. Minutes 2
// and 3 exist on one side each. Annotation 10 shares minute 0 with 7, which is already taken for
// the pair, so it gets no row.
TEST_P(CompareTest, AnnotationsPairByCreationTime) {
    memo(db(), 10, "Notes", kBase);
    memo(target, 20, "Notes", kBase);
    anno(db(), 10, 1, 0, 5, "same");  // paired, equal
    anno(target, 20, 7, 0, 5, "same");
    anno(db(), 10, 2, 1, 30, "edited here");  // paired, newer here
    anno(target, 20, 8, 1, 10, "edited here");
    anno(db(), 10, 3, 2, 2, "here only");
    anno(target, 20, 9, 3, 3, "there only");
    anno(target, 20, 10, 0, 50, "second with the first's creation: not listed");
    const klv::SyncComparison cmp = compare();
    const QList<klv::DiffRow> rows = entryOf(cmp.result, "Notes");
    ASSERT_EQ(rows.size(), 5);
    struct Expect {
        int sourceAnno, targetAnno;
        SyncDirection direction;
    };
    // The source's annotations come first, in the order of their ids, then those only the target
    // holds. An id of 0 stands for the side that has no such annotation.
    const Expect expected[] = {{1, 7, SyncDirection::Equal},
                               {2, 8, SyncDirection::ToTarget},
                               {3, 0, SyncDirection::ToTarget},
                               {0, 9, SyncDirection::ToSource}};
    for (int i = 0; i < 4; ++i) {
        // Row 0 is the item's record row, so the annotations start at row 1.
        const klv::DiffRow& r = rows[i + 1];
        EXPECT_EQ(r.kind, DiffKind::Annotation);
        EXPECT_EQ(r.source.annoId, expected[i].sourceAnno) << i;
        EXPECT_EQ(r.target.annoId, expected[i].targetAnno) << i;
        EXPECT_EQ(r.direction, expected[i].direction) << i;
        // Both sides name their item even where only one holds the annotation, so a row to be
        // copied still tells which item it belongs to on the other side.
        EXPECT_EQ(r.source.masterId, 10);
        EXPECT_EQ(r.target.masterId, 20);
    }
}

// The selection reaches the item twice, through the reference 11 in Work and as item 10 itself,
// and still gives one entry under the master's own path. The master is 600 seconds newer than its
// partner while the reference has the partner's time, so the direction shows that the master's
// time is the one compared; the reference's would have given Equal.
TEST_P(CompareTest, AReferenceStandsForItsMasterAndIsListedOnce) {
    put(db(), 3, "Cab\\", "Elsewhere", "Folder");
    put(target, 3, "Cab\\", "Elsewhere", "Folder");
    put(db(), 10, "Cab\\Elsewhere\\", "Plan", "Memo", kBase.addSecs(600));
    put(db(), 11, "Cab\\Work\\", "Plan", "Memo", kBase, 10);  // a reference filed in Work
    put(target, 30, "Cab\\Elsewhere\\", "Plan", "Memo", kBase);
    const klv::SyncComparison cmp = compare({2, 10});
    ASSERT_EQ(cmp.result.entries.size(), 1);
    const klv::DiffRow& rec = cmp.result.entries[0].rows[0];
    EXPECT_EQ(rec.source.text, "Cab\\Elsewhere\\Plan");
    EXPECT_EQ(rec.source.objectId, 10);
    EXPECT_EQ(rec.target.objectId, 30);
    EXPECT_EQ(rec.direction, SyncDirection::ToTarget);
}

// References in the selected folder whose masters are filed elsewhere, on either side: the
// masters, their partners and their annotations are found although nothing selected holds them.
TEST_P(CompareTest, MastersFiledOutsideTheSelectionAreFoundOnBothSides) {
    // Work holds references only, so the masters have to be followed into Elsewhere. Three items
    // are set up and two are listed: Plan, referred to from both the source's Work and the
    // annotations' partner, and Sketch, which the source lacks. Draft is referred to only in the
    // target, and because the source already holds it outside the selection it is not new there
    // and gets no entry.
    for (const dao::DatabasePtr& side : {db(), target}) put(side, 3, "Cab\\", "Elsewhere", "Folder");
    put(db(), 10, "Cab\\Elsewhere\\", "Plan", "Memo", kBase);
    put(db(), 11, "Cab\\Work\\", "Plan", "Memo", kBase, 10);
    put(db(), 12, "Cab\\Elsewhere\\", "Draft", "Memo", kBase);
    anno(db(), 10, 1, 0, 0, "agreed");
    put(target, 30, "Cab\\Elsewhere\\", "Plan", "Memo", kBase);
    anno(target, 30, 5, 0, 9, "agreed, and signed");
    // Only the target files these in Work; the source holds the first one's master.
    put(target, 40, "Cab\\Elsewhere\\", "Draft", "Memo", kBase);
    put(target, 41, "Cab\\Work\\", "Draft", "Memo", kBase, 40);
    put(target, 42, "Cab\\Elsewhere\\", "Sketch", "Memo", kBase);
    put(target, 43, "Cab\\Work\\", "Sketch", "Memo", kBase, 42);

    const klv::SyncComparison cmp = compare();
    ASSERT_EQ(cmp.result.entries.size(), 2);
    const QList<klv::DiffRow>& plan = cmp.result.entries[0].rows;
    EXPECT_EQ(plan[0].source.objectId, 10);
    EXPECT_EQ(plan[0].target.objectId, 30);
    EXPECT_EQ(plan[0].direction, SyncDirection::Equal);
    // The records are equal, but the target's annotation was modified at minute 9 against minute
    // 0, so the annotation row points to the source on its own account.
    ASSERT_EQ(plan.size(), 2);
    EXPECT_EQ(plan[1].source.annoId, 1);
    EXPECT_EQ(plan[1].target.annoId, 5);
    EXPECT_EQ(plan[1].direction, SyncDirection::ToSource);
    const klv::DiffRow& sketch = cmp.result.entries[1].rows[0];
    EXPECT_FALSE(sketch.source.held);
    EXPECT_EQ(sketch.target.text, "Cab\\Elsewhere\\Sketch");
    EXPECT_EQ(sketch.target.objectId, 42);
    EXPECT_EQ(sketch.direction, SyncDirection::ToSource);
}

// Paths are matched as the engine compares text, case ignored, at any depth below the selection.
TEST_P(CompareTest, ContainerPathsMatchWhateverTheirCase) {
    for (const dao::DatabasePtr& side : {db(), target}) put(side, 3, "Cab\\Work\\", "Sub", "Folder");
    memo(db(), 10, "Upper", kBase.addSecs(60));
    put(target, 30, "CAB\\WORK\\", "upper", "Memo", kBase);
    put(db(), 11, "Cab\\Work\\Sub\\", "Deep", "Memo", kBase);
    put(target, 31, "cab\\work\\SUB\\", "DEEP", "Memo", kBase.addSecs(60));
    put(target, 32, "CAB\\work\\sub\\", "There only", "Memo", kBase);

    const klv::SyncComparison cmp = compare();
    ASSERT_EQ(cmp.result.entries.size(), 3);
    // entryOf compares case exactly, so these names are written as the source spells them, and the
    // target's "upper" and "DEEP" are found through the entry's source side.
    const QList<klv::DiffRow> upper = entryOf(cmp.result, "Upper");
    ASSERT_EQ(upper.size(), 1);
    EXPECT_EQ(upper[0].target.objectId, 30);
    EXPECT_EQ(upper[0].direction, SyncDirection::ToTarget);
    const QList<klv::DiffRow> deep = entryOf(cmp.result, "Deep");
    ASSERT_EQ(deep.size(), 1);
    EXPECT_EQ(deep[0].target.objectId, 31);
    EXPECT_EQ(deep[0].direction, SyncDirection::ToSource);
    const QList<klv::DiffRow> only = entryOf(cmp.result, "There only");
    ASSERT_EQ(only.size(), 1);
    EXPECT_FALSE(only[0].source.held);
    EXPECT_EQ(only[0].target.objectId, 32);
}

// Item 99 is not created at any catalogue size, so the reference 11 leads nowhere. It yields a
// message instead of an entry, and the comparison goes on to the next item.
TEST_P(CompareTest, AReferenceWithoutItsMasterIsPassedOverWithAMessage) {
    put(db(), 11, "Cab\\Work\\", "Orphan", "Memo", kBase, 99);
    memo(db(), 12, "Fine", kBase);
    const klv::SyncComparison cmp = compare();
    ASSERT_EQ(cmp.result.entries.size(), 1);
    ASSERT_EQ(cmp.result.messages.size(), 1);
    EXPECT_TRUE(cmp.result.messages[0].contains("Orphan"));
}

// Four rows of the target carry this name when case is ignored, but only 20 and 22 are items of
// their own; 5 and 21 refer to 20. The message therefore counts 2, not 4. Of the two masters the
// one with the lower id, 20, becomes the partner.
TEST_P(CompareTest, DuplicateNamesPreferTheMasterAndAreReported) {
    memo(db(), 10, "Twin", kBase);
    memo(target, 20, "Twin", kBase.addSecs(600));
    put(target, 21, "Cab\\Work\\", "twin", "Memo", kBase, 20);  // a reference of the first: not a duplicate
    memo(target, 22, "TWIN", kBase.addSecs(-600));
    // A reference that comes back first must not be taken for the master.
    put(target, 5, "Cab\\Work\\", "Twin", "Memo", kBase, 20);
    const klv::SyncComparison cmp = compare();
    ASSERT_EQ(cmp.result.entries.size(), 1);
    EXPECT_EQ(cmp.result.entries[0].rows[0].target.objectId, 20);
    ASSERT_EQ(cmp.result.messages.size(), 1);
    EXPECT_TRUE(cmp.result.messages[0].contains("2 items")) << cmp.result.messages[0].toStdString();
}

// Names are user text: a "%1" or "%" in one stays as it is in every message that names it.
TEST_P(CompareTest, MessagesNameItemsAsTheyAreWhateverTheirPercentSigns) {
    // Text put in by QString::arg is searched again by the next arg call, so a name holding "%1"
    // would be filled with whatever comes next, such as the catalogue's path. These names cover a
    // marker in front, markers side by side, one after a plain percent sign, and a percent sign
    // alone.
    for (const QString& name : {QString("%1 plan"), QString("%2%3"), QString("50% of %4"), QString("%")}) {
        SCOPED_TRACE(name.toStdString());
        // Clears the items of the previous name but keeps the folders 1 and 2 and the filler from
        // 900 up.
        target->Execute("delete from Object where ObjectID >= 10 and ObjectID < 100");
        db()->Execute("delete from Object where ObjectID >= 10 and ObjectID < 100");
        memo(db(), 10, name, kBase);
        memo(target, 20, name, kBase);
        // For "%2%3" and "%" the upper case changes nothing, and for the others it differs in case
        // alone, so each round has a duplicate to report.
        memo(target, 22, name.toUpper(), kBase);
        put(db(), 11, "Cab\\Work\\", name + " ref", "Memo", kBase, 99);
        const klv::SyncComparison cmp = compare();
        // The whole list is compared, wording and order included: the duplicate met at item 10
        // comes before the orphaned reference 11.
        EXPECT_EQ(cmp.result.messages,
                  (QStringList{
                      "Cab\\Work\\" + name + " names 2 items in " + targetPath + "; the first was compared.",
                      "Cab\\Work\\" + name + " ref (" + dbPath +
                          ") was passed over: the item it refers to no longer exists."}));
    }
}

// A duplicate filed beside a master that only a reference in the selection leads to.
TEST_P(CompareTest, DuplicatesBesideAMasterFiledElsewhereAreReported) {
    // Only the reference 11 lies in the selection. Following it to item 10 in Elsewhere must also
    // turn up item 12, which has the same name in other case and which nothing selected refers to.
    put(db(), 3, "Cab\\", "Elsewhere", "Folder");
    put(db(), 10, "Cab\\Elsewhere\\", "Plan", "Memo", kBase);
    put(db(), 12, "Cab\\Elsewhere\\", "PLAN", "Memo", kBase);
    put(db(), 11, "Cab\\Work\\", "Plan", "Memo", kBase, 10);
    const klv::SyncComparison cmp = compare();
    ASSERT_EQ(cmp.result.entries.size(), 1);
    EXPECT_EQ(cmp.result.entries[0].rows[0].source.objectId, 10);
    ASSERT_EQ(cmp.result.messages.size(), 1);
    EXPECT_TRUE(cmp.result.messages[0].contains("2 items")) << cmp.result.messages[0].toStdString();
}

// Rows stored out of id order still meet in id order: the item listed first, the partner chosen
// among duplicates and the annotation paired among equals are the ones with the lower id.
TEST_P(CompareTest, RowsStoredOutOfIdOrderMeetInIdOrder) {
    // The higher id is stored first each time, and the times are chosen so that the wrong pick
    // shows. Partner 30 is 600 seconds older than the source's Twin, giving ToTarget, where 31
    // would give ToSource. Annotation 8 has the source's modification minute, giving Equal, where
    // 9 would give ToSource.
    memo(db(), 12, "Late", kBase);
    memo(db(), 11, "Twin", kBase);
    memo(target, 31, "Twin", kBase.addSecs(600));
    memo(target, 30, "Twin", kBase.addSecs(-600));
    memo(target, 32, "Late", kBase);
    anno(db(), 11, 1, 0, 5, "note");
    anno(target, 30, 9, 0, 50, "second with the same creation");
    anno(target, 30, 8, 0, 5, "note");
    const klv::SyncComparison cmp = compare();
    ASSERT_EQ(cmp.result.entries.size(), 2);
    const QList<klv::DiffRow>& twin = cmp.result.entries[0].rows;
    EXPECT_EQ(twin[0].source.objectId, 11);
    EXPECT_EQ(twin[0].target.objectId, 30);
    EXPECT_EQ(twin[0].direction, SyncDirection::ToTarget);
    ASSERT_EQ(twin.size(), 2);
    EXPECT_EQ(twin[1].target.annoId, 8);
    EXPECT_EQ(twin[1].direction, SyncDirection::Equal);
    EXPECT_EQ(cmp.result.entries[1].rows[0].source.objectId, 12);
}

// FAT keeps local times: after a change of time zone equal files differ by whole quarter-hours.
// Such a pair is compared byte by byte, and equal bytes are no difference.
TEST_P(CompareTest, FilesThatOnlyAClockChangeMovedApartAreEqualWhenTheirBytesAre) {
    mount("docs", klv::DriveType::Fixed, "DATA");
    mount("fat", klv::DriveType::Removable, "FAT");
    struct Case {
        const char* name;
        qint64 shift;  // seconds the target's time lies after the source's
        QByteArray there;
        SyncDirection direction;
    };
    const QByteArray bytes = "the same bytes on both sides";
    // A quarter of an hour is 900 seconds: 3600 is four of them, -1800 two backwards, and 49500 is
    // 55, or 13 h 45 min. One or two seconds off such a step still counts, and 86400, a full day,
    // is the largest shift accepted here. 420 is no such step and 90000 is 25 hours, so equal
    // bytes do not help them. Where the bytes or the size differ, the later file wins as usual.
    const Case cases[] = {
        {"an hour later", 3600, bytes, SyncDirection::Equal},
        {"an hour less one second, in FAT's two seconds", 3599, bytes, SyncDirection::Equal},
        {"an hour and one second, in FAT's two seconds", 3601, bytes, SyncDirection::Equal},
        {"half an hour earlier", -1800, bytes, SyncDirection::Equal},
        {"13 h 45 min in FAT's two seconds", 49500 + 2, bytes, SyncDirection::Equal},
        {"a whole day", 86400, bytes, SyncDirection::Equal},
        {"other bytes, same size", 3600, "the same bytes on both sidez", SyncDirection::ToSource},
        {"another size", 3600, "other bytes", SyncDirection::ToSource},
        {"seven minutes", 420, bytes, SyncDirection::ToSource},
        {"more than a day", 90000, bytes, SyncDirection::ToSource},
        {"an hour earlier, other bytes", -3600, "the same bytes on both sidez", SyncDirection::ToTarget},
    };
    int id = 0;
    for (const Case& c : cases) {
        const QString name = QString("f%1.txt").arg(id);
        // The time is set after the content is written, since writing would stamp the file with
        // the present. A failed ASSERT inside the lambda leaves only the lambda, not the test.
        const auto file = [&](const QString& rel, const QByteArray& data, const QDateTime& time) {
            writeFile(rel, data);
            QFile f(at(rel));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
        };
        file("docs/" + name, bytes, kBase);
        file("fat/" + name, c.there, kBase.addSecs(c.shift));
        QString here = at("docs/" + name);
        QString there = at("fat/" + name);
        // Both records have the same Modified time, so the record row is equal in each case and
        // only the file row tells the cases apart.
        put(db(), 10 + id, "Cab\\Work\\", name, "Electronic Files", kBase, 0,
            klv::MakeStoredPath(dbPath, here, false));
        put(target, 50 + id, "Cab\\Work\\", name, "Electronic Files", kBase, 0,
            klv::MakeStoredPath(targetPath, there, false));
        ++id;
    }
    const klv::SyncComparison cmp = compare();
    // The second loop counts from 0 again to rebuild the same file names in the same order.
    id = 0;
    for (const Case& c : cases) {
        const QList<klv::DiffRow> rows = entryOf(cmp.result, QString("f%1.txt").arg(id++));
        ASSERT_EQ(rows.size(), 2) << c.name;
        EXPECT_EQ(rows[1].direction, c.direction) << c.name;
    }
}

// Many documents in one folder are looked at a batch at a time: each entry keeps its own file
// row, with its own direction, and the entries stay in the order reached, the items between the
// documents included.
TEST_P(CompareTest, ManyDocumentsKeepEachItsOwnFileRowInTheOrderReached) {
    mount("docs", klv::DriveType::Fixed, "DATA");
    constexpr int kItems = 2300;
    for (const dao::DatabasePtr& side : {db(), target}) side->BeginTrans();
    for (int i = 0; i < kItems; ++i) {
        const QString name = QString("d%1.txt").arg(i);
        if (i % 10 == 9) {
            // A memo between the documents.
            memo(db(), 10000 + i, name, kBase);
            memo(target, 10000 + i, name, kBase);
            continue;
        }
        // Every third document is newer there.
        const QDateTime there = i % 3 == 0 ? kBase.addSecs(600) : kBase;
        // The newer files are 600 seconds ahead, which is not a whole number of quarter-hours.
        // With 900 the pair would pass for a clock change, and its equal bytes would make it
        // equal.
        for (const auto& [side, rel, when] : {std::tuple{db(), "docs/here/" + name, kBase},
                                              std::tuple{target, "docs/there/" + name, there}}) {
            writeFile(rel, "bytes");
            QFile f(at(rel));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
            QString file = at(rel);
            put(side, 10000 + i, "Cab\\Work\\", name, "Electronic Files", kBase, 0,
                klv::MakeStoredPath(side == target ? targetPath : dbPath, file, false));
        }
    }
    // Committed before compare(), which is given the target only by its path.
    for (const dao::DatabasePtr& side : {db(), target}) side->CommitTrans();
    const klv::SyncComparison cmp = compare();
    ASSERT_TRUE(cmp.opened) << cmp.refusal.toStdString();
    // Ids rise with i, so entry i must be document i. The size is asserted first because the loop
    // indexes the entries up to kItems.
    ASSERT_EQ(cmp.result.entries.size(), kItems);
    for (int i = 0; i < kItems; ++i) {
        SCOPED_TRACE(i);
        const QList<klv::DiffRow>& rows = cmp.result.entries[i].rows;
        const QString name = QString("d%1.txt").arg(i);
        ASSERT_EQ(rows[0].source.text, "Cab\\Work\\" + name);
        if (i % 10 == 9) {
            EXPECT_EQ(rows.size(), 1);
            continue;
        }
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[1].kind, DiffKind::File);
        EXPECT_EQ(rows[1].source.text, at("docs/here/" + name));
        EXPECT_EQ(rows[1].target.text, at("docs/there/" + name));
        // The record row also carries the file that was looked at, so a file filed under the wrong
        // entry would show here as well as in the file row.
        EXPECT_EQ(rows[0].source.seen.path, at("docs/here/" + name));
        EXPECT_EQ(rows[1].direction, i % 3 == 0 ? SyncDirection::ToSource : SyncDirection::Equal);
    }
}

// A folder's name is text, never a pattern: comparing a folder whose name holds a wildcard of
// either dialect lists that folder's items with their partners, and reads nothing of a folder
// whose name the first would match as a pattern.
TEST_P(CompareTest, AFolderWhoseNameLooksLikeAPatternIsReadAsItIs) {
    // Read as a pattern, each name would match its look-alike: "50%" anything that begins with 50,
    // "a_b" any one character in the middle, "a#" a digit after the a, "[a]" the letter itself,
    // and "x[!y]z" any middle character but y.
    const struct {
        const char* name;
        const char* lookalike;
    } cases[] = {{"50%", "50 off"}, {"a_b", "axb"}, {"a*", "abc"},    {"a?", "ab"},
                 {"a#", "a1"},      {"[a]", "a"},   {"x[!y]z", "xqz"}};
    int id = 3000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QString::fromUtf8(c.name);
        const QString lookalike = QString::fromUtf8(c.lookalike);
        const int selected = id;
        // Each case uses five ids of its ten. The target's "In it" is 60 seconds newer, which
        // gives the ToSource checked below, while the look-alike's items, one of them a level
        // deeper, would add entries if they were read as part of the selection.
        for (const dao::DatabasePtr& side : {db(), target}) {
            put(side, id, "Cab\\", folder, "Folder");
            put(side, id + 1, "Cab\\", lookalike, "Folder");
            put(side, id + 2, "Cab\\" + folder + "\\", "In it", "Memo",
                side == target ? kBase.addSecs(60) : kBase);
            put(side, id + 3, "Cab\\" + lookalike + "\\", "Beside it", "Memo", kBase);
            put(side, id + 4, "Cab\\" + lookalike + "\\Deeper\\", "Further beside", "Memo", kBase);
        }
        const klv::SyncComparison cmp = compare({selected});
        ASSERT_EQ(cmp.result.entries.size(), 1);
        const klv::DiffRow& rec = cmp.result.entries[0].rows[0];
        EXPECT_EQ(rec.source.text, "Cab\\" + folder + "\\In it");
        EXPECT_EQ(rec.target.objectId, id + 2);
        EXPECT_EQ(rec.direction, SyncDirection::ToSource);

        // What reading the folder takes from the catalogue: its rows, not its look-alike's.
        klv::CatalogueSnapshot snapshot = klv::CatalogueSnapshot::part(target, targetPath);
        snapshot.readBelow({"Cab\\" + folder + "\\"}, {});
        snapshot.release();
        EXPECT_TRUE(snapshot.byId(id + 2));
        // A small catalogue may be read whole, and then the look-alike's rows are rightly present.
        // Their absence can be required only of a snapshot that read a part.
        if (!snapshot.whole()) {
            EXPECT_FALSE(snapshot.byId(id + 3));
            EXPECT_FALSE(snapshot.byId(id + 4));
        }
        id += 10;
    }
}

// The file row follows the files' own times, not the records', which are all kBase. One second
// apart is equal, and a compressed file 100 seconds newer makes the source win.
TEST_P(CompareTest, FileRowsByStoredFileAndTime) {
    mount("docs", klv::DriveType::Fixed, "DATA");
    mount("far", klv::DriveType::Fixed, "FAR");
    auto file = [&](const QString& rel, const QDateTime& time) {
        writeFile(rel, "x");
        QFile f(at(rel));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    };
    // Only the path is stored, and the file need not exist, which lets a test file a document
    // whose file is missing or present only under its compressed name.
    auto doc = [&](const dao::DatabasePtr& side, int id, const QString& name, const QString& rel) {
        QString path = at(rel);
        put(side, id, "Cab\\Work\\", name, "Electronic Files", kBase, 0,
            klv::MakeStoredPath(dbPath, path, false));
    };
    file("docs/a.txt", kBase);
    file("far/a.txt", kBase.addSecs(1));
    doc(db(), 10, "same time", "docs/a.txt");
    doc(target, 20, "same time", "far/a.txt");
    file("far/b.txt", kBase);
    // docs/b.txt is not written. The source's item names a file it does not have, so its side is
    // not held, and the row is red and points to the target, unlike the blue of an item the other
    // catalogue lacks altogether.
    doc(db(), 11, "origin missing", "docs/b.txt");
    doc(target, 21, "origin missing", "far/b.txt");
    file("docs/c.txt.klc", kBase.addSecs(100));  // a compressed document counts as present
    file("far/c.txt", kBase);
    doc(db(), 12, "compressed", "docs/c.txt");
    doc(target, 22, "compressed", "far/c.txt");
    file("docs/d.txt", kBase);
    doc(db(), 13, "new file", "docs/d.txt");

    const klv::SyncComparison cmp = compare();
    struct Expect {
        const char* name;
        bool sourceHeld, targetHeld;
        SyncDirection direction;
        DifferenceColour colour;
    };
    const Expect cases[] = {
        {"same time", true, true, SyncDirection::Equal, DifferenceColour::Default},
        {"origin missing", false, true, SyncDirection::ToTarget, DifferenceColour::Red},
        {"compressed", true, true, SyncDirection::ToTarget, DifferenceColour::Magenta},
        {"new file", true, false, SyncDirection::ToTarget, DifferenceColour::Blue},
    };
    for (const Expect& c : cases) {
        const QList<klv::DiffRow> rows = entryOf(cmp.result, c.name);
        ASSERT_EQ(rows.size(), 2) << c.name;
        const klv::DiffRow& f = rows[1];
        EXPECT_EQ(f.kind, DiffKind::File);
        EXPECT_EQ(f.source.held, c.sourceHeld) << c.name;
        EXPECT_EQ(f.target.held, c.targetHeld) << c.name;
        EXPECT_EQ(f.direction, c.direction) << c.name;
        EXPECT_EQ(f.colour, c.colour) << c.name;
    }
}

// A refusal leaves opened false, puts the reason in refusal and lists nothing. The three cases are
// a path with no file, a file that is no database, and the current catalogue itself.
TEST_P(CompareTest, ATargetThatCannotBeComparedIsRefusedOnceWithTheReason) {
    struct Case {
        QString path;
        const char* reason;
    };
    QFile junk(at("junk.klv"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a catalogue");
    // Closing writes out what is buffered, so the comparison finds the text on disk and not an
    // empty file.
    junk.close();
    const Case cases[] = {{at("none.klv"), "does not exist"},
                          {at("junk.klv"), "not a document database"},
                          {dbPath, "same as the current"}};
    memo(db(), 10, "Notes", kBase);
    for (const Case& c : cases) {
        // Only the path changes; target stays open on the catalogue made in SetUp and is closed in
        // TearDown.
        targetPath = c.path;
        const klv::SyncComparison cmp = compare();
        EXPECT_FALSE(cmp.opened);
        EXPECT_TRUE(cmp.refusal.contains(c.reason)) << cmp.refusal.toStdString();
        EXPECT_TRUE(cmp.result.entries.isEmpty());
    }
    // The last case named the current catalogue as the target, so it is checked that this one is
    // still open and its item unchanged.
    EXPECT_EQ(objectField(10, "ObjectName"), "Notes");
}

// Each test runs at three sizes, and its expectations must hold at all of them, so a result that
// depends on how the catalogue was read fails under one name only. The names are plain letters
// because GoogleTest accepts no spaces or punctuation in them.
INSTANTIATE_TEST_SUITE_P(Catalogues, CompareTest, testing::Values(0, 40, 1000),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0    ? std::string("Small")
                                    : info.param < 100 ? std::string("AmongMore")
                                                       : std::string("AmongMany");
                         });

}  // namespace
