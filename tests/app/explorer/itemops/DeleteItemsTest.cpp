// Deleting: rows with their versions, annotations and associations in one transaction, masters
// kept while references point to them, stored documents deleted after the rows and only when no
// row left needs them, a medium asked for before anything goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>

#include "ItemOpsFixture.h"
#include "app/explorer/itemops/DeleteItems.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/FakeVolumeTable.h"
#include "support/BlockedRead.h"
#include "support/DiskCalls.h"
#include "support/StalledShare.h"
#include "support/WindowClock.h"

using namespace klv;
using itemopstest::News;

namespace {

class Deleting : public itemopstest::ItemOpsFixture {
protected:
    void SetUp() override {
        ItemOpsFixture::SetUp();
        fake.add("/", DriveType::Fixed);
        volumes::install(&fake);
    }
    static SelectedItem item(qint32 id, const QString& type, bool confirmed = false) {
        return ItemOpsFixture::item(id, type, QString(), confirmed);
    }
    int versions(int id) {
        return count(QStringLiteral("select count(*) from Migration where ObjectID = %1").arg(id));
    }
    int annotations(int id) {
        return count(QStringLiteral("select count(*) from Annotation where ObjectID = %1").arg(id));
    }
    int associations(int id) {
        return count(
            QStringLiteral("select count(*) from Associate where PObjID = %1 or AObjID = %1").arg(id));
    }
    FakeVolumeTable fake;
};

TEST_F(Deleting, AnEntryFiledOnceTakesWhatHangsOnItAndItsDocument) {
    writeDoc("plan.doc.klc");
    News news;
    // Every call on the document's folder is made off the window's thread.
    klvtest::DiskCalls disk(QFileInfo(plan).absolutePath());
    const ItemOpResult r = DeleteItems({item(12, "Electronic Files")}, true, false);
    EXPECT_GT(disk.calls().size(), 0) << "the document was looked at";
    for (const auto& call : disk.onWindowThread()) ADD_FAILURE() << (call.op + " " + call.path).toStdString();
    EXPECT_EQ(r.changed, QList<qint32>({12}));
    EXPECT_EQ(field(12, "ObjectID"), "<gone>");
    EXPECT_EQ(versions(12), 0);
    EXPECT_EQ(associations(12), 0);
    EXPECT_EQ(associations(10), 1) << "the report's other association stays";
    EXPECT_FALSE(QFile::exists(plan));
    EXPECT_FALSE(QFile::exists(plan + ".klc")) << "every stored form goes";
    ASSERT_EQ(news.items.size(), 2);
    EXPECT_EQ(news.what(), ItemChange::Removed);
    // The item it was associated with hears of it, so its row loses the mark at once.
    EXPECT_EQ(news.ids(1), QList<qint32>({10}));
    EXPECT_EQ(news.what(1), ItemChange::Changed);
    EXPECT_EQ(r.report(), "");
}

TEST_F(Deleting, AReferencedMasterIsKeptAndAReferenceGoesAlone) {
    const QStringList before = snapshot();
    ItemOpResult r = DeleteItems({item(10, "Electronic Files")}, true, false);
    EXPECT_EQ(r.refused, QStringList({"Home\\Letters\\2004\\Report is referenced and cannot be deleted."}));
    EXPECT_EQ(snapshot(), before);
    r = DeleteItems({item(14, "Electronic Files")}, true, false);
    EXPECT_EQ(r.changed, QList<qint32>({14}));
    EXPECT_TRUE(QFile::exists(report)) << "the master still needs the document";
    EXPECT_EQ(versions(10), 2);
    EXPECT_EQ(annotations(10), 1);
    // Now filed once, the master goes with its versions and the document.
    r = DeleteItems({item(10, "Electronic Files")}, true, false);
    EXPECT_EQ(r.changed, QList<qint32>({10}));
    EXPECT_EQ(versions(10), 0);
    EXPECT_EQ(annotations(10), 0);
    EXPECT_EQ(associations(10), 0);
    EXPECT_FALSE(QFile::exists(report));
}

TEST_F(Deleting, InOneSelectionARowGoneBeforeCountsForTheRowsAfterIt) {
    // A master (M) and its reference (R), selected in the order given: after its reference the
    // master is filed once and goes too; before it, it is still referenced and stays.
    struct Case {
        QString order;
        QString gone;
        bool masterRefused;
    };
    const QList<Case> cases = {
        {"RM", "RM", false},
        {"MR", "R", true},
        {"RMR", "RM", false},
        {"MRM", "RM", true},  // refused, then gone once its reference went
    };
    qint32 next = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.toStdString());
        const qint32 master = next++;
        const qint32 reference = next++;
        const QString name = QStringLiteral("Doc %1").arg(master);
        addObject(db, master, name, "Home\\", "Electronic Files");
        addObject(db, reference, name, "Home\\bills\\", "Electronic Files", {{"MasterID", master}});
        QList<SelectedItem> selection;
        for (const QChar role : c.order)
            selection << item(role == 'M' ? master : reference, "Electronic Files");
        const ItemOpResult r = DeleteItems(selection, false, false);
        QList<qint32> gone;
        for (const QChar role : c.gone) gone << (role == 'M' ? master : reference);
        EXPECT_EQ(r.changed, gone);
        EXPECT_EQ(r.refused, c.masterRefused
                                 ? QStringList{"Home\\" + name + " is referenced and cannot be deleted."}
                                 : QStringList());
        EXPECT_EQ(field(master, "ObjectID"), c.gone.contains('M') ? "<gone>" : QString::number(master));
        EXPECT_EQ(field(reference, "ObjectID"), "<gone>");
    }
}

