// Loading an item for the Properties dialog: each kind of item, its tabs and its details pages,
// a document present, missing, layered or on a medium that is not there.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "app/explorer/ExplorerFixture.h"
#include "app/properties/PropertiesItem.h"
#include "platform/prompt/Prompt.h"
#include "support/BlockedRead.h"
#include "support/MemoRows.h"
#include "support/StalledShare.h"
#include "support/WindowClock.h"

using namespace klv;

namespace {

class PropertiesItemLoad : public explorertest::OpeningFixture {
protected:
    PropertiesItem load(qint32 id) {
        const LoadResult r = LoadPropertiesItem(id, prompted, nullptr);
        EXPECT_EQ(r.outcome, LoadOutcome::Loaded) << id;
        return r.item;
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    PromptedMedia prompted;
};

TEST_F(PropertiesItemLoad, EachKindShowsItsTabsAndPages) {
    struct Case {
        qint32 id;
        QStringList tabs;
        std::optional<QString> caption;
    };
    addRow(db, "Associate", {{"PObjID", 12}, {"AObjID", 13}, {"AType", "None"}});
    const QList<Case> cases = {
        {10,
         {"Detail", "Electronic Files", "Keyword", "Annotation", "References", "Editor"},
         "Electronic Files"},
        {11, {"Detail", "Memo", "Keyword", "Annotation", "Editor"}, "Notes"},
        {12, {"Detail", "Memo", "Keyword", "Annotation", "Associated With", "Editor"}, "Reminder"},
        {13,
         {"Detail", "Internet Links", "Keyword", "Annotation", "Associated To", "Editor"},
         "Internet Links"},
        {15, {"Detail", "Memo", "Keyword", "Annotation", "Editor"}, "ToDo"},
        {3, {"Detail", "Keyword", "Annotation", "Editor"}, "Folder"},
    };
    for (const Case& c : cases) {
        const PropertiesItem item = load(c.id);
        EXPECT_EQ(item.tabs, c.tabs) << c.id;
        EXPECT_EQ(item.detailsCaption, c.caption) << c.id;
        EXPECT_EQ(item.file.has_value(), c.id == 10) << c.id;
        EXPECT_EQ(item.memo.has_value(), c.id == 11 || c.id == 12 || c.id == 15) << c.id;
    }
    EXPECT_EQ(load(13).linkUrl, "https://example.org");
    EXPECT_TRUE(load(11).isNote);
    EXPECT_EQ(load(12).memo->date1, day(7));
    expectMessages({});
}

TEST_F(PropertiesItemLoad, AReferenceRowShowsItsMaster) {
    const PropertiesItem item = load(14);
    EXPECT_EQ(item.listId, 14);
    EXPECT_EQ(item.master.ObjectID, 10);
    EXPECT_EQ(item.master.Description, "The yearly report");
    EXPECT_EQ(LoadPropertiesItem(99, prompted, nullptr).outcome, LoadOutcome::Gone);
}

TEST_F(PropertiesItemLoad, ADocumentPresentUnderAnyStoredNameShowsItsSize) {
    PropertiesItem item = load(10);
    ASSERT_TRUE(item.file);
    EXPECT_TRUE(item.file->present);
    EXPECT_FALSE(item.file->FileSize.isEmpty());
    EXPECT_FALSE(item.file->FileModified.isEmpty());

    // Compressed, encrypted, or both: still the same document.
    QString stored = path("report.DOC");
    for (const char* layers : {".klc", ".kle", ".klc.kle"}) {
        ASSERT_TRUE(QFile::rename(stored, path("report.DOC") + layers));
        stored = path("report.DOC") + layers;
        item = load(10);
        EXPECT_TRUE(item.file->present) << layers;
        EXPECT_FALSE(item.file->FileSize.isEmpty()) << layers;
    }

    // Gone while its disk is there: nothing of a document is shown, and it may be re-linked.
    ASSERT_TRUE(QFile::remove(path("report.DOC.klc.kle")));
    item = load(10);
    EXPECT_FALSE(item.file->present);
    EXPECT_TRUE(item.file->FileSize.isEmpty());
    EXPECT_TRUE(item.file->FileModified.isEmpty());
    EXPECT_TRUE(item.file->Browse);
    expectMessages({});
}

TEST_F(PropertiesItemLoad, AMediumThatIsNotThereIsAskedForOncePerDialog) {
    execute(
        "UPDATE Object SET FilePath = '/media/ann/USB1/a.doc', VolName = 'USB1', Label = 'Tax', "
        "StoreType = 'Removable' WHERE ObjectID = 10");
    const QString question =
        "/media/ann/USB1/a.doc: is inaccessible, load media with VolName:Label - USB1:Tax";
    prompt.answer(MsgResult::Retry).answer(MsgResult::Cancel);
    PropertiesItem item = load(10);
    EXPECT_FALSE(item.file->present);
    EXPECT_TRUE(item.file->FileSize.isEmpty());
    EXPECT_FALSE(item.file->Browse) << "the medium may come back";
    EXPECT_EQ(item.file->VolName, "USB1");
    EXPECT_EQ(item.file->Label, "Tax");
    // Cancelled once: loading it again while the dialog is open does not ask again.
    load(10);
    expectMessages({question, question});
}

TEST_F(PropertiesItemLoad, MemosWithoutDatesAndUnknownSchedulesStayAsStored) {
    execute("UPDATE Object SET ObjDate1 = NULL, ObjDate2 = NULL, Status = 77 WHERE ObjectID = 12");
    const PropertiesItem item = load(12);
    ASSERT_TRUE(item.memo);
    EXPECT_FALSE(item.memo->date1.isValid());
    EXPECT_FALSE(item.memo->date2.isValid());
    EXPECT_FALSE(item.memo->scheduleKnown);

    addObject(db, 20, "Box of receipts", "Home\\Letters\\", "Memo",
              {{"Type", "PaperDocs"}, {"FilePath", "Attic"}});
    const PropertiesItem paper = load(20);
    ASSERT_TRUE(paper.memo);
    EXPECT_EQ(paper.memo->placedAtText, "Attic");
    EXPECT_FALSE(paper.memo->rescheduleShown);
}

}  // namespace

// The document lies on a share that stops answering: the window is served while the file details
// wait, the wait shows with Cancel, and Cancel ends it at once with the one message; the page
// then shows the document as not reached, and the window made no call on the share's files.
TEST_F(PropertiesItemLoad, FileDetailsOfAShareThatStopsAnsweringEndAtCancelWithTheWindowServed) {
    ASSERT_TRUE(QDir().mkpath(path("share")));
    ASSERT_TRUE(QFile::rename(path("report.DOC"), path("share/report.DOC")));
    execute("UPDATE Object SET FilePath = '" + path("share/report.DOC") + "' WHERE ObjectID = 10");
    klvtest::StalledShare share(path("share"), prompt);
    prompt.answer(MsgResult::OK);
    const PropertiesItem item = load(10);
    share.expectEndedAtOnceWithTheWindowServed();
    EXPECT_EQ(prompt.waits().size(), 1);
    expectMessages({path("share/report.DOC") + ": the disk did not answer"});
    ASSERT_TRUE(item.file);
    EXPECT_FALSE(item.file->present);
    EXPECT_TRUE(item.file->FileSize.isEmpty());
    EXPECT_FALSE(item.file->Browse);
    share.disk.answer();
    EXPECT_TRUE(klvtest::ReadsReturned());
}
