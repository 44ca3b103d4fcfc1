// The keyword editing of the item dialogs and the search-keyword picker, driven over list
// and text controls of the test's own, as the dialogs will host them.
#include "tests/app/database/keywords/KeywordFixture.h"

#include <QLineEdit>
#include <QListWidget>

#include "app/common/CurrentDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/keywords/ui/ClsKeywordCtrls.h"
#include "platform/dao/Database.h"
#include "platform/fso/Fso.h"

using namespace klv;

namespace {

const QString kReadOnly = QStringLiteral("Cannot update. Database or object is read-only.");

class KeywordCtrls : public klvtest::KeywordFixture {
protected:
    void SetUp() override {
        KeywordFixture::SetUp();
        for (QListWidget* list : {&global, &item})
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    static QStringList rows(const QListWidget& list) {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
        return texts;
    }
    // Selects the rows of these texts; the row of current (when given) becomes the current row.
    static void select(QListWidget& list, const QStringList& texts, const QString& current) {
        list.clearSelection();
        list.setCurrentItem(nullptr);
        for (int i = 0; i < list.count(); ++i) {
            QListWidgetItem* row = list.item(i);
            if (row->text() == current) list.setCurrentItem(row, QItemSelectionModel::NoUpdate);
            row->setSelected(texts.contains(row->text()));
        }
    }
    void fill(QListWidget& list, const QStringList& keywords) { ctrls.InitKeywordList(&list, keywords); }

    ClsKeywordCtrls ctrls;
    QListWidget global;
    QListWidget item;
    QLineEdit txtKeywords;
    QLineEdit txtNewKeywords;
};

TEST_F(KeywordCtrls, InitKeywordListAddsEachNewKeywordOnceKeyedByItself) {
    fill(item, {"Tax", "", "bank"});
    fill(item, {"tax", "car", "car", ""});
    EXPECT_EQ(rows(item), QStringList({"Tax", "bank", "car"}));
    for (int i = 0; i < item.count(); ++i)
        EXPECT_EQ(item.item(i)->data(KeywordKeyRole).toString(), item.item(i)->text());
}

TEST_F(KeywordCtrls, UpdateMainKeywordCtrlJoinsWithoutBlanksAndLeavesTheBoxForAnEmptyList) {
    txtKeywords.setText("old");
    ctrls.UpdateMainKeywordCtrl(&item, &txtKeywords);
    EXPECT_EQ(txtKeywords.text(), "old");
    fill(item, {"big red", "car"});
    ctrls.UpdateMainKeywordCtrl(&item, &txtKeywords);
    EXPECT_EQ(txtKeywords.text(), "big red,car");
}

// A list counts as selected only when its current row is one of the selected rows; then
// every selected row counts, in list order.
TEST_F(KeywordCtrls, OnlyAListWhoseCurrentRowIsSelectedGivesKeywords) {
    fill(global, {"a", "b", "c"});
    select(global, {"a", "c"}, "b");
    ctrls.AddKeywordsToAListCtrl(&global, &item, &txtKeywords);
    EXPECT_EQ(rows(item), QStringList());

    select(global, {"c", "a"}, "c");
    ctrls.AddKeywordsToAListCtrl(&global, &item, &txtKeywords);
    EXPECT_EQ(rows(item), QStringList({"a", "c"}));
    EXPECT_EQ(txtKeywords.text(), "a,c");
    // The global list keeps its rows and selection; the table is not touched.
    EXPECT_EQ(rows(global), QStringList({"a", "b", "c"}));
    EXPECT_EQ(global.selectedItems().size(), 2);
    EXPECT_EQ(stored(), QStringList{"<no table>"});
    expectMessages({});
}

TEST_F(KeywordCtrls, CopyingItemKeywordsKeepsThemInTheTableFirst) {
    fill(item, {"tax", "bank"});
    txtKeywords.setText("tax,bank");
    select(item, {"bank"}, "bank");
    ctrls.AddKeywordsToAListCtrl(&global, &item, &txtKeywords);
    EXPECT_EQ(stored(), QStringList{"bank"});
    EXPECT_EQ(rows(global), QStringList{"bank"});
    EXPECT_EQ(txtKeywords.text(), "tax,bank");
    expectMessages({});
}

TEST_F(KeywordCtrls, WithBothListsSelectedOnlyTheGlobalListCounts) {
    keep({"g"});
    fill(global, {"g"});
    fill(item, {"i"});
    select(global, {"g"}, "g");
    select(item, {"i"}, "i");

    ctrls.AddKeywordsToAListCtrl(&global, &item, &txtKeywords);
    EXPECT_EQ(rows(item), QStringList({"i", "g"}));
    EXPECT_EQ(rows(global), QStringList{"g"});
    EXPECT_EQ(stored(), QStringList{"g"});

    select(item, {"i"}, "i");
    ctrls.RemoveKeywordsFromListCtrl(&global, &item, &txtKeywords);
    EXPECT_EQ(rows(global), QStringList());
    EXPECT_EQ(stored(), QStringList());
    EXPECT_EQ(rows(item), QStringList({"i", "g"}));
}

TEST_F(KeywordCtrls, AddToItemListSkipsEmptyFragmentsAndKeepsTheTypedText) {
    fill(item, {"x"});
    txtNewKeywords.setText("a,,b");
    ctrls.AddNewKeywordsToItemListCtrl(&item, &txtKeywords, &txtNewKeywords);
    EXPECT_EQ(rows(item), QStringList({"x", "a", "b"}));
    EXPECT_EQ(txtKeywords.text(), "x,a,b");
    EXPECT_EQ(txtNewKeywords.text(), "a,,b");
    EXPECT_EQ(stored(), QStringList{"<no table>"});

    txtNewKeywords.clear();
    txtKeywords.setText("typed");
    ctrls.AddNewKeywordsToItemListCtrl(&item, &txtKeywords, &txtNewKeywords);
    EXPECT_EQ(txtKeywords.text(), "typed");
}

TEST_F(KeywordCtrls, AddToBothListsStoresEveryNonEmptyFragment) {
    txtNewKeywords.setText("a,,b");
    ctrls.AddNewKeywordsToBothListCtrls(&global, &item, &txtKeywords, &txtNewKeywords);
    EXPECT_EQ(stored(), QStringList({"a", "b"}));
    EXPECT_EQ(rows(global), QStringList({"a", "b"}));
    EXPECT_EQ(rows(item), QStringList({"a", "b"}));
    EXPECT_EQ(txtKeywords.text(), "a,b");
    EXPECT_EQ(txtNewKeywords.text(), "a,,b");
    expectMessages({});
}

// The table holds "Tax": no second row, and the global list that shows it gains no "tax".
TEST_F(KeywordCtrls, AddToBothListsWithAKeywordKeptInAnotherCase) {
    keep({"Tax"});
    fill(global, {"Tax"});
    txtNewKeywords.setText("tax, Quote\"s");
    ctrls.AddNewKeywordsToBothListCtrls(&global, &item, &txtKeywords, &txtNewKeywords);
    EXPECT_EQ(stored(), QStringList({"Tax", "Quote\"s"}));
    EXPECT_EQ(rows(global), QStringList({"Tax", "Quote\"s"}));
    EXPECT_EQ(rows(item), QStringList({"tax", "Quote\"s"}));
    EXPECT_EQ(txtKeywords.text(), "tax,Quote\"s");
}

TEST_F(KeywordCtrls, OnAReadOnlyDatabaseTheListsChangeOnlyForWhatTheTableTook) {
    keep({"kept"});
    makeReadOnly();
    fill(global, {"kept"});
    fill(item, {"kept", "new"});
    txtKeywords.setText("kept,new");

    // "<==>" from the item list: told once, and the global list does not pretend.
    select(item, {"kept", "new"}, "new");
    prompt.answer(MsgResult::OK);
    ctrls.AddKeywordsToAListCtrl(&global, &item, &txtKeywords);
    EXPECT_EQ(rows(global), QStringList{"kept"});
    expectMessages({kReadOnly});

    // "Add to both lists": neither list takes what the table refused.
    prompt.clear();
    txtNewKeywords.setText("one,two,three");
    prompt.answer(MsgResult::OK);
    ctrls.AddNewKeywordsToBothListCtrls(&global, &item, &txtKeywords, &txtNewKeywords);
    EXPECT_EQ(rows(global), QStringList{"kept"});
    EXPECT_EQ(rows(item), QStringList({"kept", "new"}));
    EXPECT_EQ(txtKeywords.text(), "kept,new");
    expectMessages({kReadOnly});

    // "Remove" from the global list: the row stays while the table keeps the keyword.
    prompt.clear();
    select(global, {"kept"}, "kept");
    prompt.answer(MsgResult::OK);
    ctrls.RemoveKeywordsFromListCtrl(&global, &item, &txtKeywords);
    EXPECT_EQ(rows(global), QStringList{"kept"});
    expectMessages({kReadOnly});
    EXPECT_EQ(stored(), QStringList{"kept"});
}

TEST_F(KeywordCtrls, RemovingGlobalKeywordsDropsThemFromTheTableAndTheList) {
    keep({"a", "b\" or \"1\"=\"1", "c"});
    fill(global, {"a", "b\" or \"1\"=\"1", "c"});
    fill(item, {"a"});
    txtKeywords.setText("a");
    select(global, {"b\" or \"1\"=\"1", "c"}, "c");
    ctrls.RemoveKeywordsFromListCtrl(&global, &item, &txtKeywords);
    EXPECT_EQ(rows(global), QStringList{"a"});
    EXPECT_EQ(stored(), QStringList{"a"});
    EXPECT_EQ(rows(item), QStringList{"a"});
    EXPECT_EQ(txtKeywords.text(), "a");
}

TEST_F(KeywordCtrls, AGlobalKeywordTheTableFailedToDropStaysInTheList) {
    // A table of that name that the delete cannot run on: it lacks the keyword column.
    dao::TableDef odd;
    odd.name = QStringLiteral("GKeywords");
    odd.fields << dao::FieldDef{QStringLiteral("Other"), dao::DataType::Text};
    rawOpen(file)->AppendTable(odd);
    fill(global, {"tax", "bank"});
    select(global, {"tax"}, "tax");
    ctrls.RemoveKeywordsFromListCtrl(&global, &item, &txtKeywords);
    EXPECT_EQ(rows(global), QStringList({"tax", "bank"}));
    expectMessages({});
}

TEST_F(KeywordCtrls, RemovingItemKeywordsUpdatesTheBoxAlsoWhenTheLastOneGoes) {
    keep({"a"});
    fill(item, {"a", "b", "c"});
    txtKeywords.setText("a,b,c");
    select(item, {"a", "c"}, "a");
    ctrls.RemoveKeywordsFromListCtrl(&global, &item, &txtKeywords);
    EXPECT_EQ(rows(item), QStringList{"b"});
    EXPECT_EQ(txtKeywords.text(), "b");

    select(item, {"b"}, "b");
    ctrls.RemoveKeywordsFromListCtrl(&global, &item, &txtKeywords);
    EXPECT_EQ(rows(item), QStringList());
    EXPECT_EQ(txtKeywords.text(), "");
    EXPECT_EQ(stored(), QStringList{"a"});
}

TEST_F(KeywordCtrls, NothingSelectedNothingHappens) {
    fill(global, {"a"});
    fill(item, {"b"});
    txtKeywords.setText("b");
    ctrls.AddKeywordsToAListCtrl(&global, &item, &txtKeywords);
    ctrls.RemoveKeywordsFromListCtrl(&global, &item, &txtKeywords);
    ctrls.AddGlobalKeywordsToATextBoxCtrl(&global, &txtKeywords, "AND");
    EXPECT_EQ(rows(global), QStringList{"a"});
    EXPECT_EQ(rows(item), QStringList{"b"});
    EXPECT_EQ(txtKeywords.text(), "b");
    EXPECT_EQ(stored(), QStringList{"<no table>"});
    expectMessages({});
}

struct PickerCase {
    const char* name;  // the case's part of the test's name
    const char* box;
    QStringList keywords;  // selected, in list order
    const char* op;
    const char* result;
    QStringList messages;
};

class Picker : public KeywordCtrls, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(Picker, JoinsSelectedKeywordsIntoTheSearchText) {
    const PickerCase& c = GetParam();
    fill(global, c.keywords);
    select(global, c.keywords, c.keywords.first());
    txtKeywords.setText(QString::fromUtf8(c.box));
    for (int i = 0; i < c.messages.size(); ++i) prompt.answer(MsgResult::OK);
    ctrls.AddGlobalKeywordsToATextBoxCtrl(&global, &txtKeywords, QString::fromUtf8(c.op));
    EXPECT_EQ(txtKeywords.text(), QString::fromUtf8(c.result));
    expectMessages(c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Picker,
    ::testing::Values(
        PickerCase{"IntoAnEmptyBox", "", {"tax", "insurance"}, "AND", "tax AND insurance", {}},
        PickerCase{"AfterTypedText", "a", {"k1", "k2", "k3"}, "OR", "a OR k1 OR k2 OR k3", {}},
        PickerCase{"AlreadyInTheText", "Taxes", {"tax"}, "AND", "Taxes", {"\"tax\" already in search list."}},
        PickerCase{"SomeAlreadyInAnyCase",
                   "car",
                   {"CAR", "bank", "ban"},
                   "OR",
                   "car OR bank",
                   {"\"CAR\" already in search list.", "\"ban\" already in search list."}}),
    [](const ::testing::TestParamInfo<PickerCase>& info) { return std::string(info.param.name); });

}  // namespace
