// The item clipboard: what Cut and Copy put on it, where a Paste goes and what it does.
#pragma once

// The clipboard lives in AppState (SelectedItems, Clipboard, ClipboardFull). Only Cut and Copy
// fill it and only a Paste that reached the database empties it; the delete commands keep
// their own list, so a Delete never turns a later Paste into a move of other items.

#include <QString>

#include "app/common/AppState.h"
#include "app/explorer/itemops/ItemOpResult.h"

namespace klv {

class ExplorerState;

// Puts the items on the clipboard for op (Cut or Copy); nothing, and the clipboard as it was,
// for no items. True when it was filled.
bool FillClipboard(const QList<SelectedItem>& items, ClipboardOperation op);
// Empties the clipboard.
void ClearClipboard();
// The clipboard's items, when they came from the current catalogue; a clipboard filled in
// another catalogue is emptied and gives none, so its ObjectIDs never reach this one's rows.
QList<SelectedItem> ClipboardItems();
// Whether Paste has anything to paste here: the clipboard holds items of the current catalogue.
bool ClipboardHoldsCurrentItems();

// Where a Paste in the explorer goes: into the tree's current folder while the tree holds the
// selection; otherwise into the folder the list shows, or the folder row that is the list's
// current selected row. A current selected item row is no place: the paste associates the
// clipboard's items with that item instead.
struct PasteTarget {
    QString container;  // the container path to paste into
    qint32 itemId = 0;  // not 0: the item row the paste was aimed at
};
PasteTarget PasteTargetOf(ExplorerState& explorer);

// Moves (after Cut) or copies (after Copy) the clipboard's items into the container and empties
// the clipboard, also when every item was refused. Nothing, and the clipboard kept, without a
// current database; nothing, and the clipboard emptied, when it was filled in another one. Engine errors go
// to the caller; nothing is pasted then and the clipboard is kept.
ItemOpResult PasteClipboard(const QString& container);

}  // namespace klv
