// The Properties dialog's commands on the association and reference pages, and "Delete Item":
// each takes the selected row, asks the logic, and shows what came of it.
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include "app/common/HandlerGuard.h"
#include "app/explorer/itemops/ui/Delete.h"
#include "app/explorer/itemops/ui/ItemOpsCommands.h"
#include "app/properties/DeleteItem.h"
#include "app/properties/ItemLinks.h"
#include "app/properties/ui/AnnotationPage.h"
#include "app/properties/ui/Properties.h"
#include "app/storage/opening/OpenObject.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// Columns of the lists: an association row's description and ObjectID, a reference row's
// ObjectID, and the Select Item list's "ID".
constexpr int kAssocDescription = 2;
constexpr int kAssocId = 3;
constexpr int kRefId = 1;
constexpr int kSelectId = 1;

// The list's selected row; a command without one does nothing.
QTreeWidgetItem* selectedRow(const QTreeWidget* list) {
    QTreeWidgetItem* row = list->currentItem();
    return row && row->isSelected() ? row : nullptr;
}

}  // namespace

void Properties::wireLinks() {
    const auto guard = [this](const char* source, auto handler) {
        return [this, source, handler] { RunGuarded(QLatin1String(source), [&] { handler(); }); };
    };
    for (const bool primary : {true, false}) {
        QTreeWidget* list = primary ? AssocWithList : AssocToList;
        connect(list, &QTreeWidget::itemSelectionChanged, this,
                guard("AssocList_Click", [this, primary] { AssocList_Click(primary); }));
        connect(primary ? AssocAddWith : AssocAddTo, &QPushButton::clicked, this,
                guard("AssocAdd_Click", [this, primary] { AssocAdd_Click(primary); }));
        connect(openButtonOf(primary), &QPushButton::clicked, this,
                guard("AssocOpen_Click", [this, primary] { AssocOpen_Click(primary); }));
        connect(primary ? AssocRemoveWith : AssocRemoveTo, &QPushButton::clicked, this,
                guard("AssocRemove_Click", [this, primary] { AssocRemove_Click(primary); }));
    }
    connect(RefDelete, &QPushButton::clicked, this, guard("RefDelete_Click", [this] { RefDelete_Click(); }));
    connect(cmdDelete, &QPushButton::clicked, this, guard("cmdDelete_Click", [this] { cmdDelete_Click(); }));
    // These write at once, Apply or not: a read-only database would refuse them.
    for (QPushButton* b : {AssocRemoveWith, AssocRemoveTo, RefDelete, cmdDelete}) b->setEnabled(!readOnly_);
}

namespace {
// A name longer than this is cut, so the description keeps its place.
constexpr int kMaxNameWidth = 360;
}  // namespace

QPushButton* Properties::openButtonOf(bool primary) const { return primary ? AssocOpenWith : AssocOpenTo; }

void Properties::showAssociations(QTreeWidget* list, const QList<AssociationRow>& rows) {
    list->clear();
    for (const AssociationRow& r : rows) {
        auto* item = new QTreeWidgetItem(list, {r.name, r.association, r.description, QString::number(r.id)});
        item->setIcon(0, ImageList1.icon(r.iconKey));
    }
    // Names readable whole where the list has room for them; the description takes the rest.
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
    list->setColumnWidth(0, qMin(list->columnWidth(0), kMaxNameWidth));
    // Only a click on a row says what its item can do.
    openButtonOf(list == AssocWithList)->setEnabled(false);
}

void Properties::AssocList_Click(bool primary) {
    const QTreeWidgetItem* row = selectedRow(primary ? AssocWithList : AssocToList);
    if (!row) return;
    const std::optional<OpenButtonState> state = AssociationOpenButton(row->text(kAssocId).toInt(), primary);
    if (!state) return;
    QPushButton* open = openButtonOf(primary);
    open->setEnabled(state->enabled);
    if (!state->caption.isEmpty()) open->setText(state->caption);
}

void Properties::AssocAdd_Click(bool primary) {
    if (const QTreeWidgetItem* row = selectedRow(primary ? AssocWithList : AssocToList))
        AddItemToSelectList(row->text(kAssocId).toInt());
}

