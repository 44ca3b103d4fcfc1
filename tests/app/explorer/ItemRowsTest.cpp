// What a list row shows for each kind of item: status letters, the association mark, memo
// previews and dates, references, and the Show Items filter; and what a container lists.
#include <QDir>
#include <QSignalSpy>

#include "ExplorerFixture.h"
#include "app/database/settings/LocaleObj.h"
#include "app/explorer/ContainerRows.h"
#include "app/explorer/DocumentPresence.h"
#include "app/explorer/ImageList.h"
#include "app/explorer/ItemRows.h"
#include "platform/dao/Recordset.h"
#include "support/DocumentLooks.h"

using namespace klv;
using explorertest::ExplorerFixture;

namespace {

QStringList namesOf(const QVector<ItemRow>& rows) {
    QStringList names;
    for (const ItemRow& r : rows) names << r.name;
    return names;
}

ObjectRecord record(qint32 id, const QString& objectType, const QString& type = QString()) {
    ObjectRecord r;
    r.ObjectID = r.masterID = id;
    r.ObjectType = objectType;
    r.ObjectName = QStringLiteral("Thing");
    r.Type = type;
    return r;
}

// A catalogue's folder holding one document, "here.doc".
struct FolderWithADocument {
    QTemporaryDir dir;
    const QString dbPath = dir.filePath("cat.klv");
    FolderWithADocument() { QFile(dir.filePath("here.doc")).open(QIODevice::WriteOnly); }
};

}  // namespace

TEST(StatusLetters, ComeFromTheVersionBitsThePresentFileAndPublishing) {
    const FolderWithADocument folder;
    const QString& dbPath = folder.dbPath;
    const struct {
        int status;
        const char* file;
        const char* published;
        const char* expected;
    } cases[] = {
        {14, "here.doc", "Yes", "AMR(Ver2)P"},  // every letter, run together
        {14, "gone.doc", "Yes", "AMP"},         // restored, but the document is not there
        {12, "here.doc", "", "AR(Ver2)"},       // archived and restored
        {8, "here.doc", "", ""},                // restored needs a version
        {6, "here.doc", "", "AM"},
        {0, "here.doc", "Yes", "P"},
        {0, "here.doc", "yes", ""},  // the word as the program writes it
        {10, "", "", "M"},           // no path: nothing present
    };
    for (const auto& c : cases) {
        ObjectRecord m = record(1, "Electronic Files");
        m.Status = c.status;
        m.FilePath = c.file;
        m.Restored = "Ver2";
        m.Published = c.published;
        RestoredMark mark;
        QString status = ItemStatusText(m, dbPath, &mark);
        ASSERT_TRUE(klvtest::LooksAnswered());
        FollowRestoredMark(status, mark);
        EXPECT_EQ(status, c.expected) << c.status << " " << c.file;
        EXPECT_EQ(ItemStatusText(m, dbPath), c.expected) << "what the look found shows at once";
    }
    ObjectRecord memo = record(2, "Memo", "Reminder");
    memo.FilePath = "Expired";
    memo.Status = 14;
    EXPECT_EQ(ItemStatusText(memo, dbPath), "Expired");
    ObjectRecord link = record(3, "Internet Links");
    link.Status = 14;
    link.Published = "Yes";
    EXPECT_EQ(ItemStatusText(link, dbPath), "");
}

TEST(StatusLetters, TheRestoredMarkShowsWhatTheLastLookAtTheDocumentFound) {
    const FolderWithADocument folder;
    const QString& dbPath = folder.dbPath;
    ObjectRecord m = record(1, "Electronic Files");
    m.Status = 14;
    m.FilePath = "here.doc";
    m.Restored = "Ver2";
    m.Published = "Yes";

    // Nothing was looked for yet: the row is built without the mark, and knows where it goes.
    RestoredMark mark;
    QString status = ItemStatusText(m, dbPath, &mark);
    EXPECT_EQ(status, "AMP");
    EXPECT_EQ(mark.text, "R(Ver2)");
    EXPECT_FALSE(FollowRestoredMark(status, mark)) << "no answer yet";
    ASSERT_TRUE(klvtest::LooksAnswered());
    EXPECT_TRUE(FollowRestoredMark(status, mark));
    EXPECT_EQ(status, "AMR(Ver2)P");
    EXPECT_FALSE(FollowRestoredMark(status, mark)) << "the mark is put in once";
    // A fresh look that finds the same is no news.
    QSignalSpy news(&DocumentPresence::instance(), &DocumentPresence::answered);
    EXPECT_EQ(ItemStatusText(m, dbPath), "AMR(Ver2)P");
    ASSERT_TRUE(klvtest::LooksAnswered());
    EXPECT_EQ(news.count(), 0);

    // The document gone: a row built now shows what was found last, until the new look answers.
    ASSERT_TRUE(QFile::remove(folder.dir.filePath("here.doc")));
    status = ItemStatusText(m, dbPath, &mark);
    EXPECT_EQ(status, "AMR(Ver2)P");
    ASSERT_TRUE(klvtest::LooksAnswered());
    EXPECT_TRUE(FollowRestoredMark(status, mark));
    EXPECT_EQ(status, "AMP");
    ASSERT_EQ(news.count(), 1);
    EXPECT_EQ(news.at(0).at(0).toStringList(), QStringList{mark.look});
}

