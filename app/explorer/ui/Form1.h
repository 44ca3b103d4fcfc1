// The explorer window: the cabinet and folder tree on the left, the item list on the right,
// a label over each and a splitter between them; a child window of the main window.
#pragma once

// The window is thin: its tree and list show the models of ExplorerDisplay, and its handlers
// hand clicks to the display's routines. Loading it marks the explorer loaded (bit 1 of
// OpenWindowFlags) and fills the tree; destroying it empties it and clears the bit.

#include <QStringList>
#include <QWidget>
#include <optional>

#include "app/explorer/ExplorerDisplay.h"

class QLabel;
class QModelIndex;
class QSplitter;
class QTreeView;

namespace klv {

class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    ExplorerDisplay& display() { return display_; }

    void InitDisplay() { display_.InitDisplay(); }
    void Clear() { display_.Clear(); }
    void NodeClick(const QString& key) { display_.NodeClick(key); }
    void Node_refresh(const QString& strpath = QString()) { display_.Node_refresh(strpath); }
    void InitTree(const QString& refreshpath) { display_.InitTree(refreshpath); }
    void treeclick(const QString& key) { display_.treeclick(key); }
    // Lays the window out for a splitter at x twips from the left edge, kept 1500 twips from
    // either edge; the value used is written back. Before the window is first shown the
    // position waits for its width.
    void SizeControls(double& x);
    void setItemFilter(const QList<int>& kinds) { display_.setItemFilter(ShowItemsFilter{kinds}); }

    // The current container path (the path label).
    QString currentPath() const { return display_.currentPath(); }
    // The icon keys of the list's selected rows, and the ObjectIDs they hold.
    QStringList selectedIconKeys() const;
    QList<qint32> selectedObjectIds() const;
    // The picture of the tree's selected node; empty when none.
    QString treeNodeImage() const;

signals:
    void commandStateNeeded();
    // The right button was released over the tree's selected node.
    void popupMenuRequested(const QPoint& globalPos);
    // The window was resized while active.
    void resized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildColumns();
    void followSelection(const QString& key);
    void showSortIndicator();
    void splitterReleased(int pos);
    void applyPane(double& x);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QTreeView* TreeView1 = nullptr;
    QTreeView* List1 = nullptr;
    QSplitter* ImgSplitter = nullptr;
    ExplorerDisplay display_;
    bool ExplorerActive = true;
    bool following_ = false;
    std::optional<double> pendingPane_;
};

}  // namespace klv
