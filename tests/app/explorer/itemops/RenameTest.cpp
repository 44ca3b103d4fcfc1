// Renaming: the row and every container path below it in one transaction, clashes decided by
// an exact lookup of the siblings, the news after the commit; and the container rows made for
// a file's directory levels.
#include <gtest/gtest.h>

#include "ItemOpsFixture.h"
#include "app/explorer/itemops/RenameObject.h"
#include "platform/volumes/FakeVolumeTable.h"

using namespace klv;
using itemopstest::News;

namespace {

class Rename : public itemopstest::ItemOpsFixture {};

TEST_F(Rename, AFolderTakesEveryPathBelowItAlongAndNothingElse) {
    // A row below Letters filed with other capitals is still below it.
    addObject(db, 30, "loose", "HOME\\letters\\2004\\", "Memo");
    addObject(db, 31, "elsewhere", "Archive\\Home\\Letters\\", "Memo");
    News news;
    const int cache = db->CacheKiB();
    EXPECT_EQ(RenameObject(3, "Mail"), 0);
    EXPECT_EQ(db->CacheKiB(), cache) << "the larger page cache of the change is given back";
    EXPECT_EQ(field(3, "ObjectName"), "Mail");
    EXPECT_EQ(container(5), "Home\\Mail\\");
    EXPECT_EQ(container(10), "Home\\Mail\\2004\\");
    EXPECT_EQ(container(30), "Home\\Mail\\2004\\");
    EXPECT_EQ(container(12), "Home\\Mail\\");
    EXPECT_EQ(container(31), "Archive\\Home\\Letters\\");
    EXPECT_EQ(container(14), "Home\\bills\\");
    ASSERT_EQ(news.items.size(), 1);
    QList<qint32> ids = news.ids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, QList<qint32>({3, 5, 10, 11, 12, 18, 30}));
    EXPECT_EQ(news.what(), ItemChange::Changed);
    ASSERT_EQ(news.paths.size(), 1);
    EXPECT_EQ(news.changes(), QStringList({"Home\\Letters\\>Home\\Mail\\"}));
}

TEST_F(Rename, ACabinetRenamesThePathsOfItsWholeTree) {
    EXPECT_EQ(RenameObject(1, "Family"), 0);
    EXPECT_EQ(field(1, "ObjectName"), "Family");
    EXPECT_EQ(container(3), "Family\\");
    EXPECT_EQ(container(10), "Family\\Letters\\2004\\");
    EXPECT_EQ(container(17), "Family\\It's \"quoted\"\\");
    EXPECT_EQ(container(9), "Archive\\");
}

TEST_F(Rename, WildcardsInANameRenameOnlyThatFolder) {
    EXPECT_EQ(RenameObject(6, "2005"), 0);
    EXPECT_EQ(container(15), "Home\\2005\\");
    EXPECT_EQ(container(16), "Home\\2004-old\\");
    EXPECT_EQ(RenameObject(8, "Quotes"), 0);
    EXPECT_EQ(container(17), "Home\\Quotes\\");
}

TEST_F(Rename, RefusalsLeaveEverythingAsItWas) {
    addObject(db, 30, "Plan", "Home\\bills\\", "Memo");
    addObject(db, 31, "Empty", "Home\\", "Folder");
    addObject(db, 32, "orphan", "Home\\Ghost\\", "Memo");
    // A row whose container path is 249 characters long: seven more do not fit a path.
    addObject(db, 33, "deep", "Home\\Letters\\2004\\" + QString(230, QLatin1Char('d')) + "\\", "Memo");
    struct Case {
        qint32 id;
        QString name;
        QString message;
    };
    const QList<Case> cases = {
        {12, "Call", "Error Renaming Object - Call exists"},
        {12, "CALL", "Error Renaming Object - CALL exists"},
        // A sibling folder with nothing in it is a clash all the same.
        {4, "empty", "Error Renaming Cabinet/Folder - empty exists"},
        {4, "Letters", "Error Renaming Cabinet/Folder - Letters exists"},
        // Rows filed below the new path without a folder row would merge into this one.
        {4, "Ghost", "Error Renaming Cabinet/Folder - Ghost exists"},
        {1, "archive", "Error Renaming Cabinet/Folder - archive exists"},
        {12, "", "A name cannot be empty."},
        {4, "   ", "A name cannot be empty."},
        {4, "a\\b", "The name of a cabinet or folder cannot contain \"\\\"."},
        // Too long for the catalogue: told in words, not as the engine's error.
        {12, QString(256, QLatin1Char('n')), "A name can be at most 255 characters long."},
        {5, "2004-longer",
         "Renamed, the path of a cabinet or folder below it would be longer than 255 characters. Choose a "
         "shorter name."},
    };
    const QStringList before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        prompt.clear();
        prompt.answer(MsgResult::OK);
        News news;
        EXPECT_EQ(RenameObject(c.id, c.name), 1);
        expectMessages({c.message});
        EXPECT_EQ(news.items.size(), 0);
    }
    EXPECT_EQ(snapshot(), before);
    // A row that is gone, and no database, are silent refusals.
    EXPECT_EQ(RenameObject(99, "x"), 1);
}

