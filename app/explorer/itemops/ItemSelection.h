// The selection collectors: the rows of the active list, or the explorer tree's node, turned
// into the objects a command works on, each row read once.
#pragma once

// The window that holds the rows builds a SelectionInput; the collectors read the database
// and return what they collected. A row whose object is gone is left out and named in
// `missing` ("Item: 'x' does not exist."), so a stale row never stops a command or makes it
// act on another object. Rows of another database (the advanced search shows several) are
// never collected. Each object is collected once.

#include <QList>
#include <QString>
#include <QStringList>

#include "app/common/AppState.h"

namespace klv {

class ExplorerState;

// The lists a selection can come from, in the order OpenWindowFlags chooses them.
enum class ActiveList { None, QuickSearch, AdvancedSearch, ScanWindow, Explorer };

// One selected row of a list.
struct SelectionRow {
    qint32 objectId = 0;  // its "ID" column
    QString iconKey;      // "folder" (or "ofolder") for a folder row
    QString text;         // the object's name as the row shows it
    QString database;     // the advanced search's "Database" column; empty elsewhere
};

struct SelectionInput {
    ActiveList list = ActiveList::None;
    QList<SelectionRow> rows;  // the selected rows, first to last
    // The tree, not the list, holds the selection (the explorer's SelectionFromTree).
    bool selectionFromTree = false;
    bool explorerLoaded = false;
    // The explorer tree's selected node; nodeKey is empty when there is none.
    QString nodeKey;
    QString nodeText;
    QString nodeImage;
    QString nodeParentKey;
};

// The explorer's own list and tree as the collectors read them.
SelectionInput ExplorerSelection(ExplorerState& explorer);

struct CollectedIds {
    QList<qint32> ids;
    QStringList missing;
};

// The ObjectIDs the dialogs work on: a selected item row gives its object; a folder row gives
// its own ID with includeFolders, else every non-folder object below it. With nothing collected
// from the explorer's list, the tree's node stands in for it. Without an active list, or when
// the database does not open, nothing is collected. Engine errors go to the caller.
CollectedIds CollectSelectedObjectIDs(const SelectionInput& input, bool includeFolders);

struct CollectedItems {
    QList<SelectedItem> items;
    QStringList missing;
};

// The items of the item clipboard and of the delete command: the list's selected rows, or the
// tree's node when the tree holds the selection (never both). With validateObjectEmpty a
// cabinet or folder that holds something is taken only when the user answers OK to "Folder: x
// is not empty.  Delete it anyways?" (the tree's node: "Folder is not empty.  Delete it
// anyways?", "Cabinet is not empty.  Delete it anyways?"); it is then marked confirmed. An
// item that lies below another collected folder is left out: it goes with that folder.
CollectedItems Array_Selecteditems_Edit(const SelectionInput& input, bool validateObjectEmpty);

// The lines naming the rows whose objects are gone, one message.
QString MissingRowsText(const QStringList& missing);

}  // namespace klv
