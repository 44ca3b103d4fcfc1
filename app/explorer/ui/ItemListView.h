// The view of the explorer's item list: a tree view without branches that draws a long
// selection without laying out every row first.
#pragma once

#include <QTreeView>

namespace klv {

class ItemListView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;
    // Selections that change more rows than this draw the viewport again whole.
    static constexpr int kRegionRows = 1024;

protected:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
};

}  // namespace klv
