// The keyword page of the item dialogs (the Register dialog's "Keywords" tab, the Properties
// dialog's "Keyword" tab): the item's keywords beside the global keyword list, one widget for both.
#pragma once

// The page edits a keywords box that its dialog owns: the Register dialog's hidden keyword
// store, the Properties dialog's "Keywords" box. Its buttons work through ClsKeywordCtrls on
// the current database; removing the item's last keyword empties the box, and an empty piece of
// typed text never reaches the global list. The dialog fills the lists when it says so.

#include "app/common/ui/PagedDialog.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace klv {

class KeywordPage : public DialogPage {
    Q_OBJECT
public:
    // keywordsBox: the box the page writes the item's keywords into (not owned; must outlive
    // the page). frameTip: the tool tip of the page's frame, empty for none.
    KeywordPage(QLineEdit* keywordsBox, const QString& frameTip, QWidget* parent = nullptr);

    QLineEdit* keywordsBox() const { return box_; }

    // Fills the global list with every keyword of the current database, in ascending order.
    void LoadGlobalKeywords();
    // Empties the item list and fills it from a keywords text.
    void LoadItemKeywords(const QString& keywords);
    // Writes the item list into the keywords box (an empty list leaves the box as it is).
    void WriteBack();
    // Locks or frees the buttons and the typed-keywords box.
    void setReadOnly(bool readOnly) override;
    // "<==>", "Remove", "Add to Item list" or "Add to both lists" was pressed since the item list was
    // last filled (each press also signals changed()).
    bool isModified() const override { return modified_; }

private:
    void globalClicked();
    void itemClicked();

    void pressed();

    QLineEdit* box_;
    bool modified_ = false;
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
