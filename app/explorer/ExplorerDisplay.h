// The explorer's logic: which node of the cabinet and folder tree is current, what the item
// list shows for it, and how the tree is filled, rebuilt and re-selected. The window shows
// the two models and hands its clicks to the routines here.
#pragma once

// The path label (the current container path) and the tree's selected node are state of this
// object; the window's tree view follows selectionChanged and reports the user's choice
// through selectNode. Every routine opens the current database through the one open routine
// and stops silently when that gives nothing.

#include <QObject>
#include <QString>

#include "app/explorer/CabinetTreeModel.h"
#include "app/explorer/ImageList.h"
#include "app/explorer/ItemListModel.h"
#include "app/explorer/ItemRows.h"

namespace klv {

// The item list's sort state. It outlives every refill; nothing saves it.
struct ListSortState {
    int SortKey = 0;      // the sort column, from 0
    int SortOrder = 0;    // 0 ascending, 1 descending
    bool Sorted = false;  // the list keeps itself ordered by the text of SortKey
};

class ExplorerDisplay : public QObject {
    Q_OBJECT
public:
    explicit ExplorerDisplay(QObject* parent = nullptr);
    ~ExplorerDisplay() override;

    ImageList& images() { return images_; }
    CabinetTreeModel& tree() { return tree_; }
    const CabinetTreeModel& tree() const { return tree_; }
    ItemListModel& list() { return list_; }
    const ItemListModel& list() const { return list_; }
    const ListSortState& sortState() const { return sort_; }

    // The path label: the container path whose contents the list shows.
    QString currentPath() const { return label2_; }
    // The tree's selected node; empty when none.
    QString selectedKey() const;
    // Selects a node (a key not in the tree selects none).
    void selectNode(const QString& key);
    // True while a routine here changes the tree: a view's own selection moves are not the user's.
    bool changing() const { return changes_ > 0; }
    // The Show Items choice the item list is filled with.
    void setItemFilter(const ShowItemsFilter& filter) { filter_ = filter; }
    const ShowItemsFilter& itemFilter() const { return filter_; }

    // The window's load: marks the explorer loaded and fills the tree from the current database.
    void Load();
    // The window's unload: empties the tree and the list and marks the explorer not loaded.
    void Unload();
    // Empties the window and fills tree, list and path label for the current database.
    void InitDisplay();
    // Removes every row of the list, then every node of the tree.
    void Clear();
    // Makes a node current: rereads its branch and, unless it is current already, fills the
    // list for the selected node. A node whose row is gone is told and its nearest existing
    // ancestor shown instead.
    void NodeClick(const QString& key);
    // Refills the list for the selected node (node 1 when none is selected).
    void Node_refresh(const QString& strpath = QString());
    // Rebuilds the whole tree; refreshpath "" shows node 1's path in the label.
    void InitTree(const QString& refreshpath);
    // Fills the list for a node.
    void treeclick(const QString& key);
    // After a change of the hierarchy: shows path again, rebuilt, selected and current.
    void Reselect(const QString& path);
    // The tree's collapse and expand of a node.
    void Collapse(const QString& key);
    void Expand(const QString& key);
    // A click on a column header (column from 0).
    void ColumnClick(int column);
    // Rows showing these objects, as themselves or as their master, are read again.
    void RefreshObjects(const QList<qint32>& ids);

signals:
    void currentPathChanged(const QString& path);
    // The tree's selected node changed (empty: none); the view follows.
    void selectionChanged(const QString& key);
    // The enabled commands may have changed.
    void commandStateNeeded();
    // The list's sort state changed.
    void sortChanged();
    // The display was filled for a newly current database.
    void displayFilled();

private:
    class Change;
    void setCurrentPath(const QString& path);
    // The selected node's full path and "\"; empty when none is selected.
    QString selectedPath() const;
    bool rowExists(const dao::DatabasePtr& db, const QString& key) const;
    void recoverMissing(const dao::DatabasePtr& db, const QString& key);
    // Node 1's text and "\".
    void showFirstNodePath();

    ImageList images_{QStringLiteral("Form1")};
    CabinetTreeModel tree_;
    ItemListModel list_;
    QString label2_;
    QString selected_;
    ListSortState sort_;
    ShowItemsFilter filter_;
    int changes_ = 0;
};

}  // namespace klv
