/*
 * Keeps chosen columns at a stored fraction of the viewport's width: a resize turns the fractions
 * into pixels, and a width changed by other means is turned back into a fraction. Both directions
 * meet in shares_.
 */
#include "app/search/ui/ScaledColumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>

namespace klv {

ScaledColumns::ScaledColumns(QTreeView* view, int designWidth,
                             std::initializer_list<std::pair<int, int>> widths)
    : QObject(view), view_(view) {
    for (const auto& [column, width] : widths) {
        shares_.insert(column, double(width) / designWidth);
        view->setColumnWidth(column, width);
    }
    view->viewport()->installEventFilter(this);
    connect(view->header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        const int room = view_->viewport()->width();
        if (scaling_ || room <= 0 || !shares_.contains(column)) return;
        shares_[column] = double(width) / room;
    });
}

bool ScaledColumns::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) scale();
    return QObject::eventFilter(watched, event);
}

void ScaledColumns::scale() {
    const int room = view_->viewport()->width();
    if (room <= 0) return;
    // setColumnWidth raises sectionResized at once; without the flag, a width rounded or held at
    // the minimum would overwrite its share. A share of 0.25 gives 200 of 800 pixels and 250 of
    // 1000.
    scaling_ = true;
    for (auto it = shares_.cbegin(); it != shares_.cend(); ++it)
        view_->setColumnWidth(it.key(),
                              qMax(view_->header()->minimumSectionSize(), qRound(it.value() * room)));
    scaling_ = false;
}

}  // namespace klv