void Properties::AssocOpen_Click(bool primary) {
    QTreeWidget* list = primary ? AssocWithList : AssocToList;
    const QTreeWidgetItem* row = selectedRow(list);
    if (!row) return;
    const qint32 id = row->text(kAssocId).toInt();
    // Another catalogue ends this dialog: the user decides about the pending edits first.
    if (OpensACatalogue(id) && !settlePending(true, selectedListIds())) return;
    if (OpenObject(id, true) == kOpenBecameCurrentDatabase) {
        // The items shown belong to the database that was current: nothing more is read or
        // written through this dialog.
        closeSettled_ = true;
        loaded_ = false;
        done(QDialog::Rejected);
        return;
    }
    RefreshAssocDescription(list);
}

void Properties::RefreshAssocDescription(QTreeWidget* list) {
    QTreeWidgetItem* row = selectedRow(list);
    if (!row) return;
    if (const std::optional<QString> preview = NoteDescriptionPreview(row->text(kAssocId).toInt()))
        row->setText(kAssocDescription, *preview);
}

void Properties::AssocRemove_Click(bool primary) {
    QTreeWidget* list = primary ? AssocWithList : AssocToList;
    const QTreeWidgetItem* row = selectedRow(list);
    if (!row || readOnly_) return;
    const AssociationRemoval removal =
        RemoveAssociation(CurrentObjectID, row->text(kAssocId).toInt(), primary, &ImageList1);
    if (removal.outcome == LinkOutcome::NoDatabase) {
        loaded_ = false;
        done(QDialog::Rejected);
        return;
    }
    // The tab stays, also with no row left.
    showAssociations(list, removal.rows);
}

void Properties::RefDelete_Click() {
    QTreeWidgetItem* row = selectedRow(RefList);
    if (!row || readOnly_) return;
    const QString location = row->text(0);
    if (MsgBox(QStringLiteral("Do you wish to delete the reference ") + location + QStringLiteral("?"),
               MsgButtons::OKCancel, MsgIcon::Question, QString(), this) != MsgResult::OK)
        return;
    switch (DeleteReference(row->text(kRefId).toInt())) {
        case LinkOutcome::NoDatabase:
            loaded_ = false;
            done(QDialog::Rejected);
            return;
        case LinkOutcome::Refused:
            return;
        case LinkOutcome::Done:
        case LinkOutcome::Gone:
            break;
    }
    // The screen follows only once the row is gone from the database.
    const int at = Location->findText(FilingContainer(location), Qt::MatchExactly);
    if (at >= 0) Location->removeItem(at);
    delete row;
}

void Properties::cmdDelete_Click() {
    QTreeWidgetItem* row = List1->currentItem();
    if (!row || readOnly_) return;
    const qint32 id = row->text(kSelectId).toInt();
    DeleteEntry entry = ReadDeleteEntry(id);
    if (entry.state == DeleteEntryState::NoDatabase) return;
    if (entry.state == DeleteEntryState::Present) {
        // A list of its own: the explorer's item clipboard stays as it was.
        if (const std::optional<ItemOpResult> result = Delete::Run(this, {entry.item}))
            ShowItemOpReport(*result, this);
        // The user may have said No, or the deletion kept the item: only a row that is gone
        // leaves the list.
        if (ReadDeleteEntry(id).state != DeleteEntryState::Gone) return;
    }
    const int removed = List1->indexOfTopLevelItem(row);
    delete List1->takeTopLevelItem(removed);
    // What was pending belonged to the item that went.
    pending_.Clear();
    annotationPage_->dropPending();
    const int next = NextRowAfterRemoval(removed, List1->topLevelItemCount());
    if (next < 0) {
        MsgBox(QStringLiteral("All items deleted, exit properties dialog box"), MsgButtons::OK, MsgIcon::None,
               QString(), this);
        close();
        return;
    }
    selectOnly(List1->topLevelItem(next));
    showOneItem();
    refreshButtons();
}

}  // namespace klv
