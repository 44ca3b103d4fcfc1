// The quick search's result list: a tree view whose scroll bars are repainted only when they change.
#pragma once

// Every time a view's geometries are updated (each search's rows), Qt lays the scroll area's parts
// out again and raises both scroll bars' frames in turn; a frame raised above its sibling repaints,
// and with it the list's frame and the window under it, though nothing moved. The Fusion style's
// scroll bar hands its gradient fills to Qt's thread pool and waits for them: a millisecond or more
// on each search. Here a scroll bar's frame is repainted only when it moved, changed size, or was
// shown; a scroll bar whose range or position changed repaints itself as ever.

#include <QTreeView>

namespace klv {

class ResultListView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void updateGeometries() override;
};

}  // namespace klv
