// Copying: entries filed again as references of their masters, folders with their subtrees in
// depth-first order, clashes skipped, one transaction; publishing into another database.
#include <gtest/gtest.h>

#include "ItemOpsFixture.h"
#include "app/explorer/itemops/CopyItems.h"
#include "platform/dao/DBEngine.h"
#include "platform/volumes/FakeVolumeTable.h"

using namespace klv;
using itemopstest::News;

namespace {

class Copy : public itemopstest::ItemOpsFixture {
protected:
    void SetUp() override {
        ItemOpsFixture::SetUp();
        Clock::setFixed(QDateTime(QDate(2025, 2, 3), QTime(14, 30)));
    }
};

TEST_F(Copy, AnEntryIsFiledAgainAsAReferenceOfItsMaster) {
    News news;
    // The second "Report" finds the name taken by the first one's copy.
    ItemOpResult r =
        PasteCopiedItems({item(10, "Electronic Files"), item(14, "Electronic Files")}, "Archive\\");
    EXPECT_EQ(r.changed, QList<qint32>({19}));
    EXPECT_EQ(r.skipped, QList<qint32>({14}));
    EXPECT_EQ(field(19, "MasterID"), "10");
    EXPECT_EQ(container(19), "Archive\\");
    EXPECT_EQ(field(19, "FilePath"), report);
    EXPECT_EQ(field(19, "Keywords"), "yearly");
    EXPECT_EQ(field(19, "Published"), "Yes");
    EXPECT_EQ(field(19, "Status"), "6");
    EXPECT_EQ(field(19, "LastAccessed"), "<null>");
    ASSERT_EQ(news.items.size(), 1);
    EXPECT_EQ(news.ids(), QList<qint32>({19}));
    EXPECT_EQ(news.what(), ItemChange::Added);
    r = PasteCopiedItems({item(14, "Electronic Files")}, "Archive\\Old\\");
    EXPECT_EQ(r.changed, QList<qint32>({20}));
    EXPECT_EQ(field(20, "MasterID"), "10") << "a copy of a reference is another reference of the master";
}

TEST_F(Copy, AFolderIsCopiedDepthFirstAsAFolderOfItsOwn) {
    addObject(db, 30, "Sub", "Home\\Letters\\2004\\", "Folder");
    addObject(db, 31, "deep", "HOME\\Letters\\2004\\Sub\\", "Memo");
    const ItemOpResult r = PasteCopiedItems({item(3, "Folder")}, "Archive\\Old\\");
    // Letters, then 2004 with its whole subtree, then Letters' own entries.
    QStringList order;
    for (const qint32 id : r.changed) order << field(id, "ObjectName") + "@" + container(id);
    EXPECT_EQ(order,
              QStringList({"Letters@Archive\\Old\\", "2004@Archive\\Old\\Letters\\",
                           "Sub@Archive\\Old\\Letters\\2004\\", "deep@Archive\\Old\\Letters\\2004\\Sub\\",
                           "Report@Archive\\Old\\Letters\\2004\\", "Note@Archive\\Old\\Letters\\2004\\",
                           "Plan@Archive\\Old\\Letters\\", "Call@Archive\\Old\\Letters\\"}));
    EXPECT_EQ(r.changed.first(), 32);
    EXPECT_EQ(r.changed.last(), 39);
    const qint32 year = r.changed.at(1);
    EXPECT_EQ(field(year, "MasterID"), QString::number(year));
    EXPECT_EQ(field(year, "Description"), "a year");
    EXPECT_EQ(field(year, "Keywords"), "<null>");
    EXPECT_EQ(QDateTime::fromString(field(year, "RegisteredOn"), Qt::ISODate),
              QDateTime(QDate(2025, 2, 3), QTime(0, 0)));
    EXPECT_EQ(field(r.changed.first(), "Description"), "letters");
    // The source is untouched.
    EXPECT_EQ(below("Home\\Letters\\").size(), 7);
}

TEST_F(Copy, ANameTakenInTheTargetIsLeftOutWithoutAWord) {
    addObject(db, 30, "plan", "Archive\\", "Memo");
    const ItemOpResult r = PasteCopiedItems({item(12, "Electronic Files"), item(11, "Memo")}, "Archive\\");
    EXPECT_EQ(r.skipped, QList<qint32>({12}));
    EXPECT_EQ(r.changed, QList<qint32>({31}));
    EXPECT_EQ(r.report(), "");
}

TEST_F(Copy, AFolderIsNeverCopiedIntoItself) {
    const ItemOpResult r = PasteCopiedItems({item(3, "Folder"), item(2, "Cabinet")}, "Home\\Letters\\2004\\");
    EXPECT_EQ(r.refused,
              QStringList({"Can not copy Letters, the destination folder is a subfolder of the source.",
                           "Can not copy Archive, it is a cabinet."}));
    EXPECT_TRUE(r.changed.isEmpty());
}

TEST_F(Copy, WildcardsCopyOnlyTheirOwnSubtree) {
    const ItemOpResult r = PasteCopiedItems({item(6, "Folder")}, "Archive\\");
    EXPECT_EQ(r.changed.size(), 2);
    EXPECT_EQ(below("Archive\\2004*\\").size(), 1);
}

TEST_F(Copy, AFailurePartWayCopiesNothing) {
    failWritesOf(0);  // the copy of "Note" is refused by the engine
    const QStringList before = snapshot();
    News news;
    EXPECT_ANY_THROW(PasteCopiedItems({item(12, "Electronic Files"), item(5, "Folder")}, "Archive\\"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(news.items.size(), 0);
}

TEST_F(Copy, AReadOnlyDatabaseCopiesNothing) {
    makeReadOnly();
    const QStringList before = snapshot();
    News news;
    EXPECT_ANY_THROW(PasteCopiedItems({item(12, "Electronic Files"), item(5, "Folder")}, "Archive\\"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(news.items.size(), 0);
}

TEST_F(Copy, WithinTheDatabaseAnEmptyContainerCopiesNothing) {
    EXPECT_TRUE(CopyObjectTree(12, "Electronic Files", false, "", file, "", "", "").changed.isEmpty());
    const ItemOpResult r = CopyObjectTree(5, "Folder", false, "Archive\\", file, "", "", "");
    EXPECT_EQ(r.changed.size(), 3);
}

class CopyToAnotherCatalogue : public Copy {
protected:
    void SetUp() override {
        Copy::SetUp();
        target = path("published.klv");
        dao::DatabasePtr t = dao::DBEngine::CreateDatabase(target);
        t->AppendTable(schema::ObjectTable());
        t->Close();
        targetDb = dao::DBEngine::OpenDatabase(target);
        fake.add("/", DriveType::Fixed);
        volumes::install(&fake);
    }
    QString targetField(int id, const QString& column) {
        const dao::RecordsetPtr rs = QueryObjectByID(targetDb, id);
        if (rs->IsEOF()) return "<gone>";
        const QVariant v = rs->Field(column);
        return v.isNull() ? QString("<null>") : v.toString();
    }
    QString target;
    dao::DatabasePtr targetDb;
    FakeVolumeTable fake;
};

TEST_F(CopyToAnotherCatalogue, ACopyInAnotherDatabaseIsAnItemOfItsOwn) {
    addObject(db, 30, "Site", "Home\\", "Internet Links", {{"FilePath", "https://example.org"}});
    ItemOpResult r = CopyObjectTree(10, "Electronic Files", true, "", target, "", "VOL", "Box");
    ASSERT_EQ(r.changed, QList<qint32>({1}));
    EXPECT_EQ(targetField(1, "MasterID"), "1");
    EXPECT_EQ(targetField(1, "ObjectContainer"), "Home\\Letters\\2004\\");
    EXPECT_EQ(targetField(1, "FilePath"), report.mid(1));
    EXPECT_EQ(targetField(1, "Published"), "No");
    EXPECT_EQ(targetField(1, "StoreType"), "Fixed");
    EXPECT_EQ(targetField(1, "Status"), "1");
    EXPECT_EQ(targetField(1, "VolName"), "VOL");
    EXPECT_EQ(targetField(1, "Label"), "Box");
    // A reference finds its master's copy by the stored path.
    r = CopyObjectTree(14, "Electronic Files", true, "", target, "", "", "");
    EXPECT_EQ(targetField(2, "MasterID"), "1");
    // A memo keeps no path, a link its address.
    CopyObjectTree(11, "Memo", true, "", target, "", "", "");
    EXPECT_EQ(targetField(3, "FilePath"), "");
    CopyObjectTree(30, "Internet Links", true, "", target, "", "", "");
    EXPECT_EQ(targetField(4, "FilePath"), "https://example.org");
    // Published again: only the dates of the master there follow.
    db->Execute("UPDATE Object SET Modified = #2025-01-01 10:00:00# WHERE ObjectID = 10");
    r = CopyObjectTree(10, "Electronic Files", true, "", target, "", "", "");
    EXPECT_TRUE(r.changed.isEmpty());
    EXPECT_EQ(QDateTime::fromString(targetField(1, "Modified"), Qt::ISODate),
              QDateTime(QDate(2025, 1, 1), QTime(10, 0)));
}

}  // namespace
