#include "app/search/ui/frmOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/itemops/ui/SelectFolder.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "app/search/SearchText.h"
#include "app/search/WebSearch.h"
#include "app/search/ui/QuickSearchPages.h"
#include "app/search/ui/ResultListView.h"
#include "app/search/ui/ResultRowDelegate.h"
#include "app/search/ui/ScaledColumns.h"
#include "app/search/ui/frmGetS_Keywords.h"
#include "app/storage/opening/OpenObject.h"
#include "platform/clock/Clock.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

constexpr const char* kTitle = "Search";

}  // namespace

frmOptions::frmOptions(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QString::fromLatin1(kTitle));
    // While the catalogue's index is built beside the window, its title says how far it is.
    SearchIndexKeeper& keeper = SearchIndexKeeper::instance();
    connect(&keeper, &SearchIndexKeeper::building, this, [this](int percent) {
        setWindowTitle(
            percent < 0
                ? QString::fromLatin1(kTitle)
                : QStringLiteral("%1 - building the index: %2%").arg(QLatin1String(kTitle)).arg(percent));
    });
    connect(&keeper, &SearchIndexKeeper::ready, this,
            [this] { setWindowTitle(QString::fromLatin1(kTitle)); });
    // A row the index offered from what it kept, which its item does not say, is not shown, and
    // the index takes the item up again.
    connect(&model_, &SearchResultRows::notListed, &keeper, &SearchIndexKeeper::retake);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    chooseFolder = [](QWidget* w) { return SelectFolder::Choose(w, QString()); };
    chooseKeywords = [](QWidget* w) { return frmGetS_Keywords::Choose(w); };

    build();
    wire();
    dbstate().OpenWindowFlags |= openwindow::QuickSearch;
    if (const dao::DatabasePtr db = dbstate().CurrentDb) pages_.emplace(db, kPageCacheKiB);
    resetDates();
    TabStrip1_Click(QuickSearchPages::Name);
    showList(false);
}

frmOptions::~frmOptions() { dbstate().OpenWindowFlags &= ~openwindow::QuickSearch; }

// The five pages on the tab strip, the web search and the buttons beside them, the location limit
// below, and the list.
void frmOptions::build() {
    Tabs = new PagedFrame(this);
    Tabs->tabBar()->setExpanding(false);
    Tabs->tabBar()->setUsesScrollButtons(false);
    Tabs->setTabGap(0);
    tabs_ = std::make_unique<QuickSearchPages>(Tabs);
    QStringList keys;
    for (int i = 0; i < QuickSearchPages::Count; ++i) {
        keys << QString::number(i);
        Tabs->addPage(keys.last(), tabs_->page(i), QuickSearchPages::caption(i));
    }
    Tabs->showTabs(keys);

    ChkWeb = Named(new QCheckBox(QStringLiteral("Web search"), this), "ChkWeb",
                   QStringLiteral("Select to search the web."));
    services_ = new QButtonGroup(this);
    const auto service = [this](const QString& text, const char* name, const QString& tip) {
        auto* r = Named(new QRadioButton(text, this), name, tip);
        services_->addButton(r);
        return r;
    };
    OpGoogle = service(QStringLiteral("Google"), "OpGoogle", QStringLiteral("Select to search Google"));
    OpYahoo = service(QStringLiteral("Yahoo"), "OpYahoo", QStringLiteral("Select to search yahoo"));
    OpMSN = service(QStringLiteral("MSN"), "OpMSN", QStringLiteral("Select to search MSN"));

    Command2 = Named(new QPushButton(QStringLiteral("&Find Now"), this), "Command2");
    Command2->setDefault(true);
    Command3 = CommandButton(this, "Command3", QStringLiteral("&Clear"));
    Command1 = CommandButton(this, "Command1", QStringLiteral("&Select Folder"));
    SearchLoc = Named(new QLabel(this), "SearchLoc");
    SearchLoc->setTextFormat(Qt::PlainText);
    SearchLoc->setMinimumWidth(240);

    List1 = new ResultListView(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setRootIsDecorated(false);
    List1->setUniformRowHeights(true);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setSelectionBehavior(QAbstractItemView::SelectRows);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setContextMenuPolicy(Qt::CustomContextMenu);
    List1->setModel(&model_);
    List1->setItemDelegate(new ResultRowDelegate(List1));
    List1->header()->setSectionsClickable(true);
    List1->header()->setStretchLastSection(true);
    // Name and Location keep their share of the list's width, however wide the window is made;
    // Description takes what is left.
    List1->setColumnWidth(Col::Status, 60);
    new ScaledColumns(List1, 800, {{Col::Name, 200}, {Col::Location, 180}});
    List1->setColumnWidth(Col::Description, 360);
    for (int c : {Col::Blank1, Col::Blank2, Col::ID}) List1->hideColumn(c);
    List1->setMinimumHeight(220);

    auto* side = new QVBoxLayout;
    side->addWidget(ChkWeb);
    side->addWidget(OpGoogle);
    side->addWidget(OpYahoo);
    side->addWidget(OpMSN);
    side->addStretch();
    side->addWidget(Command2);
    side->addWidget(Command3);
    auto* top = new QHBoxLayout;
    top->addWidget(Tabs, 1);
    top->addLayout(side);
    auto* where = new QHBoxLayout;
    where->addWidget(Command1);
    where->addWidget(SearchLoc, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(where);
    layout->addWidget(List1, 1);
}

void frmOptions::wire() {
    connect(Tabs, &PagedFrame::tabActivated, this, [this](int i) { TabStrip1_Click(i); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("Command1_Click"), [this] {
            // Cancel in the picker removes the limit.
            SearchLoc->setText(chooseFolder(this).value_or(QString()));
        });
    });
    connect(tabs_->keywords, &KeywordSearchPage::selectKeywords, this, [this] {
        RunGuarded(QStringLiteral("CmdSelectKeywords_Click"), [this] {
            // Only OK replaces the box: Cancel keeps what the user typed.
            if (const std::optional<QString> chosen = chooseKeywords(this)) tabs_->keywords->setText(*chosen);
        });
    });
    for (QuickSearchPage* page : tabs_->pages)
        connect(page, &QuickSearchPage::findRequested, Command2, &QPushButton::click);
    connect(List1->header(), &QHeaderView::sectionClicked, this, [this](int c) { List1_ColumnClick(c); });
    connect(List1, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint& at) { emit popupRequested(List1->viewport()->mapToGlobal(at)); });
    // Double-click and Enter open the selected rows; Enter never presses Find Now there.
    const auto open = [this] {
        RunGuarded(QStringLiteral("List1_DblClick"), [this] {
            BusyPointer busy;
            OpenSelectedObjects(selectedListRows());
        });
    };
    connect(List1, &QTreeView::doubleClicked, this, open);
    OnKey(List1, {Qt::Key_Return, Qt::Key_Enter}, open);
}

