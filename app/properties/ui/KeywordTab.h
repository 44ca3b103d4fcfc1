// The Properties dialog's "Keyword" page: the item's keywords beside the global keyword list,
// editing the dialog's "Keywords" box.
#pragma once

// The buttons work through ClsKeywordCtrls on the current database and change the box at once;
// removing the item's last keyword empties it, so keywords can be cleared here.

#include <QWidget>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace klv {

class KeywordTab : public QWidget {
    Q_OBJECT
public:
    // keywordsBox: the dialog's "Keywords" box (not owned; it must outlive the page).
    explicit KeywordTab(QLineEdit* keywordsBox, QWidget* parent = nullptr);

    // Fills the global list with every keyword of the current database, in ascending order.
    void LoadGlobalKeywords();
    // Empties the item list and fills it from a keywords text.
    void LoadItemKeywords(const QString& keywords);
    // Writes the item list into the keywords box (an empty list leaves it as it is).
    void WriteBack();
    // Locks or frees the buttons and the typed-keywords box.
    void SetEditable(bool editable);

private:
    void globalClicked();
    void itemClicked();

    QLineEdit* box_;
    QGroupBox* gKeywords = nullptr;
    QListWidget* lstItemKeywords = nullptr;
    QListWidget* lstGlobalKeywords = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QLineEdit* txtNewKeywords = nullptr;
    QPushButton* cmdAddItem = nullptr;
    QPushButton* cmdAddBoth = nullptr;
};

}  // namespace klv
