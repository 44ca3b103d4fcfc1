// Dragging items onto the explorer tree's nodes, and folders from it: a drop moves the items
// into the node under the pointer (copies them with Ctrl held), whichever node was selected.
#pragma once

// Installed on a tree view over a CabinetTreeModel. Only the program's own item data is
// handled, and only data of the current database while it can be written; any other drag
// (files from the desktop) is left to the view's other handlers. A folder node dragged off the
// tree carries its folder. The node a drop would go to is outlined while the drag is over it.

#include <QObject>
#include <QPoint>
#include <QPointer>

class QDropEvent;
class QFrame;
class QTreeView;

namespace klv {

class CabinetTreeModel;

class TreeItemDrop : public QObject {
    Q_OBJECT
public:
    TreeItemDrop(QTreeView* tree, CabinetTreeModel* model);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The key of the node a drop at pos would go to; empty when the drop is not for us.
    QString targetAt(QDropEvent* event) const;
    void outline(const QString& key);
    bool startDrag(const QPoint& pos);

    QTreeView* tree_;
    CabinetTreeModel* model_;
    QFrame* outline_ = nullptr;
    QPoint pressedAt_;
    QString pressedKey_;
};

}  // namespace klv
