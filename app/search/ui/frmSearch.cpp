/*
 * Collects criteria from a set of row objects, runs the advanced search over the chosen databases
 * and lists what it finds. Each row writes its part into one AdvancedCriteria; the search then
 * hands back results in batches, which go into the model and make the hidden list appear. The
 * search lets the message loop run meanwhile, so searching again, clearing and closing are refused
 * until it ends. Results may come from several databases, but the item commands take just those of
 * the current one, because an ObjectID means something else elsewhere.
 */
#include "app/search/ui/frmSearch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/search/ui/AdvancedSearchRows.h"
#include "app/storage/opening/OpenObject.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// The window's width, and room for every column of the result list but a long description.
constexpr int kWidth = 760;
constexpr int kListWidth = 1100;

}  // namespace

frmSearch::frmSearch(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Advanced Search"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The bit stays set for the life of the window object, hidden or not, and the destructor takes
    // it away; the other windows' bits are untouched.
    dbstate().OpenWindowFlags |= openwindow::AdvancedSearch;
    build();
    wire();
}

// The rows were given the address of databases_ in build(), so they go before that list is
// emptied.
frmSearch::~frmSearch() {
    dbstate().OpenWindowFlags &= ~openwindow::AdvancedSearch;
    rows_.clear();
    databases_.clear();
}

void frmSearch::build() {
    auto* grid = new QGridLayout;
    rows_ = MakeCriteriaRows();
    for (int r = 0; r < int(rows_.size()); ++r) rows_[r]->build(CriteriaRowHost{this, &databases_}, grid, r);
    Command9 =
        CommandButton(this, "Command9", QStringLiteral("&Search"), QStringLiteral("Press to begin search."));
    Command10 = CommandButton(this, "Command10", QStringLiteral("&Clear Search"),
                              QStringLiteral("Press to clear search criteria."));
    grid->addWidget(Command9, 0, 4);
    grid->addWidget(Command10, 1, 4);
    grid->setColumnStretch(2, 1);
    grid->setColumnMinimumWidth(2, 300);

    ListView1 = Named(new QTreeView(this), "ListView1");
    // The model has to be set before the ID column is hidden below: without it the header has no
    // columns to hide.
    ListView1->setModel(&model_);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSortIndicatorShown(true);
    ListView1->setColumnHidden(Col::ID, true);
    OnKey(ListView1, {Qt::Key_Return, Qt::Key_Enter},
          [this] { RunGuarded(objectName(), [this] { openSelected(); }); });
    ListView1->setMinimumHeight(160);
    // Hidden before the measuring below, so that baseHeight_ is the height of the criteria alone,
    // without the list's minimum of 160.
    ListView1->hide();

    // The rows keep their place at the top left and their width, however the window grows for
    // the list and shrinks again.
    auto* criteria = new QWidget(this);
    grid->setContentsMargins(0, 0, 0, 0);
    criteria->setLayout(grid);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(criteria, 0, Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(ListView1, 1);
    const QMargins margins = layout->contentsMargins();
    // The margins are taken off so that the whole window comes to kWidth: with 9 on each side the
    // criteria get 742, or more if their own size hint asks for it.
    criteria->setFixedWidth(qMax(criteria->sizeHint().width(), kWidth - margins.left() - margins.right()));
    adjustSize();
    baseHeight_ = sizeHint().height();
    resize(width(), baseHeight_);
}

void frmSearch::wire() {
    for (const auto& row : rows_) row->wire();
    connect(Command9, &QPushButton::clicked, this,
            [this] { RunGuarded(objectName(), [this] { Command9_Click(); }); });
    connect(Command10, &QPushButton::clicked, this,
            [this] { RunGuarded(objectName(), [this] { Command10_Click(); }); });

    connect(ListView1, &QTreeView::doubleClicked, this,
            [this] { RunGuarded(objectName(), [this] { openSelected(); }); });
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { popupAt(p); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int column) { sortBy(column); });
}

// Starts from empty criteria and lets the rows write in turn, so if two set the same field the
// later one wins.
AdvancedCriteria frmSearch::criteria() const {
    AdvancedCriteria c;
    for (const auto& row : rows_) row->applyTo(c);
    return c;
}

// Called again for each batch of results. The first test makes the repeats do nothing, so a size
// the user has given the window meanwhile is kept. Hiding restores the height but not the width.
void frmSearch::showList(bool shown) {
    if (ListView1->isVisible() == shown) return;
    ListView1->setVisible(shown);
    if (!shown) {
        // Measured without the list before the height goes back.
        layout()->activate();
        resize(width(), baseHeight_);
        return;
    }
    // Grown downwards, and wide enough for the Database column that says where a row is kept,
    // as the screen allows.
    GrowOnScreen(this, QSize(kListWidth, baseHeight_ + 260));
}

