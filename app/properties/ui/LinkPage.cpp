/*
 * Shows a link's address in one box and tracks edits to it: showItem fills the box under quiet_,
 * later changes set modified_ and emit changed, and collect hands the text over.
 */
#include "app/properties/ui/LinkPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/common/ui/DialogKit.h"
#include "app/properties/ApplyChanges.h"
#include "app/properties/PropertiesItem.h"

namespace klv {

LinkPage::LinkPage(QWidget* parent) : DialogPage(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ILinkDetail = Named(new QGroupBox(QStringLiteral("Internet Resource"), this), "ILinkDetail");
    outer->addWidget(ILinkDetail);
    auto* grid = new QGridLayout(ILinkDetail);
    ILinkURL = Named(new QLineEdit(ILinkDetail), "ILinkURL");
    grid->addWidget(new QLabel(QStringLiteral("URL:"), ILinkDetail), 0, 0);
    grid->addWidget(ILinkURL, 0, 1);
    grid->setRowStretch(1, 1);
    connect(ILinkURL, &QLineEdit::textChanged, this, [this] {
        if (quiet_) return;
        modified_ = true;
        emit changed();
    });
}

void LinkPage::showItem(const PropertiesItem& item) {
    quiet_ = true;
    // An item without an address leaves the earlier text standing.
    if (item.linkUrl) ILinkURL->setText(*item.linkUrl);
    quiet_ = false;
    modified_ = false;
}

// The text is handed over whether or not it was modified.
void LinkPage::collect(ItemEdits& edits) const { edits.url = ILinkURL->text(); }

void LinkPage::applyStates(bool oneItem, bool editable) {
    oneItem_ = oneItem;
    ILinkURL->setReadOnly(!editable);
    ILinkURL->setEnabled(oneItem);
}

// Reuses the last oneItem_, so a change of write access alone does not unlock the box while
// several items are selected.
void LinkPage::setReadOnly(bool readOnly) { applyStates(oneItem_, !readOnly); }

}  // namespace klv
