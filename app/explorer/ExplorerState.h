// The explorer's state: the one owner of the current folder, of the tree's and the list's
// selection and of what the list shows. The explorer window shows its models through its
// selection models and hands the user's clicks and keys to the routines here; other windows
// read the selection and the current folder here, never from the window's controls.
#pragma once

// The current folder is one node of the tree: the tree's selected node, the path label (its
// full path and "\") and the container whose contents the list shows are always that node.
// Every way of choosing a folder (a click, the arrow keys, Enter, Show Items, the pop-up menu,
// the window's load, a command that moves the user) ends in ShowFolder, so the four cannot
// drift apart. When the tree view moves its current node itself (keys, a press), the state
// follows once the view's event is done. Each routine opens the current database through the
// one open routine and stops silently when that gives nothing. Item news
// (CurrentDatabase::objectsChanged) redraws, removes or adds the rows and nodes it names;
// hierarchy news (containersChanged) moves and removes branches of the tree.

#include <QItemSelectionModel>
#include <QObject>
#include <QString>

#include "app/common/CurrentDatabase.h"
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

class ExplorerState : public QObject {
    Q_OBJECT
public:
    explicit ExplorerState(QObject* parent = nullptr);
    ~ExplorerState() override;

    ImageList& images() { return images_; }
    CabinetTreeModel& tree() { return tree_; }
    const CabinetTreeModel& tree() const { return tree_; }
    ItemListModel& list() { return list_; }
    const ItemListModel& list() const { return list_; }
    // The one selection of the tree (its current node is the current folder) and of the list
    // (its selected rows): the views use these and keep none of their own.
    QItemSelectionModel& treeSelection() { return treeSelection_; }
    QItemSelectionModel& listSelection() { return listSelection_; }
    const QItemSelectionModel& listSelection() const { return listSelection_; }
    const ListSortState& sortState() const { return sort_; }

    // The current folder's node key; empty when no node is current.
    QString currentKey() const { return current_; }
    // The path label: the current folder's full path and "\" (its ContainerPath); empty when
    // no node is current.
    QString currentPath() const { return label_; }
    // The current folder's picture ("cabinet", "ofolder"); empty when none.
    QString currentNodeImage() const { return tree_.imageOf(current_); }
    // The tree, not the list, holds the selection: the item commands act on the current folder.
    bool selectionFromTree() const { return selectionFromTree_; }
    // The list's selected rows (whole rows, as the view selects them), first row first, and
    // the ObjectIDs they hold; read from the ranges of the selection and what the list holds of
    // every row, so a selection of any size builds no row's texts.
    QVector<int> selectedRowNumbers() const;
    QList<qint32> selectedObjectIds() const;
    // What the command mask reads of the selected rows.
    SelectionKinds selectedKinds() const;

    // The Show Items choice the list is filled with; a changed choice fills the current
    // folder's list again.
    void ShowItems(const ShowItemsFilter& filter);
    const ShowItemsFilter& itemFilter() const { return filter_; }

    // The one way a folder becomes current. Makes the tree hold the selection (the list's is
    // dropped), rereads the node's folder branch, opens its folder picture and closes the one
    // left, fills the list and sets the path label, unless the node is current already (then
    // only the branch is reread). A node whose row is gone is told, level by level, and its
    // nearest existing ancestor shown instead; a key not in the tree shows its nearest ancestor
    // in the tree, or the first node.
    void ShowFolder(const QString& key);
    // A click on a node: ShowFolder.
    void NodeClick(const QString& key) { ShowFolder(key); }
    // Refills the list for the current folder (the first node when none is current). strpath
    // is not read.
    void Node_refresh(const QString& strpath = QString());
    // A click in the tree off its nodes: the tree holds the selection again.
    void TakeSelectionInTree();
    // A mouse action in the list: the list holds the selection, also when no row is selected,
    // so the item commands act on its rows rather than on the current folder.
    void TakeSelectionInList();

    // The window's load: marks the explorer loaded and shows the first node of the current
    // database. Failing steps are passed over.
    void Load();
    // The window's unload: empties tree and list and marks the explorer not loaded.
    void Unload();
    // Empties the explorer and shows the first node of the current database.
    void InitDisplay();
    // Removes every row of the list, then every node of the tree; no folder is current.
    void Clear();
    // Rebuilds the whole tree from the database and shows refreshpath ("": the first node),
    // its list filled again. Without cabinets the tree and the list keep what they show.
    void InitTree(const QString& refreshpath);
    // After a change of the hierarchy: the tree rebuilt and path shown again.
    void Reselect(const QString& path) { InitTree(path); }
    // The tree's collapse of a node: a node collapsed above the current folder becomes current.
    void Collapse(const QString& key);
    // The tree's expand of a node: while the tree holds the selection, its branch is reread.
    void Expand(const QString& key);
    // A click on a column header (column from 0).
    void ColumnClick(int column);

signals:
    void currentPathChanged(const QString& path);
    // The enabled commands may have changed.
    void commandStateNeeded();
    // The list's sort state changed.
    void sortChanged();

private:
    // What a ShowFolder does besides making the node current.
    enum ShowStep {
        Refill = 1,         // the list is filled again even for the current folder
        TakeSelection = 2,  // the tree holds the selection from now on
        Trusted = 4,        // the tree was just read: neither the row nor the branch is read again
    };
    void showFolder(const QString& key, int steps);
    // The list filled for node key, in the sort state's order.
    void fillList(const QString& key);
    void rereadBranch(const dao::DatabasePtr& db, const QString& key);
    // The list put in the sort state's order now, or once it holds every row.
    void applySort();
    bool everyRowSelected() const;
    // The tree's selection put on the current folder.
    void selectCurrent();
    // The view moved the tree's current node: the state follows.
    void followTreeView();
    bool rowExists(const dao::DatabasePtr& db, const QString& key) const;
    void recoverMissing(const dao::DatabasePtr& db, const QString& key);
    // The nearest node at or above key (which need not be in the tree); empty when none.
    QString nearestNode(const QString& key) const;
    void setLabel(const QString& path);
    void followNews(const QList<qint32>& ids, ItemChange what);
    // Hierarchy news: nodes re-keyed or removed, the current folder followed to where it went
    // (its nearest ancestor when it is gone), the list filled again when its rows changed.
    void followContainers(const QList<PathChange>& changes);

    ImageList images_{QStringLiteral("Form1")};
    CabinetTreeModel tree_;
    ItemListModel list_;
    QItemSelectionModel treeSelection_{&tree_};
    QItemSelectionModel listSelection_{&list_};
    QString current_;
    QString label_;
    QString shownDb_;  // the database the tree and list show
    bool selectionFromTree_ = false;
    bool followQueued_ = false;
    bool extendSelection_ = false;  // the rows about to come join a selection of every row
    bool sortOwed_ = false;         // the list is sorted once it holds every row
    ListSortState sort_;
    ShowItemsFilter filter_;
};

}  // namespace klv