TEST_F(Deleting, RemovingReferencesTakesTheWholeFamily) {
    const ItemOpResult r = DeleteItems({item(14, "Electronic Files")}, true, true);
    QList<qint32> gone = r.changed;
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, QList<qint32>({10, 14}));
    EXPECT_EQ(versions(10), 0);
    EXPECT_EQ(annotations(10), 0);
    EXPECT_EQ(associations(10), 0);
    EXPECT_FALSE(QFile::exists(report));
    // Without the first box the document stays.
    const ItemOpResult kept = DeleteItems({item(12, "Electronic Files")}, false, true);
    EXPECT_EQ(kept.changed, QList<qint32>({12}));
    EXPECT_TRUE(QFile::exists(plan));
}

TEST_F(Deleting, ADocumentAnotherRowStillNeedsIsKept) {
    // Registered twice: another master with the same stored path.
    addObject(db, 30, "Plan again", "Archive\\", "Electronic Files", {{"FilePath", plan}});
    DeleteItems({item(12, "Electronic Files")}, true, false);
    EXPECT_EQ(field(12, "ObjectID"), "<gone>");
    EXPECT_TRUE(QFile::exists(plan));
    DeleteItems({item(30, "Electronic Files")}, false, false);

    // Another item's version whose copy is that very file needs it too, however the version's
    // row spells the place: its Destination is the folder, the name comes after it.
    ASSERT_TRUE(QFile::link(path("docs"), path("linked")));
    struct Case {
        const char* what;
        QString destination, uniqueName, source;
        bool kept;
    };
    const Case cases[] = {
        {"named by its unique name", path("docs"), "plan.doc", "s", true},
        {"named by its source's name", path("docs") + "/", "", "/elsewhere/plan.doc", true},
        {"kept compressed", path("docs"), "plan.doc.klc", "s", true},
        {"reached through a linked folder", path("linked"), "plan.doc", "s", true},
        {"a copy in another folder", path("other"), "plan.doc", "s", false},
    };
    int id = 40;
    for (const Case& c : cases) {
        writeDoc("plan.doc");
        addObject(db, id, "Plan", "Archive\\", "Electronic Files", {{"FilePath", plan}});
        addRow(db, "Migration",
               {{"ObjectID", 16},
                {"Source", c.source},
                {"Destination", c.destination},
                {"UniqueName", c.uniqueName},
                {"Storetype", "F"},
                {"Attributes", "0"},
                {"Type", "A"},
                {"Version", QString::number(id)}});
        DeleteItems({item(id, "Electronic Files")}, true, false);
        EXPECT_EQ(field(id, "ObjectID"), "<gone>") << c.what;
        EXPECT_EQ(QFile::exists(plan), c.kept) << c.what;
        db->Execute("DELETE FROM Migration WHERE ObjectID = 16");
        ++id;
    }
}

