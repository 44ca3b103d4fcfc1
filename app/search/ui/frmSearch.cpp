#include "app/search/ui/frmSearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/search/ui/frmS_Dialogs.h"
#include "app/storage/opening/OpenObject.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// Room for every column of the result list but a long description.
constexpr int kListWidth = 1100;

struct RowSpec {
    const char* button;
    const char* caption;
    const char* tip;
    const char* box;
};

// The rows top to bottom, with the name of the button that sets each (Command1 .. Command8).
const RowSpec kRows[] = {
    {"Command1", "&Name and Type", "Press to set name/type search criteria.", "txt_Name"},
    {"Command2", "&Date", "Press to set date search criteria.", "txt_Date"},
    {"Command3", "&Keywords", "Press to set keyword search criteria.", "txt_Keywords"},
    {"Command4", "Descripti&on", "Press to set title/description search criteria.", "txt_Comments"},
    {"Command7", "Media &Label", "Press to set media label search criteria.", "VolLabels"},
    {"Command6", "&Volume Name", "Press to set media volume name search criteria.", "VolNames"},
    {"Command5", "S&tatus", "Press to set document/file status search criteria.", "txt_status"},
    {"Command8", "&Multiple Databases", "Press to select databases to search in.", "txtExDB"},
};

QLineEdit* rowBox(QWidget* parent, const char* name, bool centred) {
    auto* box = Named(new QLineEdit(parent), name);
    box->setReadOnly(true);
    if (centred) box->setAlignment(Qt::AlignCenter);
    return box;
}

}  // namespace

frmSearch::frmSearch(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Advanced Search"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dbstate().OpenWindowFlags |= openwindow::AdvancedSearch;
    build();
    wire();
}

frmSearch::~frmSearch() {
    dbstate().OpenWindowFlags &= ~openwindow::AdvancedSearch;
    databases_.clear();
}