TEST(ItemRowBuilders, EachKindShowsItsColumns) {
    ImageList images;
    const RowContext context{&images, QString(), {}};
    QVector<ItemRow> rows;

    ObjectRecord memo = record(5, "Memo", "Reminder");
    memo.ObjDate1 = QDateTime(QDate(2024, 1, 1), QTime(9, 0));
    memo.ObjDate2 = QDateTime(QDate(2024, 1, 2), QTime(9, 0));
    memo.FilePath = "Active";
    memo.Description = "line one\r\nline two";
    AddItemRow(memo, memo, true, context, rows);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].iconKey, "reminder");
    EXPECT_EQ(rows[0].name, "!!! Thing");
    EXPECT_EQ(rows[0].status, "Active");
    EXPECT_EQ(rows[0].date, ListDate::of(memo.ObjDate1));
    EXPECT_EQ(rows[0].type, "Reminder");
    EXPECT_EQ(rows[0].description, "line one  line two");

    // Which date a memo shows, and its icon, by its subtype.
    const struct {
        const char* type;
        const char* icon;
        bool firstDate;
    } memos[] = {{"Notes", "notes", false},
                 {"ToDo", "todo", true},
                 {"PaperDocs", "paperdocs", false},
                 {"MiscItems", "miscitems", true},
                 {"Other", "memo", false}};
    for (const auto& m : memos) {
        rows.clear();
        memo.Type = m.type;
        AddItemRow(memo, memo, false, context, rows);
        ASSERT_EQ(rows.size(), 1) << m.type;
        EXPECT_EQ(rows[0].iconKey, m.icon);
        EXPECT_EQ(rows[0].date, ListDate::of(m.firstDate ? memo.ObjDate1 : memo.ObjDate2)) << m.type;
        EXPECT_EQ(rows[0].name, "Thing");
    }

    rows.clear();
    ObjectRecord link = record(6, "Internet Links", " ");
    link.RegisteredOn = QDateTime(QDate(2023, 5, 5), QTime(0, 0));
    link.Description = "a site";
    AddItemRow(link, link, false, context, rows);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].iconKey, "internet");
    EXPECT_EQ(rows[0].type, "Internet Links");
    EXPECT_EQ(rows[0].date, ListDate::of(link.RegisteredOn));
    EXPECT_EQ(rows[0].status, "");

    rows.clear();
    AddItemRow(record(7, "Cabinet"), record(7, "Cabinet"), false, context, rows);
    AddItemRow(record(8, "electronic files"), record(8, "electronic files"), false, context, rows);
    EXPECT_TRUE(rows.isEmpty()) << "kinds are compared exactly";

    ObjectRecord folder = record(9, "Folder");
    folder.RegisteredOn = QDateTime(QDate(2022, 2, 2), QTime(0, 0));
    folder.Description = "kept";
    AddFolderRows({folder}, rows);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].iconKey, "folder");
    EXPECT_EQ(rows[0].name, "Thing");
    EXPECT_EQ(rows[0].type, "Folder");
    EXPECT_EQ(rows[0].date, ListDate::of(folder.RegisteredOn));
    EXPECT_EQ(rows[0].description, "kept");
}

