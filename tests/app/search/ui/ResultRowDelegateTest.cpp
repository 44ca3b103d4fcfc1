// The result list's delegate draws every cell exactly as the style draws it, also after a cell's
// text changed, and falls back to the style for text of several lines.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTreeView>

#include "app/search/ui/ResultRowDelegate.h"

using namespace klv;

namespace {

QImage drawn(QStandardItemModel& model, bool delegate, int selectedRow) {
    QTreeView view;
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    if (delegate) view.setItemDelegate(new ResultRowDelegate(&view));
    view.setColumnWidth(0, 90);
    view.setColumnWidth(1, 160);
    view.resize(420, 360);
    view.selectionModel()->select(model.index(selectedRow, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.show();
    return view.grab().toImage();
}

TEST(ResultRowDelegate, DrawsEachCellAsTheStyleDoes) {
    QStandardItemModel model(0, 3);
    QPixmap dot(16, 16);
    dot.fill(Qt::darkGreen);
    QList<QStringList> rows{
        {"short", "Cabinet\\Folder\\", ""},
        {"a name far too long for its column", "Cabinet\\a folder whose path is cut off\\", "x"},
        {"selected", "Ünïcödé “quoted” 50%", "first line\nsecond line"},
        {"", "  leading blanks", "right"},
        // Long enough to look too wide for its column, yet narrow enough to fit it.
        {"illicit lilli", "ill-lit till i fill it, lilli lilt", ""},
        // Right-to-left text in the list's left-to-right lines: alone, first, and cut off.
        {"שלום", "שלום 2024 report", "مرحبا بالعالم"},
        {"تقرير الضرائب السنوي الطويل", "abc שלום עולם ומלואו", "x"},
    };
    // Names a few pixels either side of what the first column shows whole: their characters'
    // advances alone cannot tell whether they fit.
    const QFontMetrics metrics{QFont()};
    for (QString name = QStringLiteral("close call "); metrics.horizontalAdvance(name) <= 96; name += u'i') {
        if (metrics.horizontalAdvance(name) >= 78) rows.append({name, "", ""});
    }
    for (const QStringList& texts : rows) {
        QList<QStandardItem*> items;
        for (const QString& t : texts) items << new QStandardItem(t);
        model.appendRow(items);
    }
    model.item(0, 0)->setIcon(QIcon(dot));
    // An icon without text, beside blank cells without one.
    model.item(3, 0)->setIcon(QIcon(dot));
    model.item(3, 2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QImage style = drawn(model, false, 2);
    EXPECT_EQ(drawn(model, true, 2), style);

    // A cell whose text changed is laid out anew, though the delegate drew it before.
    QTreeView view;
    auto* delegate = new ResultRowDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.show();
    view.grab();
    model.item(1, 1)->setText(QStringLiteral("moved"));
    model.item(0, 0)->setText(QStringLiteral("renamed item"));
    const QImage after = drawn(model, false, 2);
    EXPECT_NE(after, style);
    EXPECT_EQ(drawn(model, true, 2), after);
}

}  // namespace
