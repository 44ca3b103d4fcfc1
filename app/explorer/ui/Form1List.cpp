// The explorer's item list at work: clicks and the selection, the double-click and Enter, Delete
// and F2, the focus leaving for the tree, dragging documents out to other programs, and files or text that
// other programs drop on the list or the tree.
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>

#include "app/common/HandlerGuard.h"
#include "app/explorer/ItemListActions.h"
#include "app/explorer/ui/Form1.h"

namespace klv {

bool Form1::listViewportEvent(QEvent* event) {
    if (externalDrag(event, true)) return true;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            RunGuarded(QStringLiteral("List1.MouseDown"), [&] { state_.TakeSelectionInList(); });
            dragFrom_ = mouse->position().toPoint();
            dragArmed_ = mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier &&
                         List1->indexAt(dragFrom_).isValid();
            return false;
        }
        case QEvent::MouseMove: {
            if (!dragArmed_) return false;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) {
                dragArmed_ = false;
                return false;
            }
            // A press on a row drags the selection; the view must not stretch it meanwhile.
            if ((mouse->position().toPoint() - dragFrom_).manhattanLength() >=
                QApplication::startDragDistance()) {
                dragArmed_ = false;
                startItemDrag();
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            dragArmed_ = false;
            if (HandlingDoubleClick) return false;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool offRows = !List1->indexAt(mouse->position().toPoint()).isValid();
            RunGuarded(QStringLiteral("List1.MouseUp"), [&] {
                state_.TakeSelectionInList();
                if (offRows && state_.list().rowCount() > 0) state_.listSelection().clearSelection();
                emit commandStateNeeded();
            });
            if (mouse->button() == Qt::RightButton)
                emit popupMenuRequested(mouse->globalPosition().toPoint());
            return false;
        }
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            // The view must not act on a press in a list that may have been refilled meanwhile.
            listDoubleClick();
            return true;
        default:
            return false;
    }
}

bool Form1::listEvent(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        listDoubleClick();
        return true;
    }
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Focus gone to the tree: the list's rows are no longer what the commands act on. Focus
        // in another window, or in the list's own label editor, keeps them.
        QWidget* now = QApplication::focusWidget();
        RunGuarded(QStringLiteral("List1.LostFocus"), [&] {
            if (now && now != List1 && !List1->isAncestorOf(now) && isAncestorOf(now))
                state_.listSelection().clearSelection();
            emit commandStateNeeded();
        });
    }
    return false;
}

void Form1::markTreeSelection() {
    const bool marked = state_.selectionFromTree();
    if (marked == treeMarked_) return;
    treeMarked_ = marked;
    // The node stays current; only its mark fades, so the user sees which pane the commands take.
    QPalette palette = this->palette();
    if (!marked) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Highlight, palette.color(group, QPalette::Button));
            palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::ButtonText));
        }
    }
    TreeView1->setPalette(palette);
}

void Form1::listDoubleClick() {
    HandlingDoubleClick = true;
    const DoubleClickOutcome outcome = ListDoubleClick(state_);
    if (!outcome.folderShown.isEmpty()) {
        const QModelIndex node = state_.tree().indexOfKey(outcome.folderShown);
        if (node.parent().isValid()) TreeView1->expand(node.parent());
        TreeView1->expand(node);
        TreeView1->scrollTo(node);
    }
    HandlingDoubleClick = false;
}

void Form1::startItemDrag() {
    RunGuarded(QStringLiteral("List1.OLEStartDrag"), [&] {
        QList<qint32> ids;
        for (const ListRow& row : SelectedListRows(state_)) ids << row.objectId;
        if (ids.isEmpty()) return;
        auto* drag = new QDrag(List1);
        drag->setMimeData(ItemDragData(ids));
        // Copy only: a file manager told to move would take the document from where the
        // catalogue keeps it.
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    });
}

bool Form1::externalDrag(QEvent* event, bool onList) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    // A drag of this program's own rows is a move or a copy of items, not a registration.
    if (drop->source()) return false;
    if (type == QEvent::DragEnter) {
        bool registerEnabled = false;
        Quietly([&] { registerEnabled = registerGate_ && registerGate_(); });
        dropAllowed_ = AcceptsDrop(*drop->mimeData(), registerEnabled);
    }
    if (!dropAllowed_) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type != QEvent::Drop) return true;

    const DroppedData data = ReadDropData(*drop->mimeData());
    const QPoint at = drop->position().toPoint();
    QString location;
    RunGuarded(QStringLiteral("OLEDragDrop"), [&] {
        if (onList) {
            // The folder the list shows; the row under the pointer becomes the selected one.
            location = state_.tree().fullPath(state_.currentKey());
            const QModelIndex row = List1->indexAt(at);
            if (row.isValid())
                state_.listSelection().setCurrentIndex(
                    row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            // The node the files were dropped on, not the one that happened to be current.
            QString key = state_.tree().keyOf(TreeView1->indexAt(at));
            if (key.isEmpty()) key = state_.currentKey();
            location = state_.tree().fullPath(key);
        }
    });
    // The other program waits for the drop to end; questions come after it.
    QTimer::singleShot(0, this, [location, data] { HandleDrop(location, data); });
    return true;
}

}  // namespace klv