// A catalogue moved with its documents keeps their paths relative to its own folder; such a
// row names the document as much as a full path does.
TEST_F(Deleting, ARowNamingTheDocumentRelativeToTheCataloguesFolderKeepsIt) {
    addObject(db, 30, "Plan again", "Archive\\", "Electronic Files", {{"FilePath", "docs/plan.doc"}});
    const ItemOpResult r = DeleteItems({item(12, "Electronic Files")}, true, false);
    EXPECT_EQ(r.changed, QList<qint32>({12}));
    EXPECT_TRUE(QFile::exists(plan)) << "the other row still names it";
    // Found beside the catalogue by a look there, off the window's thread.
    klvtest::DiskCalls disk(QFileInfo(plan).absolutePath());
    DeleteItems({item(30, "Electronic Files")}, true, false);
    EXPECT_GT(disk.calls().size(), 0) << "the document was looked at";
    for (const auto& call : disk.onWindowThread()) ADD_FAILURE() << (call.op + " " + call.path).toStdString();
    EXPECT_FALSE(QFile::exists(plan)) << "named by none, it goes with its last row";
}

TEST_F(Deleting, TheOpenCatalogueIsNeverTakenForADocument) {
    // Registered as a document of its own: by its path, through a link, under a second name.
    ASSERT_TRUE(QFile::link(file, path("docs/link.klv")));
    ASSERT_EQ(
        ::link(QFile::encodeName(file).constData(), QFile::encodeName(path("docs/hard.klv")).constData()), 0);
    addObject(db, 30, "Catalogue", "Archive\\", "Electronic Files", {{"FilePath", file}});
    addObject(db, 31, "Link", "Archive\\", "Electronic Files", {{"FilePath", path("docs/link.klv")}});
    addObject(db, 32, "Second name", "Archive\\", "Electronic Files", {{"FilePath", path("docs/hard.klv")}});
    const ItemOpResult r = DeleteItems(
        {item(30, "Electronic Files"), item(31, "Electronic Files"), item(32, "Electronic Files")}, true,
        false);
    EXPECT_EQ(r.changed.size(), 3) << "the entries go, their file stays";
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(QFileInfo(path("docs/link.klv")).isSymLink());
    EXPECT_TRUE(QFile::exists(path("docs/hard.klv")));
    EXPECT_EQ(r.filesKept.size(), 3);
    for (const QString& why : r.filesKept)
        EXPECT_TRUE(why.endsWith("it is the open catalogue.")) << why.toStdString();
    EXPECT_TRUE(OpenKlvDatabase(file)) << "the catalogue still opens";
}

// Another process files a copy of the item while this one waits for the user to mount the
// document's medium: the copy's row names the document, so the document stays.
TEST_F(Deleting, ARowAnotherProcessAddsMeanwhileKeepsItsDocument) {
    struct Acting : ScriptedPrompt {
        std::function<void()> whileAsked;
        MsgResult message(const MessageRequest& r) override {
            if (whileAsked) std::exchange(whileAsked, {})();
            return ScriptedPrompt::message(r);
        }
    } acting;
    ScopedPrompt scoped(acting);
    const QString away = path("usb/Docs/letter.doc");
    addObject(db, 30, "Letter", "Archive\\", "Electronic Files",
              {{"FilePath", away}, {"StoreType", "Removable"}, {"VolName", "STICK"}});
    acting.whileAsked = [&] {
        fake.add(path("usb"), DriveType::Removable, "STICK");
        writeDoc("letter.doc", "usb/Docs");
        addObject(rawOpen(file), 50, "Letter", "Home\\", "Electronic Files", {{"FilePath", away}});
    };
    acting.answer(MsgResult::Retry);
    const ItemOpResult r = DeleteItems({item(30, "Electronic Files")}, true, false);
    EXPECT_TRUE(acting.messageTexts().value(0).startsWith("Please mount media on Drive: "));
    EXPECT_EQ(field(30, "ObjectID"), "<gone>");
    EXPECT_EQ(field(50, "ObjectID"), "50");
    EXPECT_TRUE(QFile::exists(away)) << "the copy filed meanwhile still names it";
    EXPECT_TRUE(acting.errors().isEmpty());
}

