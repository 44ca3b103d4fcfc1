#include "app/database/keywords/ui/KeywordPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/keywords/SplitKeywords.h"
#include "app/database/keywords/ui/ClsKeywordCtrls.h"

namespace klv {

namespace {

// The other list's current entry is deselected; the move button shows the way it will take.
void deselectCurrent(QListWidget* list) {
    if (list->count() > 0 && list->currentItem()) list->currentItem()->setSelected(false);
}

}  // namespace

KeywordPage::KeywordPage(QLineEdit* keywordsBox, const QString& frameTip, QWidget* parent)
    : DialogPage(parent), box_(keywordsBox) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    gKeywords = Named(new QGroupBox(QStringLiteral("Keywords"), this), "gKeywords", frameTip);
    outer->addWidget(gKeywords);
    auto* grid = new QGridLayout(gKeywords);

    lstItemKeywords = Named(new QListWidget(gKeywords), "lstItemKeywords",
                            QStringLiteral("Keywords assigned to the current selected item."));
    lstGlobalKeywords = Named(new QListWidget(gKeywords), "lstGlobalKeywords",
                              QStringLiteral("Select keywords from list to assign to an item."));
    for (QListWidget* list : {lstItemKeywords, lstGlobalKeywords})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cmdAdd = Named(new QPushButton(QStringLiteral("<==>"), gKeywords), "cmdAdd",
                   QStringLiteral("Press to add selected keywords to the other list."));
    cmdRemove = Named(new QPushButton(QStringLiteral("Remove"), gKeywords), "cmdRemove",
                      QStringLiteral("Remove selected keywords from the list."));
    txtNewKeywords = Named(new QLineEdit(gKeywords), "txtNewKeywords", QStringLiteral("Enter new keywords."));
    cmdAddItem = Named(new QPushButton(QStringLiteral("Add to Item list"), gKeywords), "cmdAddItem",
                       QStringLiteral("Add new keywords to the item list."));
    cmdAddBoth = Named(new QPushButton(QStringLiteral("Add to both lists"), gKeywords), "cmdAddBoth",
                       QStringLiteral("Add new keywords to the item and global list."));

    grid->addWidget(new QLabel(QStringLiteral("Item Keyword List"), gKeywords), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Global Keyword List"), gKeywords), 0, 2);
    grid->addWidget(lstItemKeywords, 1, 0, 3, 1);
    grid->addWidget(cmdAdd, 1, 1);
    grid->addWidget(cmdRemove, 2, 1);
    grid->addWidget(lstGlobalKeywords, 1, 2, 3, 1);
    grid->setRowStretch(3, 1);
    auto* typed = new QHBoxLayout;
    typed->addWidget(txtNewKeywords, 1);
    typed->addWidget(cmdAddItem);
    typed->addWidget(cmdAddBoth);
    grid->addLayout(typed, 4, 0, 1, 3);

    connect(lstGlobalKeywords, &QListWidget::itemClicked, this, [this] { globalClicked(); });
    connect(lstItemKeywords, &QListWidget::itemClicked, this, [this] { itemClicked(); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("cmdAdd"), [&] {
            ClsKeywordCtrls().AddKeywordsToAListCtrl(lstGlobalKeywords, lstItemKeywords, box_);
        });
        pressed();
    });
    connect(cmdRemove, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("cmdRemove"), [&] {
            const bool fromItem =
                !(lstGlobalKeywords->currentItem() && lstGlobalKeywords->currentItem()->isSelected());
            ClsKeywordCtrls().RemoveKeywordsFromListCtrl(lstGlobalKeywords, lstItemKeywords, box_);
            // The item's last keyword gone: the item has none.
            if (fromItem && lstItemKeywords->count() == 0) box_->clear();
        });
        pressed();
    });
    connect(cmdAddItem, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("cmdAddItem"), [&] {
            ClsKeywordCtrls().AddNewKeywordsToItemListCtrl(lstItemKeywords, box_, txtNewKeywords);
        });
        pressed();
    });
    // Enter in the typed-keywords box adds them to the item, as "Add to Item list" does, rather
    // than pressing the dialog's default button.
    OnKey(txtNewKeywords, {Qt::Key_Return, Qt::Key_Enter}, [this] { cmdAddItem->click(); });
    connect(cmdAddBoth, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("cmdAddBoth"), [&] {
            ClsKeywordCtrls().AddNewKeywordsToBothListCtrls(lstGlobalKeywords, lstItemKeywords, box_,
                                                            txtNewKeywords);
        });
        pressed();
    });
}

void KeywordPage::LoadGlobalKeywords() {
    lstGlobalKeywords->clear();
    ClsKeywordCtrls ctrls;
    ctrls.InitKeywordList(lstGlobalKeywords, ctrls.GetGKeywordList(dbstate().CurrentDbPath, QString()));
}

void KeywordPage::LoadItemKeywords(const QString& keywords) {
    modified_ = false;
    lstItemKeywords->clear();
    ClsKeywordCtrls().InitKeywordList(lstItemKeywords, SplitKeywords(keywords));
}

void KeywordPage::WriteBack() { ClsKeywordCtrls().UpdateMainKeywordCtrl(lstItemKeywords, box_); }

void KeywordPage::setReadOnly(bool readOnly) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{cmdAdd, cmdRemove, txtNewKeywords, cmdAddItem, cmdAddBoth})
        w->setEnabled(!readOnly);
}

void KeywordPage::pressed() {
    modified_ = true;
    emit changed();
}

void KeywordPage::globalClicked() {
    deselectCurrent(lstItemKeywords);
    cmdAdd->setText(QStringLiteral("<=="));
}

void KeywordPage::itemClicked() {
    deselectCurrent(lstGlobalKeywords);
    cmdAdd->setText(QStringLiteral("==>"));
}

}  // namespace klv
