#include "app/explorer/ui/ItemListView.h"

namespace klv {

namespace {

qsizetype rowsIn(const QItemSelection& selection) {
    qsizetype rows = 0;
    for (const QItemSelectionRange& range : selection) rows += range.height();
    return rows;
}

}  // namespace

void ItemListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // The tree view works out the region of a selection from the rows' places, and lays out the
    // whole list first when rows came since it last did: for a list of many thousand rows,
    // growing under a selection of every row, that is a long stop each time.
    if (rowsIn(selected) + rowsIn(deselected) > kRegionRows) {
        viewport()->update();
        return;
    }
    QTreeView::selectionChanged(selected, deselected);
}

}  // namespace klv
