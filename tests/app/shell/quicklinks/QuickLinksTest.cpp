// The quick links: which marked items the list shows and how, and unmarking them.
#include <QAbstractItemModelTester>

#include "app/explorer/ImageList.h"
#include "app/shell/CatalogueFixture.h"
#include "app/shell/quicklinks/QuickLinks.h"
#include "app/shell/quicklinks/QuickLinksModel.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"
#include "support/MemoRows.h"
#include "support/RaisedError.h"
#include "support/ToolTipText.h"

using namespace klv;
using klvtest::ObjectField;

namespace {

// Follows the quick links from the table to the model and back, on the catalogue that the fixture
// fills. LoadQuickLinks turns marked objects into rows, QuickLinksModel serves these as cells,
// roles and tips, and RemoveQuickLinks clears the marks by object ID. The tests that write compare
// the table itself afterwards, so what is checked does not depend on the code that loads the list.
class QuickLinksTest : public shelltest::CatalogueFixture {
protected:
    // Reads the marks straight from the table in ID order. It includes items that the list leaves
    // out, such as "Letters".
    QStringList marked() {
        QStringList names;
        const dao::RecordsetPtr rs = db->OpenRecordset(
            QStringLiteral("select ObjectName from Object where Favourite = 'Yes' order by ObjectID"));
        for (; !rs->IsEOF(); rs->MoveNext()) names << rs->Field(0).toString();
        return names;
    }
    ImageList images{QStringLiteral("addtofav")};
};

TEST_F(QuickLinksTest, TheListShowsMarkedLinksFilesAndMemosButNoFolders) {
    const std::optional<QVector<ItemRow>> rows = LoadQuickLinks(&images);
    ASSERT_TRUE(rows);
    QStringList shown;
    for (const ItemRow& r : *rows)
        shown << QStringLiteral("%1|%2|%3|%4").arg(r.name, r.type, r.description, r.iconKey);
    // Sorted so that the comparison does not depend on the order in which the rows were loaded.
    shown.sort();
    EXPECT_EQ(shown,
              QStringList({"Annual report|Word document|Figures of the year|.doc",
                           "Bank statement|PaperDocs|March  and April|paperdocs",
                           "Plain memo|Memo|Just words|memo", "Site|Internet Links|Our web site|internet"}));

    QuickLinksModel model(&images);
    // The tester listens to the model's signals, so it has to exist before the rows are set in
    // order to check that change and the removal below.
    QAbstractItemModelTester check(&model);
    model.setRows(*rows);
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c) headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Name ", "Type", "Description", "", "", "", "ID"}));
    // The row is looked up by name because its place is not fixed here; -1 stops the test before
    // an index is made from it.
    const int site = [&] {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.row(r).name == "Site") return r;
        return -1;
    }();
    ASSERT_GE(site, 0);
    EXPECT_EQ(model.index(site, QuickLinksModel::ID).data().toString(), "14");
    EXPECT_EQ(model.index(site, 0).data(QuickLinksModel::KeyRole).toString(), "O:14");
    EXPECT_EQ(model.index(site, 0).data(QuickLinksModel::IconKeyRole).toString(), "internet");
    EXPECT_TRUE(model.index(site, 0).data(Qt::DecorationRole).isValid());
    // Row numbers may come unsorted and repeated. Row 0 is named twice but removed once, so four
    // rows become two.
    model.removeRowsAt({0, site, 0});
    EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(QuickLinksTest, TipsShowNamesAndDescriptionsAsTheyAre) {
    QuickLinksModel model(&images);
    ItemRow row;
    row.id = 14;
    row.name = QStringLiteral("Site<img src=/dev/zero>");
    row.type = QStringLiteral("Internet Links");
    row.description = QStringLiteral("<b>Tom & Jerry</b>  and   more");
    model.setRows({row});
    for (const int column :
         {int(QuickLinksModel::Name), int(QuickLinksModel::Type), int(QuickLinksModel::Description)}) {
        SCOPED_TRACE(column);
        const QModelIndex index = model.index(0, column);
        // The tip, read back as the text a user sees, has to equal the cell: tags appear as typed
        // and runs of blanks stay as long as they were.
        EXPECT_EQ(klvtest::ToolTipText(index.data(Qt::ToolTipRole).toString()), index.data().toString());
    }
}

TEST_F(QuickLinksTest, WithoutQuickLinksOrADatabase) {
    db->Execute(QStringLiteral("update Object set Favourite = ''"));
    ASSERT_TRUE(LoadQuickLinks(&images));
    // An open database without marks gives an empty list, and no database gives no value at all,
    // so callers can tell the two apart.
    EXPECT_TRUE(LoadQuickLinks(&images)->isEmpty());
    CloseCurrentDatabase();
    EXPECT_FALSE(LoadQuickLinks(&images));
    // Without a database this has to return quietly; a raised error would fail the test.
    RemoveQuickLinks({10});
}

TEST_F(QuickLinksTest, UnmarkingWritesEveryRowOrNone) {
    db->Execute(QStringLiteral("update Object set Favourite = 'Yes' where ObjectID in (12, 13)"));
    RemoveQuickLinks({10, 11});
    EXPECT_EQ(marked(), QStringList({"Letters", "Pay rent", "Buy paint", "Site", "Plain memo"}));
    EXPECT_EQ(ObjectField(db, 10, "Favourite").toString(), "");
    // A cleared mark is stored as empty text and not as Null, which would read back as an invalid
    // QVariant.
    EXPECT_TRUE(ObjectField(db, 10, "Favourite").isValid());

    // A read-only database refuses the write with the engine's number, and nothing changes.
    CloseCurrentDatabase();
    // Set between closing and opening, so that the new opening finds the file read-only.
    attributes.setAttributes(file, attr::ReadOnly);
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(dbstate().DbReadOnly);
    // Both items are marked at this point, so the list read next would show it if either row had
    // been written.
    EXPECT_EQ(klvtest::NumberRaised<NumberedError>([] { RemoveQuickLinks({12, 14}); }), dao::jet::ReadOnly);
    EXPECT_EQ(marked(), QStringList({"Letters", "Pay rent", "Buy paint", "Site", "Plain memo"}));
}

}  // namespace
