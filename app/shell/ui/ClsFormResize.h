// Proportional resizing of a list dialog: its lists, chosen columns and a frame widen with the
// dialog, the dialog never gets narrower than it was when loaded, and a search dialog's height
// follows its result list.
#pragma once

#include <QList>

class QTreeView;
class QWidget;

namespace klv {

// A dialog keeps one for its life: Init* in its constructor while the controls have their
// designed sizes, Resize (then ResizeListView, ResizeFrame) from its resize handler. Sizes
// are pixels; columns are 1-based positions.
class ClsFormResize {
public:
    void InitFormResize(QWidget* frm, QTreeView* lstView);
    void InitSecListView(QTreeView* lstView);
    void InitFrame(QWidget* frme);

    void Resize(QWidget* frm, QTreeView* lstView, const QList<int>& columns, bool noResizeHeight);
    void ResizeFrame(QWidget* frm, QWidget* frme);
    void ResizeListView(QWidget* frm, QTreeView* lstView, const QList<int>& columns);

    int OrigWidth() const { return origWidth_; }
    void setOrigWidth(int vNewValue) { origWidth_ = vNewValue; }
    int OrigHeight() const { return origHeight_; }
    void setOrigHeight(int vNewValue) { origHeight_ = vNewValue; }
    double widthRatio() const { return widthRatio_; }

private:
    int lastWidth_ = 0;
    int origWidth_ = 0;
    int origHeight_ = 0;
    int listWidth_ = 0;
    int secListWidth_ = 0;
    int frameWidth_ = 0;
    double widthRatio_ = 0;
};

}  // namespace klv