void frmSearch::build() {
    auto* grid = new QGridLayout;
    for (int r = 0; r < 8; ++r) {
        Check[r] = Named(new QCheckBox(this), QStringLiteral("Check%1").arg(r + 1).toLatin1().constData());
        QPushButton* button = CommandButton(this, kRows[r].button, QLatin1String(kRows[r].caption),
                                            QLatin1String(kRows[r].tip));
        Command[QByteArray(kRows[r].button).mid(7).toInt() - 1] = button;
        grid->addWidget(Check[r], r, 0);
        grid->addWidget(button, r, 1);
    }
    txt_Name = rowBox(this, "txt_Name", true);
    txt_Date = rowBox(this, "txt_Date", true);
    txt_Keywords = rowBox(this, "txt_Keywords", true);
    txt_Comments = rowBox(this, "txt_Comments", true);
    txt_status = rowBox(this, "txt_status", true);
    txtExDB = rowBox(this, "txtExDB", false);
    VolLabels = Named(new QComboBox(this), "VolLabels");
    VolNames = Named(new QComboBox(this), "VolNames");
    for (QComboBox* box : {VolLabels, VolNames}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    QWidget* values[] = {txt_Name,  txt_Date, txt_Keywords, txt_Comments,
                         VolLabels, VolNames, txt_status,   txtExDB};
    for (int r = 0; r < 8; ++r) grid->addWidget(values[r], r, 2);
    for (int i = 0; i < 5; ++i) {
        Combo[i] = Named(new QComboBox(this), QStringLiteral("Combo%1").arg(i + 1).toLatin1().constData(),
                         QStringLiteral("Set boolean search criteria."));
        for (const char* op : {"", "AND", "OR", "NOT", "OR NOT"}) Combo[i]->addItem(QLatin1String(op));
        Combo[i]->setCurrentIndex(-1);
        grid->addWidget(Combo[i], i, 3);
    }
    Command[8] =
        CommandButton(this, "Command9", QStringLiteral("&Search"), QStringLiteral("Press to begin search."));
    Command[9] = CommandButton(this, "Command10", QStringLiteral("&Clear Search"),
                               QStringLiteral("Press to clear search criteria."));
    grid->addWidget(Command[8], 0, 4);
    grid->addWidget(Command[9], 1, 4);
    grid->setColumnStretch(2, 1);
    grid->setColumnMinimumWidth(2, 300);

    ListView1 = Named(new QTreeView(this), "ListView1");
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
    ListView1->installEventFilter(this);
    ListView1->setMinimumHeight(160);
    ListView1->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(ListView1, 1);
    txtExDB->installEventFilter(this);
    adjustSize();
    baseHeight_ = sizeHint().height();
    resize(qMax(width(), 760), baseHeight_);
}

void frmSearch::wire() {
    // A row's box ticks the row when it holds something; unticking a text row empties it.
    QLineEdit* boxes[] = {txt_Name, txt_Date, txt_Keywords, txt_Comments,
                          nullptr,  nullptr,  txt_status,   txtExDB};
    for (int r = 0; r < 8; ++r) {
        if (boxes[r]) {
            connect(boxes[r], &QLineEdit::textChanged, this,
                    [this, r](const QString& t) { Check[r]->setChecked(!t.trimmed().isEmpty()); });
        }
        connect(Check[r], &QCheckBox::toggled, this, [this, r](bool on) {
            if (!on) untick(r);
        });
    }
    connect(VolLabels, &QComboBox::editTextChanged, this,
            [this](const QString& t) { Check[4]->setChecked(!t.isEmpty()); });
    connect(VolNames, &QComboBox::editTextChanged, this,
            [this](const QString& t) { Check[5]->setChecked(!t.isEmpty()); });

    for (int i = 0; i < 5; ++i) {
        connect(Command[i], &QPushButton::clicked, this,
                [this, i] { RunGuarded(objectName(), [this, i] { runDialog(i); }); });
    }
    connect(Command[5], &QPushButton::clicked, this,
            [this] { RunGuarded(objectName(), [this] { fillMedia(VolNames, MediaList::VolumeNames); }); });
    connect(Command[6], &QPushButton::clicked, this,
            [this] { RunGuarded(objectName(), [this] { fillMedia(VolLabels, MediaList::Labels); }); });
    connect(Command[7], &QPushButton::clicked, this,
            [this] { RunGuarded(objectName(), [this] { addDatabase(); }); });
    connect(Command[8], &QPushButton::clicked, this,
            [this] { RunGuarded(objectName(), [this] { Command9_Click(); }); });
    connect(Command[9], &QPushButton::clicked, this,
            [this] { RunGuarded(objectName(), [this] { Command10_Click(); }); });

    connect(ListView1, &QTreeView::doubleClicked, this,
            [this] { RunGuarded(objectName(), [this] { openSelected(); }); });
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { popupAt(p); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int column) { sortBy(column); });
}

void frmSearch::untick(int row) {
    switch (row) {
        case 0:
            txt_Name->clear();
            name_.reset();
            break;
        case 1:
            txt_Date->clear();
            date_.reset();
            break;
        case 2:
            txt_Keywords->clear();
            keywords_.clear();
            break;
        case 3:
            txt_Comments->clear();
            description_.clear();
            break;
        case 6:
            txt_status->clear();
            break;
        case 7:
            // The added catalogues go with their box: an unticked row is not searched.
            txtExDB->clear();
            databases_.clear();
            break;
        default:
            break;  // the media rows keep their text while left out
    }
}

frmS_name* frmSearch::nameDialog() {
    if (!nameDialog_) nameDialog_ = new frmS_name(this);
    return nameDialog_;
}
frmS_Date* frmSearch::dateDialog() {
    if (!dateDialog_) dateDialog_ = new frmS_Date(this);
    return dateDialog_;
}
frmS_Keywords* frmSearch::keywordsDialog() {
    if (!keywordsDialog_) keywordsDialog_ = new frmS_Keywords(this);
    return keywordsDialog_;
}
frmS_comments* frmSearch::commentsDialog() {
    if (!commentsDialog_) commentsDialog_ = new frmS_comments(this);
    return commentsDialog_;
}
frmS_status* frmSearch::statusDialog() {
    if (!statusDialog_) statusDialog_ = new frmS_status(this);
    return statusDialog_;
}

