// The main window's Cut, Copy, Paste, Delete and Rename commands, the explorer's Delete key and
// items dropped onto a tree node: each collects its selection, runs the operation and shows
// what the operation reported. The main window and the explorer only call these.
#pragma once

#include "app/common/AppState.h"
#include "app/explorer/itemops/ItemOpResult.h"
#include "app/explorer/itemops/ItemSelection.h"

class QWidget;

namespace klv {

class Form1;
struct DraggedItems;

// Cut or Copy: the selection goes on the clipboard (no question about non-empty folders); with
// nothing collected the clipboard stays as it was. Rows whose objects are gone are named.
void CutOrCopyItems(const SelectionInput& input, ClipboardOperation op, QWidget* owner);

// Paste into the explorer's target (PasteTargetOf); a paste aimed at an item row opens the
// association dialog for it and keeps the clipboard.
void PasteItems(Form1* explorer, QWidget* owner);

// Delete: the selection (asking about non-empty folders with validateObjectEmpty), then the
// delete dialog. The clipboard is never touched.
void DeleteSelectedItems(const SelectionInput& input, bool validateObjectEmpty, QWidget* owner);

// Rename: the explorer list's current row goes into label editing.
void RenameListRow(Form1* explorer);

// Items dropped onto the node whose path target is: moved, or copied when copy.
void DropItems(const DraggedItems& items, const QString& target, bool copy, QWidget* owner);

// Tells what a command did not do, in one box; nothing when there is nothing to tell.
void ShowItemOpReport(const ItemOpResult& result, QWidget* owner);

}  // namespace klv