void frmOptions::keyPressEvent(QKeyEvent* event) {
    // Escape always closes the window, also after Clear.
    QDialog::keyPressEvent(event);
}

void frmOptions::TabStrip1_Click(int index) {
    QuickSearchPage* page = tabs_->page(index);
    Tabs->showPage(page);
    for (QWidget* w : {static_cast<QWidget*>(ChkWeb), static_cast<QWidget*>(OpGoogle),
                       static_cast<QWidget*>(OpYahoo), static_cast<QWidget*>(OpMSN)})
        w->setVisible(page->offersWebSearch());
    if (index == QuickSearchPages::Date) resetDates();
    // What is typed next goes into the tab's own box, the Name box when the window opens.
    page->input()->setFocus();
}

void frmOptions::resetDates() { tabs_->date->reset(Clock::now()); }

void frmOptions::showList(bool shown) {
    List1->setVisible(shown);
    if (!shown) {
        adjustSize();
        return;
    }
    // Grown for the list as far as the screen it is on allows, and kept whole on that screen.
    GrowOnScreen(this, QSize(860, 560));
}

void frmOptions::Command2_Click() {
    BusyPointer busy;
    Command2->setEnabled(false);
    Command1->setEnabled(false);
    RunGuarded(QStringLiteral("Command2_Click"), [this] { find(); });
    Command2->setEnabled(true);
    Command1->setEnabled(true);
}

