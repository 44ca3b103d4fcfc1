#include "app/shell/ui/ClsFormResize.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QWidget>
#include <cmath>

namespace klv {

namespace {

bool minimisedOrMaximised(const QWidget* frm) {
    return frm->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
}

bool hasRows(const QTreeView* list) { return list->model() && list->model()->rowCount() > 0; }

void scaleColumns(QTreeView* list, const QList<int>& columns, double ratio) {
    QHeaderView* header = list->header();
    if (ratio == 0 || columns.isEmpty() || header->count() == 0) return;
    for (int column : columns) {
        const int section = column - 1;
        if (section < 0 || section >= header->count()) continue;
        header->resizeSection(section, int(std::lround(header->sectionSize(section) * ratio)));
    }
}

}  // namespace

void ClsFormResize::InitFormResize(QWidget* frm, QTreeView* lstView) {
    origWidth_ = lastWidth_ = frm->width();
    origHeight_ = frm->height();
    listWidth_ = lstView->width();
}

void ClsFormResize::InitSecListView(QTreeView* lstView) { secListWidth_ = lstView->width(); }

void ClsFormResize::InitFrame(QWidget* frme) { frameWidth_ = frme->width(); }

void ClsFormResize::Resize(QWidget* frm, QTreeView* lstView, const QList<int>& columns, bool noResizeHeight) {
    widthRatio_ = 0;
    if (minimisedOrMaximised(frm)) return;

    if (!noResizeHeight) {
        if (frm->height() != origHeight_ && !hasRows(lstView)) {
            frm->resize(frm->width(), origHeight_);
        } else if (hasRows(lstView) && lstView->height() + origHeight_ != frm->height()) {
            frm->resize(frm->width(), lstView->height() + origHeight_);
        }
    }

    const int w = frm->width();
    const bool tooNarrow = w < origWidth_;
    if (tooNarrow) {
        widthRatio_ = double(origWidth_) / lastWidth_;
        lstView->resize(listWidth_, lstView->height());
    } else if (w > origWidth_ && w != lastWidth_) {
        widthRatio_ = double(w) / lastWidth_;
        lstView->resize(int(std::lround(double(w) / origWidth_ * listWidth_)), lstView->height());
    }
    scaleColumns(lstView, columns, widthRatio_);
    // The nested resize this may raise finds the width it set and only records it.
    if (tooNarrow) frm->resize(origWidth_, frm->height());
    lastWidth_ = frm->width();
}

void ClsFormResize::ResizeListView(QWidget* frm, QTreeView* lstView, const QList<int>& columns) {
    if (minimisedOrMaximised(frm) || secListWidth_ == 0) return;
    lstView->resize(int(std::lround(double(frm->width()) / origWidth_ * secListWidth_)), lstView->height());
    scaleColumns(lstView, columns, widthRatio_);
}

void ClsFormResize::ResizeFrame(QWidget* frm, QWidget* frme) {
    // Without a frame width taken at load there is nothing to scale (scaling from zero would
    // make the frame vanish).
    if (minimisedOrMaximised(frm) || frameWidth_ == 0) return;
    frme->resize(int(std::lround(double(frm->width()) / origWidth_ * frameWidth_)), frme->height());
}

}  // namespace klv