void frmSearch::runDialog(int row) {
    switch (row) {
        case 0:
            if (nameDialog()->exec() == QDialog::Accepted) {
                const NameCriterion c = nameDialog_->criterion();
                const QString summary = NameSummary(c);
                name_ = summary.isEmpty() ? std::nullopt : std::optional<NameCriterion>(c);
                txt_Name->setText(summary);
            }
            break;
        case 1:
            if (dateDialog()->exec() == QDialog::Accepted) {
                date_ = dateDialog_->criterion();
                txt_Date->setText(DateSummary(*date_));
            } else {
                // Cancel starts the dialog afresh next time.
                delete dateDialog_;
            }
            break;
        case 2:
            if (keywordsDialog()->exec() == QDialog::Accepted) {
                keywords_ = keywordsDialog_->text();
                txt_Keywords->setText(keywords_);
                Check[2]->setChecked(!keywords_.isEmpty());
            }
            break;
        case 3:
            if (commentsDialog()->exec() == QDialog::Accepted) {
                description_ = commentsDialog_->text();
                txt_Comments->setText(description_);
                Check[3]->setChecked(!description_.isEmpty());
            }
            break;
        case 4:
            if (statusDialog()->exec() == QDialog::Accepted)
                txt_status->setText(StatusSummary(statusDialog_->committed()));
            break;
        default:
            break;
    }
}

AdvancedCriteria frmSearch::criteria() const {
    AdvancedCriteria c;
    if (!txt_Name->text().isEmpty()) c.name = name_;
    if (!txt_Date->text().trimmed().isEmpty()) c.date = date_;
    if (Check[2]->isChecked()) c.keywords = keywords_;
    if (Check[3]->isChecked()) c.description = description_;
    if (Check[4]->isChecked() && !VolLabels->currentText().isEmpty()) c.label = VolLabels->currentText();
    if (Check[5]->isChecked() && !VolNames->currentText().isEmpty()) c.volName = VolNames->currentText();
    if (Check[6]->isChecked() && statusDialog_) c.status = statusDialog_->committed();
    SearchOperator* ops[] = {&c.nameOp, &c.dateOp, &c.keywordsOp, &c.descriptionOp, &c.labelOp};
    for (int i = 0; i < 5; ++i) *ops[i] = OperatorFromText(Combo[i]->currentText());
    return c;
}

void frmSearch::fillMedia(QComboBox* box, MediaList which) {
    box->clear();
    const QStringList values = [&] {
        BusyPointer busy;
        return SearchMediaValues(databases_, which);
    }();
    box->addItems(values);
    if (!values.isEmpty()) box->setEditText(values.first());
}

void frmSearch::addDatabase() {
    if (AdvancedSearchRunning()) return;
    if (txtExDB->text().isEmpty()) databases_.clear();
    const QString chosen = ShowFileDialog(QStringLiteral("Open Database"), this);
    AddOutcome outcome;
    {
        BusyPointer busy;
        outcome = databases_.add(chosen);
    }
    if (outcome == AddOutcome::Added) txtExDB->setText(databases_.addedPaths().join(u','));
}

void frmSearch::showList(bool shown) {
    if (ListView1->isVisible() == shown) return;
    ListView1->setVisible(shown);
    if (!shown) {
        resize(width(), baseHeight_);
        return;
    }
    // Grown downwards, and wide enough for the Database column that says where a row is kept,
    // as the screen allows; then moved as far as needed to stay whole on its screen.
    const QRect room = screen() ? screen()->availableGeometry() : QRect();
    const int wide =
        room.isValid() ? qMin(kListWidth, room.width() - (frameGeometry().width() - width())) : kListWidth;
    resize(qMax(width(), wide), qMax(height(), baseHeight_ + 260));
    if (room.isValid()) {
        const QRect frame = frameGeometry();
        int left = x();
        int top = y();
        if (frame.right() > room.right()) left = qMax(room.left(), x() - (frame.right() - room.right()));
        if (frame.bottom() > room.bottom()) top = qMax(room.top(), y() - (frame.bottom() - room.bottom()));
        move(left, top);
    }
}

