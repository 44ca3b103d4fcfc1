// The result list repaints its scroll bars when they change only, and what the window shows stays
// what the list draws afresh (its cells through the window's delegate), whatever the rows and
// columns do.
#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "app/search/ui/ResultListView.h"
#include "app/search/ui/ResultRowDelegate.h"

using namespace klv;

namespace {

// Counts the paints of the widgets it watches.
class Paints : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// rows of columns, each cell saying where it is, as the window's cells come: whole, cut off,
// right to left or empty; a new list resets the model, as a search does.
class Rows : public QAbstractTableModel {
public:
    void list(int rows, int columns) {
        beginResetModel();
        rows_ = rows;
        columns_ = columns;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        const int row = index.row();
        const int column = index.column();
        switch ((row + column) % 4) {
            case 0:
                return QStringLiteral("row %1 column %2").arg(row).arg(column);
            case 1:
                return QStringLiteral("row %1 column %2, a name far too long for its column")
                    .arg(row)
                    .arg(column);
            case 2:
                return QStringLiteral("שורה %1 עמודה %2 report").arg(row).arg(column);
            default:
                return QString();
        }
    }

private:
    int rows_ = 0;
    int columns_ = 0;
};

class ResultList : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        view = new ResultListView(&window);
        view->setItemDelegate(new ResultRowDelegate(view));
        layout->addWidget(view);
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setModel(&model);
        window.resize(300, 200);
        fill(100, 3);
        window.show();
        settle();
    }
    // rows rows of columns columns, each column wider than half the list.
    void fill(int rows, int columns) {
        model.list(rows, columns);
        for (int c = 0; c < columns; ++c) view->setColumnWidth(c, 180);
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // What the window's screen shows, and the window drawn afresh.
    QImage shown() const {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage drawn() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget window;
    ResultListView* view = nullptr;
    Rows model;
};

TEST_F(ResultList, ScrollBarsThatStayAsTheyWereAreNotRepainted) {
    Paints paints;
    for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
        ASSERT_TRUE(bar->isVisible());
        bar->installEventFilter(&paints);
    }
    Paints rows;
    view->viewport()->installEventFilter(&rows);
    // The same rows again, as a new search of as many rows lists them.
    fill(100, 3);
    settle();
    EXPECT_GT(rows.count, 0);
    EXPECT_EQ(paints.count, 0);
    // A scroll bar whose range changed is repainted.
    fill(200, 3);
    settle();
    EXPECT_GT(paints.count, 0);
}

TEST_F(ResultList, TheWindowShowsWhatTheListDraws) {
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps{
        {"the same rows again", [&] { fill(100, 3); }},
        {"more rows: the vertical bar's range changes", [&] { fill(200, 3); }},
        {"a column more: the horizontal bar's range changes", [&] { fill(200, 4); }},
        {"fewer rows than the list holds: no vertical scroll bar", [&] { fill(3, 3); }},
        {"rows past the list again", [&] { fill(100, 3); }},
        {"one column, no horizontal scroll bar", [&] { fill(100, 1); }},
        {"columns past the list again", [&] { fill(100, 3); }},
        {"scrolled down, then the rows again",
         [&] {
             view->scrollToBottom();
             fill(100, 3);
         }},
        {"no rows", [&] { fill(0, 3); }},
        {"a wider window", [&] { window.resize(700, 300); }},
        {"rows in the wider window", [&] { fill(100, 3); }},
    };
    for (const Step& step : steps) {
        step.act();
        settle();
        EXPECT_EQ(shown(), drawn()) << step.what;
    }
}

}  // namespace
