/*
 * Lets folders be dragged out of the cabinet tree and items be dropped onto its nodes, by
 * filtering the events of the tree's viewport. A left press remembers the node, and a move far
 * enough from it starts a drag that carries the folder's object id. While items hover, targetAt
 * picks the node and outline frames it. A drop asks targetAt again and queues DropItems, so the
 * work starts only after the drop event has been answered.
 */
#include "app/explorer/itemops/ui/TreeItemDrop.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFrame>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/CabinetTreeModel.h"
#include "app/explorer/ItemListActions.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/itemops/ItemOpsCommon.h"
#include "app/explorer/itemops/ui/ItemOpsCommands.h"

namespace klv {

TreeItemDrop::TreeItemDrop(QTreeView* tree, CabinetTreeModel* model)
    : QObject(tree), tree_(tree), model_(model) {
    tree_->setAcceptDrops(true);
    tree_->viewport()->setAcceptDrops(true);
    // An item view receives its mouse and drag events on the viewport, so a filter on the tree
    // itself would miss them.
    tree_->viewport()->installEventFilter(this);
    outline_ = new QFrame(tree_->viewport());
    outline_->setObjectName(QStringLiteral("DropTarget"));
    outline_->setFrameShape(QFrame::Box);
    // The frame lies over the node it marks; without this it would take the mouse input meant for
    // the tree.
    outline_->setAttribute(Qt::WA_TransparentForMouseEvents);
    outline_->hide();
}

namespace {

// Items dropped on a node move, or are copied with Ctrl held; the work is done here, never by
// the source. The list offers its drags as copies only (another program must not take a
// document from where the catalogue keeps it), so a move is shown as a move only where the
// source allows one.
Qt::DropAction shownAction(const QDropEvent& event) {
    if (!(event.modifiers() & Qt::ControlModifier) && (event.possibleActions() & Qt::MoveAction))
        return Qt::MoveAction;
    return Qt::CopyAction;
}

}  // namespace

// An empty key means no drop here: the data holds no items, they come from another database, the
// current one is read-only, or there is no node under the pointer. Hovering and dropping both ask
// this, so they follow the same rules.
QString TreeItemDrop::targetAt(QDropEvent* event) const {
    const std::optional<DraggedItems> items = ReadItemDragData(*event->mimeData());
    if (!items || items->database != dbstate().CurrentDbPath || dbstate().DbReadOnly) return QString();
    return model_->keyOf(tree_->indexAt(event->position().toPoint()));
}

void TreeItemDrop::outline(const QString& key) {
    const QModelIndex index = model_->indexOfKey(key);
    if (key.isEmpty() || !index.isValid()) {
        outline_->hide();
        return;
    }
    // visualRect gives viewport coordinates, which fit because the frame is a child of the
    // viewport.
    outline_->setGeometry(tree_->visualRect(index));
    outline_->show();
}

// True means that a drag took place and the move event is used up. The distance is the sum of both
// axes: with a start distance of 10, a move of 4 across and 3 down counts 7 and does not start one
// yet.
bool TreeItemDrop::startDrag(const QPoint& pos) {
    if (pressedKey_.isEmpty() || (pos - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return false;
    const QString key = pressedKey_;
    // Cleared before the checks that can fail, so one press leads to one attempt at most;
    // otherwise each further mouse move would open the database again.
    pressedKey_.clear();
    // Cabinets stay where they are; a folder is dragged as its row.
    if (model_->parentKeyOf(key).isEmpty()) return false;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return false;
    std::optional<ObjectRecord> row;
    RunGuarded(QStringLiteral("TreeView1.OLEStartDrag"), [&] { row = FindContainerRow(db, key); });
    // Empty both when no row matches the key and when the lookup failed inside the guard.
    if (!row) return false;
    auto* drag = new QDrag(tree_);
    drag->setMimeData(ItemDragData({row->ObjectID}));
    drag->setPixmap(model_->indexOfKey(key).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16));
    // Unlike the list, the tree offers a move as well, so shownAction can show one. The returned
    // action is not needed, because the receiving side does the work.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    return true;
}

bool TreeItemDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != tree_->viewport()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            pressedAt_ = mouse->position().toPoint();
            // A press of another button, or beside the nodes, leaves the key empty, and startDrag
            // then does nothing. The event passes on, so the tree still selects and expands as
            // usual.
            pressedKey_ =
                mouse->button() == Qt::LeftButton ? model_->keyOf(tree_->indexAt(pressedAt_)) : QString();
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) return false;
            return startDrag(mouse->position().toPoint());
        }
        case QEvent::MouseButtonRelease:
            pressedKey_.clear();
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Data that holds no items is left to the tree's own handling.
            if (!ReadItemDragData(*drag->mimeData())) return false;
            const QString key = targetAt(drag);
            outline(key);
            if (key.isEmpty()) {
                drag->ignore();
            } else {
                drag->setDropAction(shownAction(*drag));
                drag->accept();
            }
            // Consumed even when refused; otherwise the tree's own drag handling would run next
            // and could change the answer.
            return true;
        }
        case QEvent::DragLeave:
            outline_->hide();
            return false;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::optional<DraggedItems> items = ReadItemDragData(*drop->mimeData());
            if (!items) return false;
            outline_->hide();
            const QString key = targetAt(drop);
            if (key.isEmpty()) {
                drop->ignore();
                return true;
            }
            // Taken from the Ctrl key and not from the drop action: a drag from the list without
            // Ctrl shows as a copy, because its source offers nothing else, yet the items are
            // moved.
            const bool copy = drop->modifiers() & Qt::ControlModifier;
            drop->setDropAction(shownAction(*drop));
            drop->accept();
            // The work and its messages wait until the drag has ended.
            QPointer<QTreeView> tree = tree_;
            // Items and key are captured by value, since the event and its data do not last until
            // the timer fires. With this object as context, the call is dropped if the object is
            // destroyed first.
            QTimer::singleShot(0, this, [tree, dragged = *items, key, copy] {
                RunGuarded(QStringLiteral("TreeView1.OLEDragDrop"),
                           [&] { DropItems(dragged, key, copy, tree ? tree->window() : nullptr); });
            });
            return true;
        }
        default:
            return false;
    }
}

}  // namespace klv