void frmSearch::Command9_Click() {
    // A search yields to the message loop; a second one must not start inside it.
    if (AdvancedSearchRunning()) return;
    model_.clear();
    sortColumn_ = -1;
    ListView1->header()->setSortIndicator(-1, Qt::AscendingOrder);
    SearchRunOutcome outcome;
    {
        BusyPointer busy;
        outcome = RunAdvancedSearch(
            databases_, criteria(),
            [this](const QList<AdvancedResultRow>& rows) {
                model_.append(rows);
                showList(true);
            },
            [] { QCoreApplication::processEvents(); });
    }
    if (outcome == SearchRunOutcome::Done) {
        showList(true);
        for (int column : {Col::Name, Col::Status, Col::Date, Col::Location}) {
            ListView1->resizeColumnToContents(column);
            ListView1->setColumnWidth(column, qMin(ListView1->columnWidth(column), 320));
        }
        if (model_.rowCount() == 0) MsgBox(QStringLiteral("No items found."), MsgButtons::OK);
    }
}

void frmSearch::Command10_Click() {
    if (AdvancedSearchRunning()) return;
    for (QCheckBox* c : Check) c->setChecked(false);
    for (QLineEdit* box : {txt_Name, txt_Date, txt_Keywords, txt_Comments, txt_status, txtExDB}) box->clear();
    for (QComboBox* box : {VolLabels, VolNames}) {
        box->clear();
        box->setEditText(QString());
    }
    for (QComboBox* c : Combo) c->setCurrentIndex(-1);
    name_.reset();
    date_.reset();
    keywords_.clear();
    description_.clear();
    databases_.clear();
    model_.clear();
    delete nameDialog_;
    delete dateDialog_;
    delete keywordsDialog_;
    delete commentsDialog_;
    delete statusDialog_;
    Check[4]->setChecked(false);
    Check[5]->setChecked(false);
    showList(false);
}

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
    if (rows.isEmpty()) return;
    BusyPointer busy;
    OpenSelectedObjects(rows);
}

void frmSearch::popupAt(const QPoint& pos) {
    const QModelIndex current = ListView1->currentIndex();
    if (!current.isValid() || !ListView1->selectionModel()->isSelected(current)) return;
    // Rows of other catalogues leave the selection: the commands act on the current database.
    QItemSelectionModel* selection = ListView1->selectionModel();
    for (const QModelIndex& i : selection->selectedRows()) {
        if (!model_.at(i.row()).ofCurrent)
            selection->select(i, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    if (selection->selectedRows().isEmpty()) return;
    emit popupRequested(ListView1->viewport()->mapToGlobal(pos));
}

void frmSearch::sortBy(int column) {
    // The sorted column again turns the order round; another keeps it.
    if (column == sortColumn_)
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = column;
    ListView1->selectionModel()->clearSelection();
    model_.sort(column, sortOrder_);
    ListView1->header()->setSortIndicator(column, sortOrder_);
}

bool frmSearch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == ListView1 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            RunGuarded(objectName(), [this] { openSelected(); });
            return true;
        }
        if (watched == txtExDB && key->key() == Qt::Key_Comma) {
            RunGuarded(objectName(), [this] { addDatabase(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSearch::closeEvent(QCloseEvent* event) {
    if (AdvancedSearchRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmSearch::reject() {
    if (AdvancedSearchRunning()) return;
    BringOwnerToFront(this);
    QDialog::reject();
}

}  // namespace klv
