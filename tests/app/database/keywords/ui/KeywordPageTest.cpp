// The keyword page as a widget of its own, hosted over a keywords box, as the item dialogs use it.
#include "tests/app/database/keywords/KeywordFixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "app/database/keywords/ui/KeywordPage.h"

using namespace klv;

namespace {

class KeywordPageTest : public klvtest::KeywordFixture {
protected:
    QListWidget* list(const char* name) { return page.findChild<QListWidget*>(QLatin1String(name)); }
    QPushButton* button(const char* name) { return page.findChild<QPushButton*>(QLatin1String(name)); }
    static QStringList rows(QListWidget* l) {
        QStringList texts;
        for (int i = 0; i < l->count(); ++i) texts << l->item(i)->text();
        return texts;
    }

    QLineEdit box;
    KeywordPage page{&box, QString()};
    QSignalSpy changed{&page, &KeywordPage::changed};
};

}  // namespace

TEST_F(KeywordPageTest, TheItemsKeywordsCanBeAddedAndRemovedDownToNone) {
    keep({"bank", "tax"});
    page.LoadGlobalKeywords();
    EXPECT_EQ(rows(list("lstGlobalKeywords")), QStringList({"bank", "tax"}));
    page.LoadItemKeywords("car");

    auto* typed = page.findChild<QLineEdit*>("txtNewKeywords");
    ASSERT_TRUE(typed);
    typed->setText("boat,,van");
    button("cmdAddBoth")->click();
    EXPECT_EQ(rows(list("lstItemKeywords")), QStringList({"car", "boat", "van"}));
    EXPECT_EQ(stored(), QStringList({"bank", "tax", "boat", "van"})) << "the empty piece stops nothing";
    EXPECT_FALSE(box.text().isEmpty());

    QListWidget* item = list("lstItemKeywords");
    while (item->count() > 0) {
        item->setCurrentRow(0);
        item->item(0)->setSelected(true);
        button("cmdRemove")->click();
    }
    EXPECT_EQ(box.text(), "") << "removing the last keyword empties the box";
    EXPECT_EQ(changed.size(), 4);
    EXPECT_TRUE(page.isModified());
    page.LoadItemKeywords("car");
    EXPECT_FALSE(page.isModified()) << "a freshly loaded item is unchanged";
}