void frmOptions::find() {
    QuickSearchPage* page = tabs_->page(Tabs->currentTabIndex());
    const auto* words = qobject_cast<WordsSearchPage*>(page);
    const QString location = SearchLoc->text();
    const QString filterBy = page->filterBy();
    const QString text = words ? words->text() : QString();
    if (!IsSearchableText(text) || !IsSearchableText(filterBy)) {
        MsgBox(QString::fromLatin1(kUnsearchableText), MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    if (page->offersWebSearch() && ChkWeb->isChecked())
        WebSearch(text, OpGoogle->isChecked(), OpYahoo->isChecked(), OpMSN->isChecked());
    scan_.reset();
    List1->unsetCursor();
    model_.clear();
    listedType_ = filterBy;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    if (!pages_ || !pages_->holds(db)) {
        pages_.reset();
        pages_.emplace(db, kPageCacheKiB);
    }
    bool matched = false;
    if (!words) {
        model_.setIds(
            FindObjectsByDate(db, DateSearch{tabs_->date->from(), tabs_->date->to(), filterBy, location}));
    } else {
        // Blanks are a search text; only an empty box runs no search.
        if (text.isEmpty()) return;
        bool first = true;
        const TextSearch search{words->field(), text, filterBy, location};
        RowsLeft left;
        FindListedInBatches(
            db, search,
            [&](const QList<ListedColumns>& batch, bool more) {
                model_.appendListed(batch);
                if (!first) return;
                first = false;
                // The first rows are drawn while the rest are found; all found at once, they are
                // drawn when the search is done.
                if (more && sortColumn_ < 0 && model_.rowCount() > 0) {
                    showList(true);
                    List1->viewport()->repaint();
                    emit firstRowsDrawn();
                }
            },
            SearchPath::Indexed, &matched, QuickSearchScan::canRead(db) ? &left : nullptr);
        // Every row is read (no index answers yet): beside the window, unless they are few.
        if (!left.isEmpty()) {
            scanRest(db, search, left, matched);
            return;
        }
    }
    if (sortColumn_ >= 0) model_.sort(sortColumn_, sortOrder_);
    // A search that lists nothing leaves the list as it was, emptied; rows found but none of the
    // type asked for show it, empty.
    if (matched || model_.rowCount() > 0) showList(true);
    // Laid out now, the list is drawn in the same pass as the buttons drawn again after the
    // search, rather than in a pass of its own after its layout's turn.
    if (List1->isVisible()) List1->doItemsLayout();
}

void frmOptions::scanRest(const dao::DatabasePtr& db, const TextSearch& search, const RowsLeft& left,
                          bool matched) {
    if (model_.rowCount() > 0) showList(true);
    List1->setCursor(Qt::BusyCursor);
    scan_ = std::make_unique<QuickSearchScan>(db, search, left);
    connect(scan_.get(), &QuickSearchScan::found, this, [this](const QList<ListedColumns>& rows, bool more) {
        const bool first = model_.rowCount() == 0;
        model_.appendListed(rows);
        if (rows.isEmpty() || !first) return;
        // The first rows are drawn as they come; the rest follow.
        showList(true);
        if (more && sortColumn_ < 0) {
            List1->viewport()->repaint();
            emit firstRowsDrawn();
        }
    });
    connect(scan_.get(), &QuickSearchScan::finished, this,
            [this, matched](bool matchedHere) { scanEnded(matched || matchedHere); });
    connect(scan_.get(), &QuickSearchScan::failed, this,
            [this, matched](int number, const QString& description, const QString& source) {
                scanEnded(matched);
                RunGuarded(QStringLiteral("Command2_Click"),
                           [&] { throw NumberedError(number, description, source); });
            });
}

void frmOptions::scanEnded(bool matched) {
    // Let go later: this runs from one of its signals.
    scan_.release()->deleteLater();
    List1->unsetCursor();
    if (sortColumn_ >= 0) model_.sort(sortColumn_, sortOrder_);
    if (matched || model_.rowCount() > 0) showList(true);
}

void frmOptions::Command3_Click() {
    scan_.reset();
    List1->unsetCursor();
    Command1->setEnabled(true);
    Command2->setEnabled(true);
    model_.clear();
    showList(false);
    SearchLoc->clear();
    resetDates();
}

void frmOptions::List1_ColumnClick(int column) {
    if (column == sortColumn_) {
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    sortColumn_ = column;
    List1->header()->setSortIndicatorShown(true);
    List1->header()->setSortIndicator(column, sortOrder_);
    BusyPointer busy;
    model_.sort(column, sortOrder_);
}

QList<ListRow> frmOptions::selectedListRows() const {
    QList<ListRow> rows;
    const QModelIndexList selected = List1->selectionModel()->selectedRows();
    QSet<int> chosen;
    for (const QModelIndex& i : selected) chosen.insert(i.row());
    for (int r = 0; r < model_.rowCount(); ++r) {
        if (!chosen.contains(r)) continue;
        const AdvancedResultRow& row = model_.at(r);
        rows << ListRow{row.name, true, row.ObjectID};
    }
    return rows;
}

SelectionKinds frmOptions::selectedKinds() const {
    SelectionKinds kinds;
    for (const QModelIndex& i : List1->selectionModel()->selectedRows())
        kinds.add(RowKindOf(model_.iconKey(i.row())));
    return kinds;
}

}  // namespace klv
