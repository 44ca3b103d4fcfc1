/*
 * Connects the item commands of the windows to the operations behind them. A command takes its
 * items from the selection, the clipboard or a drag, runs the operation, and passes the
 * ItemOpResult to ShowItemOpReport, which stays silent when there are no lines to tell. Cut and
 * Copy only fill the item clipboard; PasteItems reads it later and decides by the explorer's state
 * where the items go.
 */
#include "app/explorer/itemops/ui/ItemOpsCommands.h"

#include <QWidget>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/associations/ui/Associate.h"
#include "app/explorer/ItemListActions.h"
#include "app/explorer/itemops/CopyItems.h"
#include "app/explorer/itemops/ItemClipboard.h"
#include "app/explorer/itemops/ItemOpsCommon.h"
#include "app/explorer/itemops/MoveItems.h"
#include "app/explorer/itemops/ui/Delete.h"
#include "app/explorer/ui/Form1.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// Up to this many lines are told in the box's text itself; more are listed.
constexpr qsizetype kReportLinesInText = 20;

void showMissing(const QStringList& missing, QWidget* owner) {
    if (!missing.isEmpty())
        MsgBox(MissingRowsText(missing), MsgButtons::OK, MsgIcon::Information, QString(), owner);
}

}  // namespace

// The icon depends on the wording of the refusals: one refused line that starts with "Can not "
// makes the whole box critical. Rewording those lines where they are produced would quietly turn
// it into an information box.
void ShowItemOpReport(const ItemOpResult& result, QWidget* owner) {
    const QStringList lines = result.lines();
    if (lines.isEmpty()) return;
    // A refusal of a folder or cabinet that cannot go there is the critical kind.
    const bool critical =
        std::any_of(result.refused.cbegin(), result.refused.cend(),
                    [](const QString& line) { return line.startsWith(QLatin1String("Can not ")); });
    const MsgIcon icon = critical ? MsgIcon::Critical : MsgIcon::Information;
    // Many lines go into a list that scrolls, never into a box taller than the screen.
    if (lines.size() > kReportLinesInText) {
        // With the limit at 20, a report of 20 lines is still plain text and one of 21 goes into
        // the list.
        MsgBoxWithList(QStringLiteral("Not everything was done as asked:"), lines, MsgButtons::OK, icon,
                       QString(), owner);
        return;
    }
    MsgBox(lines.join(QLatin1Char('\n')), MsgButtons::OK, icon, QString(), owner);
}

void CutOrCopyItems(const SelectionInput& input, ClipboardOperation op, QWidget* owner) {
    const CollectedItems collected = Array_Selecteditems_Edit(input, false);
    showMissing(collected.missing, owner);
    // Called for an empty collection too; that the clipboard then keeps its contents is up to
    // FillClipboard.
    FillClipboard(collected.items, op);
}

void PasteItems(Form1* explorer, QWidget* owner) {
    if (!explorer || ClipboardItems().isEmpty()) return;
    const PasteTarget target = PasteTargetOf(explorer->state());
    // A target id other than 0 means an item row, which cannot hold other items, so the pasted ids
    // are offered for association instead; 0 means a container path.
    if (target.itemId != 0) {
        QList<qint32> pasted;
        for (const SelectedItem& item : ClipboardItems()) pasted << item.ObjectID;
        ShowAssociateDialog(owner, target.itemId, pasted);
        return;
    }
    ItemOpResult result;
    {
        // The inner block ends the busy pointer before the report opens, so the user does not meet
        // a message box with an hourglass.
        BusyPointer busy;
        result = PasteClipboard(target.container);
    }
    ShowItemOpReport(result, owner);
}

void DeleteSelectedItems(const SelectionInput& input, bool validateObjectEmpty, QWidget* owner) {
    const CollectedItems collected = Array_Selecteditems_Edit(input, validateObjectEmpty);
    showMissing(collected.missing, owner);
    if (collected.items.isEmpty()) return;
    // An empty optional means that no deletion completed, so there is nothing to report.
    if (const std::optional<ItemOpResult> result = Delete::Run(owner, collected.items))
        ShowItemOpReport(*result, owner);
    // Done after any answer in the dialog, but not when the collection was empty, since no dialog
    // was shown then. The owner may be a child widget, hence window().
    if (owner) {
        owner->window()->raise();
        owner->window()->activateWindow();
    }
}

void RenameListRow(Form1* explorer) {
    if (explorer && (dbstate().OpenWindowFlags & openwindow::Explorer)) explorer->EditListLabel();
}

void DropItems(const DraggedItems& dragged, const QString& target, bool copy, QWidget* owner) {
    // Object ids mean something only in the database they were dragged from. In another one the
    // same number could be a different object, so such a drop is ignored.
    if (dragged.database != dbstate().CurrentDbPath) return;
    QList<SelectedItem> items;
    for (const qint32 id : dragged.ids) {
        SelectedItem item;
        item.ObjectID = id;
        // A drag carries ids but no names, so the id stands in as the name: object 42 becomes
        // "42".
        item.ObjectName = QString::number(id);
        items << item;
    }
    ItemOpResult result;
    {
        BusyPointer busy;
        result = copy ? PasteCopiedItems(items, target) : MoveItems(items, target);
    }
    ShowItemOpReport(result, owner);
}

}  // namespace klv
