// The explorer window: the cabinet and folder tree on the left, the item list on the right,
// a label over each and a splitter between them; a child window of the main window.
#pragma once

// The window is thin: its tree and list show the models and the selection models of its
// ExplorerState, and its handlers hand clicks and keys to the state's routines. Loading it
// marks the explorer loaded (bit 1 of OpenWindowFlags) and shows the first folder; destroying
// it empties it and clears the bit. Other windows read the selection and the current folder
// from state(), never from the controls.

#include <QPoint>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/explorer/ExplorerState.h"

class QLabel;
class QSplitter;
class QTreeView;

namespace klv {

class Form1 : public QWidget {
    Q_OBJECT
public:
    // filter: the Show Items choice the list is filled with from the load on.
    explicit Form1(const ShowItemsFilter& filter = {}, QWidget* parent = nullptr);
    ~Form1() override;

    ExplorerState& state() { return state_; }
    const ExplorerState& state() const { return state_; }

    // Lays the window out for a splitter at x twips from the left edge, kept 1500 twips from
    // either edge; the value used is written back. Before the window is first shown the
    // position waits for its width.
    void SizeControls(double& x);

    // Item operations: the list's current row and the tree's current node edited in place,
    // the edit committed as a rename.
    void EditListLabel();
    void EditTreeLabel();
    // Whether the folder tree, not the list, has the keyboard focus.
    bool treeHasFocus() const;
    // Whether the Register command is enabled now: drops from other programs are taken only
    // then. Unset: none are taken.
    void setRegisterGate(std::function<bool()> gate) { registerGate_ = std::move(gate); }

signals:
    void commandStateNeeded();
    // The right button was released over the tree while a folder is current, or over the list.
    void popupMenuRequested(const QPoint& globalPos);
    // The window was resized while active.
    void resized();
    // Delete was pressed in the tree (fromTree) or in the list.
    void deleteKeyPressed(bool fromTree);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildColumns();
    void showSortIndicator();
    void splitterReleased(int pos);
    void applyPane(double& x);
    void treeMouse(QMouseEvent* mouse);

    // The item list's interaction (Form1List.cpp): clicks, the double-click and Enter, focus,
    // dragging documents out and drops from other programs on the list and the tree.
    bool listViewportEvent(QEvent* event);
    bool listEvent(QEvent* event);
    void listDoubleClick();
    void startItemDrag();
    // A drag from another program over the list (onList) or the tree; false for any other event.
    bool externalDrag(QEvent* event, bool onList);
    // The tree's current node is marked as selected only while the tree holds the selection.
    void markTreeSelection();

    ExplorerState state_;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QTreeView* TreeView1 = nullptr;
    QTreeView* List1 = nullptr;
    QSplitter* ImgSplitter = nullptr;
    bool ExplorerActive = true;
    // The mouse went down on the node that was current then: its release clicks it again.
    bool pressedOnCurrent_ = false;
    std::optional<double> pendingPane_;
    // A double-click or Enter is being handled: the mouse-up handler waits.
    bool HandlingDoubleClick = false;
    // The left button went down on a row: moving it far enough drags the selected items out.
    bool dragArmed_ = false;
    QPoint dragFrom_;
    // The drag from another program now over the window may be dropped.
    bool dropAllowed_ = false;
    bool treeMarked_ = true;
    std::function<bool()> registerGate_;
};

}  // namespace klv
