#include "app/database/keywords/ui/ClsKeywordCtrls.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSet>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/keywords/SplitKeywords.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

QString keyOf(const QListWidgetItem* row) { return row->data(KeywordKeyRole).toString(); }

// Keys compare as the table compares keywords: without regard to case.
QString folded(const QString& key) { return key.toCaseFolded(); }

bool hasSelection(const QListWidget* list) {
    const QListWidgetItem* current = list->currentItem();
    return list->count() > 0 && current && current->isSelected();
}

QStringList selectedKeywords(const QListWidget* list) {
    QStringList keywords;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected()) keywords << list->item(i)->text();
    }
    return keywords;
}

// Removes the selected rows whose text is one of keywords; returns how many went.
int removeSelectedRows(QListWidget* list, const QStringList& keywords) {
    QSet<QString> gone;
    for (const QString& k : keywords) gone.insert(k);
    int removed = 0;
    for (int i = 0; i < list->count();) {
        QListWidgetItem* row = list->item(i);
        if (row->isSelected() && gone.contains(row->text())) {
            delete list->takeItem(i);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

QString joinedItemKeywords(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts.join(QLatin1Char(','));
}

QString currentPath() { return dbstate().CurrentDbPath; }

}  // namespace

void ClsKeywordCtrls::AddKeywordsToAListCtrl(QListWidget* lstGlobalKeywords, QListWidget* lstItemKeywords,
                                             QLineEdit* txtKeywords) {
    if (hasSelection(lstGlobalKeywords)) {
        InitKeywordList(lstItemKeywords, selectedKeywords(lstGlobalKeywords));
        UpdateMainKeywordCtrl(lstItemKeywords, txtKeywords);
    } else if (hasSelection(lstItemKeywords)) {
        // The global list shows what the table holds: the table first.
        const KeywordTableChange change = KeepGKeywords(currentPath(), selectedKeywords(lstItemKeywords));
        InitKeywordList(lstGlobalKeywords, change.accepted);
    }
}

void ClsKeywordCtrls::AddNewKeywordsToItemListCtrl(QListWidget* lstItemKeywords, QLineEdit* txtKeywords,
                                                   QLineEdit* txtNewKeywords) {
    if (txtNewKeywords->text().isEmpty()) return;
    InitKeywordList(lstItemKeywords, SplitKeywords(txtNewKeywords->text()));
    UpdateMainKeywordCtrl(lstItemKeywords, txtKeywords);
}

void ClsKeywordCtrls::AddNewKeywordsToBothListCtrls(QListWidget* lstGlobalKeywords,
                                                    QListWidget* lstItemKeywords, QLineEdit* txtKeywords,
                                                    QLineEdit* txtNewKeywords) {
    if (txtNewKeywords->text().isEmpty()) return;
    // A keyword the table refused joins neither list, so "both" never holds for one only.
    const KeywordTableChange change =
        KeepGKeywords(currentPath(), NonEmptyKeywords(SplitKeywords(txtNewKeywords->text())));
    InitKeywordList(lstItemKeywords, change.accepted);
    InitKeywordList(lstGlobalKeywords, change.accepted);
    UpdateMainKeywordCtrl(lstItemKeywords, txtKeywords);
}

void ClsKeywordCtrls::RemoveKeywordsFromListCtrl(QListWidget* lstGlobalKeywords, QListWidget* lstItemKeywords,
                                                 QLineEdit* txtKeywords) {
    if (hasSelection(lstGlobalKeywords)) {
        const KeywordTableChange change = DropGKeywords(currentPath(), selectedKeywords(lstGlobalKeywords));
        removeSelectedRows(lstGlobalKeywords, change.accepted);
    } else if (hasSelection(lstItemKeywords)) {
        removeSelectedRows(lstItemKeywords, selectedKeywords(lstItemKeywords));
        // The box follows the list also when its last keyword went; otherwise the item would
        // keep keywords the user removed.
        if (lstItemKeywords->count() == 0) {
            txtKeywords->clear();
        } else {
            UpdateMainKeywordCtrl(lstItemKeywords, txtKeywords);
        }
    }
}

void ClsKeywordCtrls::InitKeywordList(QListWidget* lstControl, const QStringList& Keywords) {
    QSet<QString> keys;
    for (int i = 0; i < lstControl->count(); ++i) keys.insert(folded(keyOf(lstControl->item(i))));
    for (const QString& keyword : Keywords) {
        if (keyword.isEmpty() || keys.contains(folded(keyword))) continue;
        auto* row = new QListWidgetItem(keyword);
        row->setData(KeywordKeyRole, keyword);
        lstControl->addItem(row);
        keys.insert(folded(keyword));
    }
}

void ClsKeywordCtrls::UpdateMainKeywordCtrl(QListWidget* lstItemKeywords, QLineEdit* txtKeywords) {
    const QString joined = joinedItemKeywords(lstItemKeywords);
    if (!joined.isEmpty() && joined != txtKeywords->text()) txtKeywords->setText(joined);
}

namespace {

// text with each selected global keyword appended, joined by logOP; one it holds already is told.
QString withGlobalKeywords(QListWidget* lstGlobalKeywords, QString text, const QString& logOP) {
    if (!hasSelection(lstGlobalKeywords)) return text;
    const QString separator = QLatin1Char(' ') + logOP + QLatin1Char(' ');
    for (const QString& keyword : selectedKeywords(lstGlobalKeywords)) {
        if (!text.isEmpty() && text.contains(keyword, Qt::CaseInsensitive)) {
            Quietly([&] {
                MsgBox(QLatin1Char('"') + keyword + QLatin1Char('"') +
                           QStringLiteral(" already in search list."),
                       MsgButtons::OK);
            });
            continue;
        }
        if (!text.isEmpty()) text += separator;
        text += keyword;
    }
    return text;
}

}  // namespace

void ClsKeywordCtrls::AddGlobalKeywordsToATextBoxCtrl(QListWidget* lstGlobalKeywords, QLineEdit* txtKeywords,
                                                      const QString& logOP) {
    const QString text = withGlobalKeywords(lstGlobalKeywords, txtKeywords->text(), logOP);
    if (text != txtKeywords->text()) txtKeywords->setText(text);
}

void ClsKeywordCtrls::AddGlobalKeywordsToATextBoxCtrl(QListWidget* lstGlobalKeywords,
                                                      QPlainTextEdit* txtKeywords, const QString& logOP) {
    const QString text = withGlobalKeywords(lstGlobalKeywords, txtKeywords->toPlainText(), logOP);
    if (text != txtKeywords->toPlainText()) txtKeywords->setPlainText(text);
}

}  // namespace klv
