// Columns of a list that keep their share of its width: as the window grows (maximised, say) or
// shrinks, each takes its part of the room, and a width the user drags keeps its part from then on.
#pragma once

#include <QHash>
#include <QObject>
#include <initializer_list>
#include <utility>

class QTreeView;

namespace klv {

class ScaledColumns : public QObject {
public:
    // widths: each column with its width in a list designWidth pixels wide. The view's last
    // section may stretch over what is left.
    ScaledColumns(QTreeView* view, int designWidth, std::initializer_list<std::pair<int, int>> widths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scale();

    QTreeView* view_;
    QHash<int, double> shares_;  // a column's width over the list's
    bool scaling_ = false;
};

}  // namespace klv