TEST(ItemRowBuilders, AReferenceShowsItsMasterUnderItsOwnKey) {
    ImageList images;
    ObjectRecord master = record(10, "Electronic Files", "Word Document");
    master.ObjectName = "Report";
    master.FilePath = "/docs/report.pdf";
    master.Modified = QDateTime(QDate(2024, 3, 1), QTime(8, 0));
    master.Description = "master's words";
    master.Published = "Yes";
    ObjectRecord reference = record(14, "Electronic Files", "Copy Type");
    reference.masterID = 10;
    reference.ObjectName = "Other name";
    reference.FilePath = "/elsewhere/x.txt";
    QVector<ItemRow> rows;
    AddItemRow(reference, master, true, RowContext{&images, QString(), {}}, rows);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, 14);
    EXPECT_EQ(ListItemKey(rows[0].id), "O:14");
    EXPECT_EQ(rows[0].name, "!!! Report");
    EXPECT_EQ(rows[0].status, "P");
    EXPECT_EQ(rows[0].date, ListDate::of(master.Modified));
    EXPECT_EQ(rows[0].type, "Copy Type") << "the row's own type name";
    EXPECT_EQ(rows[0].description, "master's words");
    EXPECT_EQ(rows[0].iconKey, ".pdf") << "the master's document decides the picture";
}

TEST(ShowItems, TheBuildersDropKindsThatAreNotShown) {
    ImageList images;
    const struct {
        QList<int> kinds;
        const char* objectType;
        const char* type;
        bool shown;
    } cases[] = {
        {{}, "Electronic Files", "", true},
        {{showitems::EDocs}, "Electronic Files", "", true},
        {{showitems::Notes}, "Electronic Files", "Notes", false},
        {{showitems::ILinks}, "Internet Links", "", true},
        {{showitems::Reminders}, "Internet Links", "", false},
        {{showitems::Reminders}, "Memo", "Reminder", true},
        {{showitems::Reminders}, "Memo", "Notes", false},
        {{showitems::Todos, showitems::MiscItems}, "Memo", "MiscItems", true},
        {{showitems::EDocs}, "Memo", "Unlisted", true},  // a memo of no known subtype always passes
    };
    for (const auto& c : cases) {
        QVector<ItemRow> rows;
        const ObjectRecord r = record(1, c.objectType, c.type);
        AddItemRow(r, r, false, RowContext{&images, QString(), ShowItemsFilter{c.kinds}}, rows);
        EXPECT_EQ(rows.size(), c.shown ? 1 : 0) << c.objectType << " " << c.type;
    }
}

class ContainerRows : public ExplorerFixture {
protected:
    QVector<ItemRow> load(const QString& container, const QList<int>& kinds = {}, bool descending = false) {
        return LoadContainerRows(db, container, RowContext{&images, file, ShowItemsFilter{kinds}},
                                 descending);
    }
    ImageList images{"Form1"};
};

TEST_F(ContainerRows, FoldersFirstThenItemsByNameOrTheExactReverse) {
    EXPECT_EQ(namesOf(load("Home\\Letters\\")),
              QStringList({"2004", "apple", "!!! Call", "Report", "!!! Site", "Zebra note"}));
    EXPECT_EQ(namesOf(load("Home\\Letters\\", {}, true)),
              QStringList({"Zebra note", "!!! Site", "Report", "!!! Call", "apple", "2004"}));
    EXPECT_TRUE(load("Archive\\").isEmpty());
    EXPECT_TRUE(load("home\\letters\\").size() == 6) << "paths compare without regard to case";
}

TEST_F(ContainerRows, TheFilterNarrowsItemsNeverFolders) {
    EXPECT_EQ(namesOf(load("Home\\Letters\\", {showitems::Reminders})), QStringList({"2004", "!!! Call"}));
    EXPECT_EQ(namesOf(load("Home\\Letters\\", {showitems::EDocs, showitems::Notes})),
              QStringList({"2004", "Report", "Zebra note"}));
    EXPECT_EQ(namesOf(load("Home\\Letters\\", {showitems::ILinks, showitems::Todos}, true)),
              QStringList({"!!! Site", "apple", "2004"}));
}

