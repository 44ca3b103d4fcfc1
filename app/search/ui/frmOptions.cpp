#include "app/search/ui/frmOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QTimeEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/itemops/ui/SelectFolder.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "app/search/SearchText.h"
#include "app/search/WebSearch.h"
#include "app/search/ui/ResultRowDelegate.h"
#include "app/search/ui/frmGetS_Keywords.h"
#include "app/storage/opening/OpenObject.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

enum Tab { NameTab, DateTab, KeywordTab, DescriptionTab, AnnotationTab };

constexpr const char* kTitle = "Search";

// The tabs in order: caption, frame caption and the frame's tip.
const struct {
    const char* caption;
    const char* frame;
    const char* tip;
} kTabs[] = {
    {"&Name", "By Name", "Enter full name, partial name with wild card caharacter."},
    {"&Date", "By registration dates.", "Enter start and end date to search by registration dates."},
    {"&Keyword", "By keywords", ""},
    {"De&scription", "By description", "Enter full or partial title/description with wild card caharacter."},
    {"&Annotations", "By Annotation", ""},
};

// A box of several lines for the words of a tab.
QPlainTextEdit* wordsBox(QWidget* parent, const char* name, const QString& tip, int max) {
    QPlainTextEdit* box =
        Named(max > 0 ? LimitedTextBox(parent, max) : new QPlainTextEdit(parent), name, tip);
    box->setTabChangesFocus(true);
    box->setFixedHeight(box->fontMetrics().lineSpacing() * 3 + 10);
    return box;
}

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
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    chooseFolder = [](QWidget* w) { return SelectFolder::Choose(w, QString()); };
    chooseKeywords = [](QWidget* w) { return frmGetS_Keywords::Choose(w); };

    Tabs = new PagedFrame(this);
    Tabs->tabBar()->setExpanding(false);
    Tabs->tabBar()->setUsesScrollButtons(false);
    Tabs->setTabGap(0);
    QStringList keys;
    QFormLayout* forms[5] = {};
    for (int i = 0; i < 5; ++i) {
        auto* frame = new QGroupBox(QString::fromLatin1(kTabs[i].frame), Tabs);
        frame->setObjectName(QStringLiteral("Frame1(%1)").arg(i));
        Tabs->addPage(QString::number(i), frame, QString::fromLatin1(kTabs[i].caption));
        keys << QString::number(i);
        forms[i] = new QFormLayout(frame);
        Combo[i] = new QComboBox(frame);
        Combo[i]->setObjectName(QStringLiteral("Combo%1").arg(i + 1));
        Combo[i]->addItems({QString::fromLatin1(kAllTypes), QString::fromLatin1(objtype::ElectronicFiles),
                            QString::fromLatin1(objtype::Memo), QString::fromLatin1(objtype::InternetLinks)});
        // Only the annotation tab's box takes a typed type.
        Combo[i]->setEditable(i == AnnotationTab);
        if (i != AnnotationTab) Combo[i]->setToolTip(QStringLiteral("Set type of object to search for."));
        forms[i]->addRow(QStringLiteral("Type:"), Combo[i]);
        frame->setToolTip(QString::fromLatin1(kTabs[i].tip));
    }
    Tabs->showTabs(keys);

    Text1 = Named(new QLineEdit(this), "Text1",
                  QStringLiteral("Enter text in name to search for. Use \"*\" for wild character search."));
    forms[NameTab]->addRow(QStringLiteral("Name:"), Text1);

    const auto dateEdit = [this](const char* name, const QString& tip) {
        auto* d = Named(new QDateEdit(this), name, tip);
        d->setCalendarPopup(true);
        return d;
    };
    const auto timeEdit = [this](const char* name) {
        auto* t = Named(new QTimeEdit(this), name);
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    DTPickerFromDate = dateEdit("DTPickerFromDate", QStringLiteral("Start date."));
    DTPickerFromTime = timeEdit("DTPickerFromTime");
    DTPickerToDate = dateEdit("DTPickerToDate", QStringLiteral("End date."));
    DTPickerToTime = timeEdit("DTPickerToTime");
    auto* from = new QHBoxLayout;
    from->addWidget(DTPickerFromDate);
    from->addWidget(DTPickerFromTime);
    auto* to = new QHBoxLayout;
    to->addWidget(DTPickerToDate);
    to->addWidget(DTPickerToTime);
    forms[DateTab]->addRow(QStringLiteral("From"), from);
    forms[DateTab]->addRow(QStringLiteral("To"), to);

    Text2 = wordsBox(
        this, "Text2",
        QStringLiteral("Enter text in keyword to search for. Use \"*\" for wild character search."), 255);
    forms[KeywordTab]->addRow(QStringLiteral("Keywords"), Text2);
    CmdSelectKeywords =
        CommandButton(this, "CmdSelectKeywords", QStringLiteral("Select Keywords - Global List"),
                      QStringLiteral("Press to select keywords from Global List"));
    forms[KeywordTab]->addRow(QString(), CmdSelectKeywords);

    Text3 = wordsBox(
        this, "Text3",
        QStringLiteral("Enter text in title/description to search for. Use \"*\" for wild character search."),
        255);
    forms[DescriptionTab]->addRow(QStringLiteral("Description"), Text3);
    Text7 = wordsBox(this, "Text7", QString(), 0);
    forms[AnnotationTab]->addRow(QStringLiteral("Annotation text"), Text7);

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

    List1 = new QTreeView(this);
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
    List1->setColumnWidth(Col::Name, 200);
    List1->setColumnWidth(Col::Status, 60);
    List1->setColumnWidth(Col::Location, 180);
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

    connect(Tabs, &PagedFrame::tabActivated, this, [this](int i) { TabStrip1_Click(i); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("Command1_Click"), [this] {
            // Cancel in the picker removes the limit.
            SearchLoc->setText(chooseFolder(this).value_or(QString()));
        });
    });
    connect(CmdSelectKeywords, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("CmdSelectKeywords_Click"), [this] {
            // Only OK replaces the box: Cancel keeps what the user typed.
            if (const std::optional<QString> chosen = chooseKeywords(this)) Text2->setPlainText(*chosen);
        });
    });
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

    dbstate().OpenWindowFlags |= openwindow::QuickSearch;
    if (const dao::DatabasePtr db = dbstate().CurrentDb) pages_.emplace(db, kPageCacheKiB);
    resetDates();
    TabStrip1_Click(NameTab);
    showList(false);
}