void frmSearch::Command9_Click() {
    // A search yields to the message loop; a second one must not start inside it.
    if (AdvancedSearchRunning()) return;
    model_.clear();
    // Forgetting the column means the next header click does not turn the order round. sortOrder_
    // itself is kept, so that click sorts in the direction last used.
    sortColumn_ = -1;
    ListView1->header()->setSortIndicator(-1, Qt::AscendingOrder);
    SearchRunOutcome outcome;
    {
        // The inner block ends the busy pointer before a message box can open.
        BusyPointer busy;
        // The criteria are gathered once, before the start, so edits made while the search yields
        // do not change what it looks for.
        outcome = RunAdvancedSearch(
            databases_, criteria(),
            [this](const QList<AdvancedResultRow>& rows) {
                model_.append(rows);
                showList(true);
            },
            [] { QCoreApplication::processEvents(); });
    }
    // Any other outcome skips the sizing and the message and leaves the batches that did arrive.
    // With no results no batch has shown the list, so it is shown here, empty.
    if (outcome == SearchRunOutcome::Done) {
        showList(true);
        for (int column : {Col::Name, Col::Status, Col::Date, Col::Location}) {
            ListView1->resizeColumnToContents(column);
            // Caps wide columns: contents that need 500 get 320, those that need 120 keep 120.
            ListView1->setColumnWidth(column, qMin(ListView1->columnWidth(column), 320));
        }
        if (model_.rowCount() == 0) MsgBox(QStringLiteral("No items found."), MsgButtons::OK);
    }
}

void frmSearch::Command10_Click() {
    // A running search is still using the databases and filling the model, so neither may be
    // emptied under it.
    if (AdvancedSearchRunning()) return;
    for (const auto& row : rows_) row->clear();
    databases_.clear();
    model_.clear();
    showList(false);
}

// The result can be empty although rows are selected, namely when they all belong to other
// databases.
QList<ListRow> frmSearch::selectedListRows() const {
    QList<ListRow> rows;
    for (const QModelIndex& i : ListView1->selectionModel()->selectedRows()) {
        const AdvancedResultRow& r = model_.at(i.row());
        if (r.ofCurrent) rows << ListRow{r.name, true, r.ObjectID};
    }
    return rows;
}

SelectionKinds frmSearch::selectedKinds() const {
    SelectionKinds kinds;
    for (const QModelIndex& i : ListView1->selectionModel()->selectedRows()) {
        if (model_.at(i.row()).ofCurrent) kinds.add(RowKindOf(model_.iconKey(i.row())));
    }
    return kinds;
}

// The current row decides whether anything opens, the selection decides what. With three rows
// selected, one of them from another database, two open if the current row is of this database; if
// the current row is the foreign one, the message appears and none opens.
void frmSearch::openSelected() {
    const QModelIndex current = ListView1->currentIndex();
    if (!current.isValid()) return;
    const AdvancedResultRow& row = model_.at(current.row());
    if (!row.ofCurrent) {
        // Its ObjectID means another item in the current database: say where it is instead.
        MsgBox(row.name + QStringLiteral("\r\nThis item is in the database ") + row.dbPath +
                   QStringLiteral(". Open that database to work with it."),
               MsgButtons::OK, MsgIcon::Information);
        return;
    }
    const QList<ListRow> rows = selectedListRows();
    // A row can be current without being selected, for instance after Ctrl+click has taken it out
    // of the selection.
    if (rows.isEmpty()) return;
    BusyPointer busy;
    OpenSelectedObjects(rows);
}

void frmSearch::popupAt(const QPoint& pos) {
    const QModelIndex current = ListView1->currentIndex();
    if (!current.isValid() || !ListView1->selectionModel()->isSelected(current)) return;
    // Rows of other catalogues leave the selection: the commands act on the current database.
    QItemSelectionModel* selection = ListView1->selectionModel();
    // selectedRows() returns a list of its own, so deselecting inside the loop does not disturb
    // it.
    for (const QModelIndex& i : selection->selectedRows()) {
        if (!model_.at(i.row()).ofCurrent)
            selection->select(i, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    if (selection->selectedRows().isEmpty()) return;
    // The position arrives in the coordinates of the viewport, not of the view with its header, so
    // it is mapped from there.
    emit popupRequested(ListView1->viewport()->mapToGlobal(pos));
}

void frmSearch::sortBy(int column) {
    // The sorted column again turns the order round; another keeps it.
    if (column == sortColumn_)
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = column;
    // A sort drops the selection, so commands need a new one afterwards. For the order: Name sorts
    // ascending at first, Name again descending, and Date after that stays descending.
    ListView1->selectionModel()->clearSelection();
    model_.sort(column, sortOrder_);
    // The header turns its own arrow on a click; this brings it back in line with the order
    // actually used.
    ListView1->header()->setSortIndicator(column, sortOrder_);
}

// The callbacks of a running search use this window, so it stays until the search has returned.
void frmSearch::closeEvent(QCloseEvent* event) {
    if (AdvancedSearchRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmSearch::reject() {
    // Esc comes here without a close event, so the check is needed a second time.
    if (AdvancedSearchRunning()) return;
    BringOwnerToFront(this);
    QDialog::reject();
}

}  // namespace klv