TEST_F(ContainerRows, RowsCarryWhatTheirKindShows) {
    putReport();
    // The rows are built before the report's document is found; once it is, it shows at once.
    EXPECT_EQ(load("Home\\Letters\\").value(3).status, "AMP");
    ASSERT_TRUE(klvtest::LooksAnswered());
    const QVector<ItemRow> rows = load("Home\\Letters\\");
    ASSERT_EQ(rows.size(), 6);
    const ItemRow& report = rows[3];
    EXPECT_EQ(report.id, 10);
    EXPECT_EQ(report.status, "AMR(Ver2)P");
    EXPECT_EQ(report.iconKey, ".DOC");
    EXPECT_TRUE(images.contains(".DOC"));
    EXPECT_EQ(report.type, "Word Document");
    EXPECT_EQ(report.date, ListDate::of(day(10).addSecs(3600 * 10 + 60 * 30)));
    const ItemRow& note = rows[5];
    EXPECT_EQ(note.description, "ab  cd");
    EXPECT_EQ(note.status, "Drawer 2");
    EXPECT_EQ(note.date, ListDate::of(day(5)));
    EXPECT_EQ(rows[0].date, ListDate::of(day(3))) << "a folder shows when it was registered";
    EXPECT_EQ(rows[1].date, ListDate::of(day(6))) << "a to-do shows its first date";

    // The reference in another folder.
    const QVector<ItemRow> bills = load("Home\\bills\\");
    ASSERT_EQ(bills.size(), 1);
    EXPECT_EQ(bills[0].id, 14);
    EXPECT_EQ(bills[0].status, "AMR(Ver2)P");
    EXPECT_EQ(bills[0].description, "The yearly report");
}

TEST_F(ContainerRows, ValuesAreBoundSoAnyPathWorks) {
    // Quotes, wildcards and SQL in folder names are only text.
    const QStringList odd = {"Say \"hi\"\\", "It's\\", "2004*\\", "x\" OR \"1\"=\"1\\"};
    int id = 40;
    for (const QString& container : odd) {
        addObject(db, id, "Inside " + QString::number(id), container, "Memo", {{"Type", "Notes"}});
        ++id;
    }
    addObject(db, id, "Beside", "2004-old\\", "Memo", {{"Type", "Notes"}});
    for (int i = 0; i < odd.size(); ++i) {
        EXPECT_EQ(namesOf(load(odd[i])), QStringList{"Inside " + QString::number(40 + i)})
            << odd[i].toStdString();
    }
}

TEST_F(ContainerRows, WithoutAssociationsNothingIsMarkedAndAnOrphanIsLeftOut) {
    db->Execute("DROP TABLE Associate");
    addObject(db, 20, "Orphan", "Home\\Letters\\", "Electronic Files", {{"MasterID", 999}});
    EXPECT_EQ(namesOf(load("Home\\Letters\\")),
              QStringList({"2004", "apple", "Call", "Report", "Site", "Zebra note"}));
}

// A large folder is read page by page along the index; the pages must add up to exactly the
// rows, in exactly the order, that one whole read gives: names repeated in any case across
// kinds and page borders, folders, a reference, an orphan, the filter, both orders.
TEST_F(ContainerRows, PagesAddUpToTheWholeRead) {
    const QString box = QStringLiteral("Home\\Box\\");
    addObject(db, 200, "Box", "Home\\", "Folder");
    const char* const names[] = {"Same", "same", "SAME", "Other", "alpha", "Zulu", "same "};
    const char* const kinds[][2] = {{"Electronic Files", "Document"},
                                    {"Internet Links", "Internet Links"},
                                    {"Memo", "Notes"},
                                    {"Memo", "Reminder"},
                                    {"Folder", "Folder"}};
    qint32 id = 1000;
    for (int i = 0; i < 60; ++i) {
        // ObjectIDs not in the order the rows are written, so ties are not settled by chance.
        const qint32 objectId = id + (i * 37) % 60;
        const auto& kind = kinds[i % 5];
        addObject(db, objectId, names[i % 7], box, kind[0], {{"Type", kind[1]}});
    }
    addObject(db, 1100, "Same", box, "Electronic Files", {{"Type", "Document"}, {"MasterID", 1001}});
    addObject(db, 1101, "Same", box, "Electronic Files", {{"Type", "Document"}, {"MasterID", 4444}});
    for (const bool descending : {false, true}) {
        for (const QList<int>& filter : {QList<int>{}, QList<int>{showitems::Notes, showitems::ILinks}}) {
            const RowContext context{&images, file, ShowItemsFilter{filter}};
            ContainerRowSource whole([this] { return db; }, box, context, descending);
            QList<qint32> expected;
            for (const ListEntry& e : whole.allRows()) expected << e.id;
            for (const int page : {1, 2, 7}) {
                ContainerRowSource source([this] { return db; }, box, context, descending);
                bool complete = false;
                QList<qint32> paged;
                for (const ListEntry& e : source.firstRows(page, complete)) paged << e.id;
                ASSERT_LE(paged.size(), page) << "read in pages";
                int steps = 0;
                while (!complete && ++steps < 1000) {
                    for (const ListEntry& e : source.nextRows(page, complete)) paged << e.id;
                }
                EXPECT_EQ(paged, expected)
                    << "descending " << descending << ", filter " << filter.size() << ", page " << page;
                EXPECT_GE(source.rowsRead(), paged.size());
            }
            // Read ahead on a connection of its own, the rest comes once it is read, handed on
            // no more than asked for at a time.
            ContainerRowSource ahead([this] { return db; }, box, context, descending, true);
            bool complete = false;
            QList<qint32> read;
            for (const ListEntry& e : ahead.firstRows(5, complete)) read << e.id;
            ASSERT_FALSE(complete);
            ahead.waitForRows();
            int steps = 0;
            while (!complete && ++steps < 1000) {
                const QVector<ListEntry> slice = ahead.nextRows(5, complete);
                ASSERT_FALSE(slice.isEmpty()) << "nothing left to wait for";
                ASSERT_LE(slice.size(), 5);
                for (const ListEntry& e : slice) read << e.id;
            }
            EXPECT_TRUE(complete);
            EXPECT_EQ(read, expected)
                << "read ahead, descending " << descending << ", filter " << filter.size();
        }
    }
    // A list gone before its rows were read ahead leaves nothing waiting for them.
    for (int i = 0; i < 20; ++i) {
        ContainerRowSource gone([this] { return db; }, box, RowContext{&images, file, {}}, false, true);
        bool complete = false;
        gone.firstRows(1, complete);
    }
}

