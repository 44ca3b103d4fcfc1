// The main window's item commands that act on the selected rows of an item list: open,
// compress and decompress (with encryption), and adding items to the quick links.
#pragma once

// Each command reads the rows of one list, chosen by the windows that are open (their bits of
// OpenWindowFlags) in the command's own order; with none of them open it does nothing. A
// selected row whose item is gone meanwhile is named ("Item: '<text>' does not exist.") and
// passed over; an item selected twice is acted on once. Errors go to the caller.

#include <QList>
#include <functional>
#include <initializer_list>

#include "app/storage/layers/TransformStoredFile.h"

namespace klv {

// The selected rows of the list that has the bit listBit of OpenWindowFlags (1 the explorer,
// 2 the quick search, 4 the advanced search, 8 the scan window): what the open windows show.
using ItemListReader = std::function<QList<ListRow>(int listBit)>;

// The first bit of order that is set in flags; 0 when none is.
int ChooseItemList(int flags, std::initializer_list<int> order);

// Opens the selected rows (quick search, advanced search, scan window, explorer).
void OpenDoc_click(const ItemListReader& lists);
// Adds (compress) or removes (decompress) the layers of kind on the selected documents (quick
// search, advanced search, explorer; never the scan window). The items are announced, since
// each stored file reached was stamped.
void CompressDoc_click(const ItemListReader& lists, LayerKind kind);
void DecompressDoc_click(const ItemListReader& lists, LayerKind kind);
// Marks the selected items other than folders as quick links (advanced search, quick search,
// explorer), all or none: the master of a reference row (the pop-up menu's command), or each
// row's own record (the Edit menu's). Nothing without a database.
void AddToFavourites_click(const ItemListReader& lists);
void Add_Fav_Click(const ItemListReader& lists);

}  // namespace klv