TEST_F(Deleting, AFolderThatHoldsAKeptMasterStaysWithItsParents) {
    News news;
    const ItemOpResult r = DeleteItems({item(3, "Folder", true)}, false, false);
    EXPECT_EQ(r.refused, QStringList({"Home\\Letters\\2004\\Report is referenced and cannot be deleted."}));
    EXPECT_EQ(field(10, "ObjectID"), "10");
    EXPECT_EQ(field(5, "ObjectID"), "5");
    EXPECT_EQ(field(3, "ObjectID"), "3");
    for (const int id : {11, 12, 18}) EXPECT_EQ(field(id, "ObjectID"), "<gone>") << id;
    EXPECT_EQ(news.paths.size(), 0) << "no cabinet or folder went";
    // With the references the whole folder goes, the reference in bills too.
    const ItemOpResult all = DeleteItems({item(3, "Folder", true)}, false, true);
    EXPECT_TRUE(all.refused.isEmpty());
    EXPECT_EQ(field(3, "ObjectID"), "<gone>");
    EXPECT_EQ(field(14, "ObjectID"), "<gone>");
    ASSERT_EQ(news.paths.size(), 1);
    EXPECT_EQ(news.changes(), QStringList({"Home\\Letters\\2004\\>", "Home\\Letters\\>"}));
}

TEST_F(Deleting, ACabinetThatHoldsSomethingIsAskedAboutOnce) {
    prompt.answer(MsgResult::No);
    const QStringList before = snapshot();
    DeleteItems({item(2, "Cabinet")}, false, false);
    EXPECT_EQ(snapshot(), before);
    expectMessages({"Cabinet is not empty.  Do you wish to delete it anyways?"});
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::YesNo);
    // Already agreed to when it was selected: no second question.
    prompt.clear();
    DeleteItems({item(2, "Cabinet", true)}, false, false);
    EXPECT_EQ(field(2, "ObjectID"), "<gone>");
    EXPECT_EQ(field(9, "ObjectID"), "<gone>");
    EXPECT_TRUE(prompt.questions().isEmpty());
    // An empty cabinet goes without one.
    addObject(db, 30, "Empty", QVariant(), "Cabinet");
    DeleteItems({item(30, "Cabinet")}, false, false);
    EXPECT_EQ(field(30, "ObjectID"), "<gone>");
}

TEST_F(Deleting, WildcardsAndQuotesDeleteOnlyTheirOwnSubtree) {
    News news;
    DeleteItems({item(6, "Folder"), item(8, "Folder")}, false, false);
    for (const int id : {6, 15, 8, 17}) EXPECT_EQ(field(id, "ObjectID"), "<gone>") << id;
    EXPECT_EQ(field(16, "ObjectID"), "16");
    EXPECT_EQ(field(7, "ObjectID"), "7");
    EXPECT_EQ(news.changes(), QStringList({"Home\\2004*\\>", "Home\\It's \"quoted\"\\>"}));
}

TEST_F(Deleting, AnEntryWhoseMediumIsNotMountedIsKeptWhole) {
    const QString away = path("usb/Docs/letter.doc");
    addObject(db, 30, "Letter", "Archive\\", "Electronic Files",
              {{"FilePath", away}, {"StoreType", "Removable"}, {"VolName", "STICK"}, {"Label", "Box 1"}});
    addRow(db, "Migration", version(30, "M", "1"));
    prompt.answer(MsgResult::Abort);
    News news;
    const ItemOpResult r = DeleteItems({item(30, "Electronic Files"), item(11, "Memo")}, true, false);
    EXPECT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().value(0).startsWith("Please mount media on Drive: "));
    EXPECT_EQ(field(30, "ObjectID"), "30");
    EXPECT_EQ(versions(30), 1) << "its versions stay with it";
    EXPECT_EQ(
        r.refused,
        QStringList({"Archive\\Letter: the medium that holds its document is not mounted, so it was kept."}));
    EXPECT_EQ(r.changed, QList<qint32>({11})) << "the others go";
    // A document simply missing from a fixed disk is no reason to keep the row.
    addObject(db, 31, "Lost", "Archive\\", "Electronic Files", {{"FilePath", path("docs/lost.doc")}});
    EXPECT_EQ(DeleteItems({item(31, "Electronic Files")}, true, false).changed, QList<qint32>({31}));
}

