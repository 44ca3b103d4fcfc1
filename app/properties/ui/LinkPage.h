// The Properties dialog's "Internet Links" page: the address of an internet link, shown as
// loaded and taken back as edited.
#pragma once

#include "app/common/ui/PagedDialog.h"

class QGroupBox;
class QLineEdit;

namespace klv {

struct ItemEdits;
struct PropertiesItem;

class LinkPage : public DialogPage {
    Q_OBJECT
public:
    explicit LinkPage(QWidget* parent = nullptr);

    // Shows the item's address (a link's; other items leave the box as it is). Quiet: nothing
    // counts as edited.
    void showItem(const PropertiesItem& item);
    void collect(ItemEdits& edits) const;
    // One item shown (several lock the box) on a database that may be written (else the box
    // stays readable).
    void applyStates(bool oneItem, bool editable);
    void setReadOnly(bool readOnly) override;
    bool isModified() const override { return modified_; }

private:
    bool quiet_ = false;
    bool modified_ = false;
    bool oneItem_ = true;
    QGroupBox* ILinkDetail = nullptr;
    QLineEdit* ILinkURL = nullptr;
};

}  // namespace klv