// A long list's texts are read and ranked on another connection: the order they give must be the
// order of the texts read on the list's own thread and of what the rows show, for every column
// that sorts by them (case, references, the association mark, memo previews, status letters,
// folders, rows without text).
TEST_F(ContainerRows, TextsReadElsewhereOrderAsTheRowsShow) {
    putReport();
    const QString box = QStringLiteral("Home\\Letters\\");
    addObject(db, 30, "zeta", box, "Memo",
              {{"Type", "Notes"}, {"FilePath", "drawer 1"}, {"Description", "b"}});
    addObject(db, 31, "Zeta", box, "Memo",
              {{"Type", "Notes"}, {"FilePath", "Drawer 1"}, {"Description", "B"}});
    addObject(db, 32, "Middle", box, "Electronic Files",
              {{"Type", "Document"}, {"Status", 2}, {"Description", "{\\rtf1 a\\par rich}"}});
    addObject(db, 33, "Sub", box, "Folder", {{"Description", "a folder"}});
    addObject(db, 34, "Ref", box, "Electronic Files", {{"Type", "Document"}, {"MasterID", 32}});
    const RowContext context{&images, file, {}};
    ContainerRowSource here([this] { return db; }, box, context, false);
    EXPECT_FALSE(here.columnRanksAhead(ItemListModel::Status).valid()) << "read here when not read ahead";
    const QVector<ItemRow> rows = load(box);
    for (const int column : {ItemListModel::Name, ItemListModel::Status, ItemListModel::Description}) {
        SCOPED_TRACE(column);
        ContainerRowSource ahead([this] { return db; }, box, context, false, true);
        std::future<ColumnRanks> future = ahead.columnRanksAhead(column);
        ASSERT_TRUE(future.valid());
        const ColumnRanks elsewhere = future.get();
        const ColumnRanks local = RankColumnTexts(here.columnTexts(column));
        EXPECT_EQ(elsewhere.byId, local.byId);
        EXPECT_EQ(elsewhere.empty, local.empty);
        // Ranks order the rows as their shown texts compare without regard to case.
        auto shown = [&](const ItemRow& r) {
            return (column == ItemListModel::Name     ? r.name
                    : column == ItemListModel::Status ? r.status
                                                      : r.description)
                .toCaseFolded();
        };
        for (const ItemRow& a : rows) {
            for (const ItemRow& b : rows) {
                const int ra = elsewhere.byId.value(a.id, elsewhere.empty);
                const int rb = elsewhere.byId.value(b.id, elsewhere.empty);
                EXPECT_EQ(ra < rb, shown(a) < shown(b)) << a.id << " " << b.id;
                EXPECT_EQ(ra == rb, shown(a) == shown(b)) << a.id << " " << b.id;
            }
        }
    }
}