TEST_F(Deleting, AReadOnlyDatabaseDeletesNothing) {
    makeReadOnly();
    const QStringList before = snapshot();
    EXPECT_ANY_THROW(DeleteItems({item(12, "Electronic Files")}, true, false));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(QFile::exists(plan)) << "documents go only after their rows";
}

TEST_F(Deleting, AFailurePartWayDeletesNothing) {
    failWritesOf(11);
    const QStringList before = snapshot();
    News news;
    EXPECT_ANY_THROW(DeleteItems({item(12, "Electronic Files"), item(5, "Folder", true)}, true, false));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(versions(12), 1);
    EXPECT_TRUE(QFile::exists(plan));
    EXPECT_EQ(news.items.size(), 0);
}

TEST_F(Deleting, AReadOnlyDocumentGoesOnlyWhenTheUserAgrees) {
    attributes.setAttributes(plan, attr::ReadOnly);
    prompt.answer(MsgResult::No);
    ItemOpResult r = DeleteItems({item(12, "Electronic Files")}, true, false);
    expectMessages({"These documents are read-only:\n" + plan + "\n\nDelete them anyway?"});
    EXPECT_EQ(field(12, "ObjectID"), "<gone>");
    EXPECT_TRUE(QFile::exists(plan));
    EXPECT_EQ(r.filesKept, QStringList({plan + ": read-only."}));
    EXPECT_TRUE(r.report().contains(plan));

    addObject(db, 30, "Plan", "Archive\\", "Electronic Files", {{"FilePath", plan}});
    prompt.clear();
    prompt.answer(MsgResult::Yes);
    r = DeleteItems({item(30, "Electronic Files")}, true, false);
    EXPECT_FALSE(QFile::exists(plan));
    EXPECT_TRUE(r.filesKept.isEmpty());
}

TEST_F(Deleting, DocumentsOutsideTheCataloguesFolderAreShownBeforeTheyGo) {
    // Not in the test's folder, where the catalogue lies; stored compressed.
    QTemporaryDir elsewhere(QStringLiteral("/tmp/klv-outside-XXXXXX"));
    const QString outside = elsewhere.filePath("mine.doc");
    QFile f(outside + ".klc");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    addObject(db, 30, "Mine", "Archive\\", "Electronic Files", {{"FilePath", outside}});
    addObject(db, 31, "Climbing", "Archive\\", "Electronic Files", {{"FilePath", path("docs/../../etc/x")}});
    prompt.answer(MsgResult::No);
    const ItemOpResult r = DeleteItems(
        {item(30, "Electronic Files"), item(31, "Electronic Files"), item(12, "Electronic Files")}, true,
        false);
    expectMessages({"These documents lie outside the folder of the catalogue:\n" + outside +
                    ".klc\n\nDelete them as well?"});
    EXPECT_EQ(prompt.question(0).defaultButton, 1) << "No is the default";
    EXPECT_TRUE(QFile::exists(outside + ".klc"));
    EXPECT_FALSE(QFile::exists(plan)) << "one inside the catalogue's folder is not asked about";
    EXPECT_EQ(r.changed.size(), 3);
    EXPECT_EQ(r.filesKept, QStringList({path("docs/../../etc/x") +
                                            " (Archive\\Climbing): the path climbs out of its folder.",
                                        outside + ": kept as you chose."}));
}

}  // namespace

// Delete with its documents, the documents on a share that stops answering: the window is served
// while the look-up waits, the wait shows with Cancel, and Cancel ends the command at once with the
// one message, nothing deleted; the window made no call on the share's files.
TEST_F(Deleting, ALookUpOnAShareThatStopsAnsweringEndsAtCancelAndDeletesNothing) {
    const QStringList before = snapshot();
    klvtest::StalledShare share(path("docs"), prompt);
    const QString message =
        share.messageOf([&] { DeleteItems({item(12, "Electronic Files")}, true, false); });
    share.expectEndedAtOnceWithTheWindowServed();
    EXPECT_EQ(message, plan + ": the disk did not answer");
    EXPECT_EQ(prompt.waits().size(), 1);
    share.disk.answer();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(QFile::exists(plan));
}