TEST_F(Rename, TheSameNameOrOnlyOtherCapitalsIsARename) {
    News news;
    EXPECT_EQ(RenameObject(12, "Plan"), 0);
    EXPECT_EQ(news.items.size(), 0) << "nothing to do, nothing announced";
    EXPECT_EQ(RenameObject(12, "PLAN"), 0);
    EXPECT_EQ(field(12, "ObjectName"), "PLAN");
    EXPECT_EQ(RenameObject(5, "Y2004"), 0);
    EXPECT_EQ(RenameObject(3, "letters"), 0);
    EXPECT_EQ(container(10), "Home\\letters\\Y2004\\");
    // Outer blanks of a folder's name are dropped.
    EXPECT_EQ(RenameObject(5, "  Year "), 0);
    EXPECT_EQ(field(5, "ObjectName"), "Year");
    EXPECT_EQ(container(11), "Home\\letters\\Year\\");
}

TEST_F(Rename, AReferenceRenamesItsMaster) {
    EXPECT_EQ(RenameObject(14, "Annual report"), 0);
    EXPECT_EQ(field(10, "ObjectName"), "Annual report");
    EXPECT_EQ(field(14, "ObjectName"), "Report");
}

TEST_F(Rename, AFailurePartWayChangesNothing) {
    // The rows below are rewritten after the name: the name goes back too.
    failWritesOf(11);
    const QStringList before = snapshot();
    prompt.answer(MsgResult::OK);
    News news;
    const int cache = db->CacheKiB();
    EXPECT_EQ(RenameObject(5, "2005"), 1);
    EXPECT_EQ(db->CacheKiB(), cache);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(news.items.size(), 0);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).contains("refused")) << prompt.messageTexts().at(0).toStdString();
}

TEST_F(Rename, AReadOnlyDatabaseSaysSoAndChangesNothing) {
    makeReadOnly();
    const QStringList before = snapshot();
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(RenameObject(3, "Mail"), 1);
    EXPECT_EQ(snapshot(), before);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).contains("read-only"))
        << prompt.messageTexts().at(0).toStdString();
}

TEST_F(Rename, TheTreeNodesLabelEditRenamesItsRow) {
    EXPECT_EQ(RenameContainerAt("Home\\2004*\\", "Stars"), 0);
    EXPECT_EQ(field(6, "ObjectName"), "Stars");
    EXPECT_EQ(RenameContainerAt("Home\\Nowhere\\", "x"), 1);
    EXPECT_EQ(RenameContainerAt("Archive\\", "Attic"), 0);
    EXPECT_EQ(container(9), "Attic\\");
}

TEST_F(Rename, RenameContainerPathRewritesOnlyTheRowsBelow) {
    News news;
    EXPECT_EQ(RenameContainerPath(5, "2005"), "Home\\Letters\\2005\\");
    EXPECT_EQ(field(5, "ObjectName"), "2004");
    EXPECT_EQ(container(10), "Home\\Letters\\2005\\");
    EXPECT_EQ(news.changes(), QStringList({"Home\\Letters\\2004\\>Home\\Letters\\2005\\"}));
    EXPECT_EQ(RenameContainerPath(5, "2004"), "");
    EXPECT_EQ(RenameContainerPath(99, "x"), "");
}

class ContainerLevels : public itemopstest::ItemOpsFixture {
protected:
    void SetUp() override {
        ItemOpsFixture::SetUp();
        fake.add("/", DriveType::Fixed);
        fake.add("/media/ann/USB", DriveType::Removable, "USB");
        volumes::install(&fake);
    }
    FakeVolumeTable fake;
};

TEST_F(ContainerLevels, EachDirectoryLevelBecomesAFolderOnce) {
    News news;
    EXPECT_EQ(CreateContainerPath("Home\\Letters\\", "/media/ann/USB/Data/Reports/plan.doc"),
              "Home\\Letters\\Data\\Reports\\");
    const qint32 data = ids("select ObjectID from Object where ObjectName = 'Data'").value(0).toInt();
    EXPECT_EQ(container(data), "Home\\Letters\\");
    EXPECT_EQ(ids("select ObjectID from Object where ObjectName = 'Reports'").size(), 1);
    EXPECT_EQ(news.items.size(), 2) << "two folders added";
    // Levels that exist are reused.
    EXPECT_EQ(CreateContainerPath("Home\\Letters\\", "/media/ann/USB/Data/Reports/other.doc"),
              "Home\\Letters\\Data\\Reports\\");
    EXPECT_EQ(ids("select ObjectID from Object where ObjectName = 'Reports'").size(), 1);
    // A file at the root of its drive, or without a drive, goes into the container itself.
    EXPECT_EQ(CreateContainerPath("Home\\", "/media/ann/USB/top.doc"), "Home\\");
    EXPECT_EQ(CreateContainerPath("Home\\", "relative/x.doc"), "Home\\");
}

TEST_F(ContainerLevels, AContainerThatDoesNotExistMakesTheFirstLevelACabinet) {
    EXPECT_EQ(CreateContainerPath("Nowhere\\", "/media/ann/USB/Data/Reports/plan.doc"), "Data\\Reports\\");
    EXPECT_EQ(
        field(ids("select ObjectID from Object where ObjectName = 'Data'").value(0).toInt(), "ObjectType"),
        "Cabinet");
    // A folder called like the cabinet elsewhere is not taken for it.
    EXPECT_EQ(CreateContainerPath("2004\\", "/media/ann/USB/Y/a.doc"), "Y\\");
}

TEST_F(ContainerLevels, ALevelThatCannotBeMadeStopsTheWholePath) {
    // An item called like the level is in the way.
    addObject(db, 30, "Data", "Home\\", "Memo");
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(CreateContainerPath("Home\\", "/media/ann/USB/Data/Reports/plan.doc"), "");
    EXPECT_EQ(ids("select ObjectID from Object where ObjectName = 'Reports'").size(), 0);
    EXPECT_EQ(prompt.messageTexts().size(), 1);
}

}  // namespace