frmOptions::~frmOptions() { dbstate().OpenWindowFlags &= ~openwindow::QuickSearch; }

void frmOptions::keyPressEvent(QKeyEvent* event) {
    // Escape always closes the window, also after Clear.
    QDialog::keyPressEvent(event);
}

void frmOptions::TabStrip1_Click(int index) {
    Tabs->showPage(Tabs->page(Tabs->tabKey(index)));
    const bool web = index == KeywordTab || index == DescriptionTab;
    for (QWidget* w : {static_cast<QWidget*>(ChkWeb), static_cast<QWidget*>(OpGoogle),
                       static_cast<QWidget*>(OpYahoo), static_cast<QWidget*>(OpMSN)})
        w->setVisible(web);
    if (index == DateTab) resetDates();
    // What is typed next goes into the tab's own box, the Name box when the window opens.
    QWidget* inputs[] = {Text1, DTPickerFromDate, Text2, Text3, Text7};
    inputs[index]->setFocus();
}

void frmOptions::resetDates() {
    const QDateTime now = Clock::now();
    DTPickerFromDate->setDate(now.date());
    DTPickerFromTime->setTime(now.time());
    DTPickerToDate->setDate(now.date().addDays(1));
    DTPickerToTime->setTime(now.time());
}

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
    const int tab = Tabs->currentTabIndex();
    const QString location = SearchLoc->text();
    const QString filterBy = Combo[tab]->currentText();
    const QString texts[] = {Text1->text(), QString(), Text2->toPlainText(), Text3->toPlainText(),
                             Text7->toPlainText()};
    if (!IsSearchableText(texts[tab]) || !IsSearchableText(filterBy)) {
        MsgBox(QString::fromLatin1(kUnsearchableText), MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    if (tab == KeywordTab || tab == DescriptionTab) {
        if (ChkWeb->isChecked())
            WebSearch(texts[tab], OpGoogle->isChecked(), OpYahoo->isChecked(), OpMSN->isChecked());
    }
    model_.clear();
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    if (!pages_ || !pages_->holds(db)) {
        pages_.reset();
        pages_.emplace(db, kPageCacheKiB);
    }
    bool matched = false;
    if (tab == DateTab) {
        DateSearch search{QDateTime(DTPickerFromDate->date(), DTPickerFromTime->time()),
                          QDateTime(DTPickerToDate->date(), DTPickerToTime->time()), filterBy, location};
        model_.setIds(FindObjectsByDate(db, search));
    } else {
        static const SearchField fields[] = {SearchField::Name, SearchField::Name, SearchField::Keywords,
                                             SearchField::Description, SearchField::Annotation};
        // Blanks are a search text; only an empty box runs no search.
        if (texts[tab].isEmpty()) return;
        bool first = true;
        FindObjectsInBatches(
            db, TextSearch{fields[tab], texts[tab], filterBy, location},
            [&](const QList<qint32>& batch, bool more) {
                model_.appendIds(batch);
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
            SearchPath::Indexed, &matched);
    }
    if (sortColumn_ >= 0) model_.sort(sortColumn_, sortOrder_);
    // A search that lists nothing leaves the list as it was, emptied; rows found but none of the
    // type asked for show it, empty.
    if (matched || model_.rowCount() > 0) showList(true);
}

void frmOptions::Command3_Click() {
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
