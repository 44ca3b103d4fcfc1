/*
 * Lets the tree view lay out its scroll bars while painting of their container frames is held
 * back, then asks for a repaint of just those frames whose geometry or visibility came out
 * different.
 */
#include "app/search/ui/ResultListView.h"

#include <QScrollBar>
#include <array>

namespace klv {

void ResultListView::updateGeometries() {
    struct Frame {
        QWidget* widget = nullptr;
        QRect at;
        bool shown = false;
        bool held = false;  // its updates held here, not by someone else
    };
    std::array<Frame, 2> frames;
    const std::array<QScrollBar*, 2> bars{horizontalScrollBar(), verticalScrollBar()};
    for (size_t i = 0; i < bars.size(); ++i) {
        QWidget* frame = bars[i] ? bars[i]->parentWidget() : nullptr;
        if (!frame || frame == this) continue;
        frames[i] = {frame, frame->geometry(), frame->isVisible(), frame->updatesEnabled()};
        // Not setUpdatesEnabled(): enabling them again repaints the frame.
        if (frames[i].held) frame->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    QTreeView::updateGeometries();
    for (const Frame& f : frames) {
        if (!f.widget) continue;
        // The hold is lifted before the comparison because update() does nothing on a widget whose
        // updates are disabled.
        if (f.held) f.widget->setAttribute(Qt::WA_UpdatesDisabled, false);
        if (f.widget->geometry() != f.at || f.widget->isVisible() != f.shown) f.widget->update();
    }
}

}  // namespace klv
