// The keyword editing the keyword tabs of the item dialogs and the search-keyword picker
// share: ClsKeyword's members that work on the dialogs' own list and text controls.
#pragma once

// A keyword list control is a QListWidget whose rows carry a text and a key (KeywordKeyRole),
// both the keyword; the host chooses its selection mode. A list "has a selection" when it
// holds a row, has a current row and that row is selected; the keywords taken from it are
// the texts of its selected rows, in list order. Keys match without regard to letter case,
// as the table compares keywords, so the global list never shows one keyword twice.
// Members that change the global list do so only for keywords the table accepted, on the
// current database. Every control argument must be given (never null).

#include <qnamespace.h>
#include <QStringList>

#include "app/database/keywords/ClsKeyword.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace klv {

// The role of a keyword row's key.
inline constexpr int KeywordKeyRole = Qt::UserRole;

class ClsKeywordCtrls : public ClsKeyword {
public:
    // "<==>": the selected global keywords join the item list and the keywords box; else
    // the selected item keywords join the table and then the global list (those the table
    // took). The global list wins when both lists have a selection.
    void AddKeywordsToAListCtrl(QListWidget* lstGlobalKeywords, QListWidget* lstItemKeywords,
                                QLineEdit* txtKeywords);

    // "Add to Item list": the typed keywords join the item list and the keywords box. The
    // typed text stays.
    void AddNewKeywordsToItemListCtrl(QListWidget* lstItemKeywords, QLineEdit* txtKeywords,
                                      QLineEdit* txtNewKeywords);

    // "Add to both lists": the typed keywords join the table, and those it took join both
    // lists and the keywords box. The typed text stays.
    void AddNewKeywordsToBothListCtrls(QListWidget* lstGlobalKeywords, QListWidget* lstItemKeywords,
                                       QLineEdit* txtKeywords, QLineEdit* txtNewKeywords);

    // "Remove": the selected global keywords leave the table and then the list (those the
    // table dropped); else the selected item keywords leave the item list and the keywords box.
    void RemoveKeywordsFromListCtrl(QListWidget* lstGlobalKeywords, QListWidget* lstItemKeywords,
                                    QLineEdit* txtKeywords);

    // Appends a row for each non-empty keyword whose key the list does not hold yet.
    void InitKeywordList(QListWidget* lstControl, const QStringList& Keywords);

    // Writes the item list's texts joined by "," into the box when that differs from its
    // text; an empty list leaves the box as it is.
    void UpdateMainKeywordCtrl(QListWidget* lstItemKeywords, QLineEdit* txtKeywords);

    // "<= AND" / "<= OR": appends each selected global keyword to the search text, joined by
    // " AND " or " OR " (logOP); a keyword the text already holds (any case) is told in a box
    // instead.
    void AddGlobalKeywordsToATextBoxCtrl(QListWidget* lstGlobalKeywords, QLineEdit* txtKeywords,
                                         const QString& logOP);
    // The same for a box of several lines.
    void AddGlobalKeywordsToATextBoxCtrl(QListWidget* lstGlobalKeywords, QPlainTextEdit* txtKeywords,
                                         const QString& logOP);
};

}  // namespace klv
