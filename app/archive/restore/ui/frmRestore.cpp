/*
 * Builds the restore dialog and its small path picker, and drives a run of restores from the rows
 * of a list. The row texts are the working state: a click on a version or on a target button
 * rewrites the columns of the selected row, and begin() reads them back into requests when the run
 * starts. Outcomes return through itemEnded by position, so request and row share one index and
 * the list must keep its order and length during a run. The constructor wires all this up before
 * fill() loads the rows.
 */
#include "app/archive/restore/ui/frmRestore.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "app/archive/restore/RestoreVersion.h"
#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/storage/runs/ui/DriveBatchRun.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("frmRestore");
// Positions in ObjectList, which have to match the order of its header labels and of the texts
// fill() gives a new row. ObjectVerList has its own layout and is read by plain column numbers.
enum Column { NameColumn, FromColumn, VersionColumn, ToColumn, ResultColumn };

// Handed to bindStartButton, so one button carries the whole run. The empty text after the switch
// is reached only by a value outside the enumeration.
QString caption(LongOperationState state) {
    switch (state) {
        case LongOperationState::NotStarted:
            return QStringLiteral("Begin Restore");
        case LongOperationState::Paused:
            return QStringLiteral("Resume Restore");
        case LongOperationState::Running:
            return QStringLiteral("Stop Restore");
        case LongOperationState::Done:
            return QStringLiteral("Done Restore");
    }
    return QString();
}

}  // namespace

FrmPopupCombo::FrmPopupCombo(const QStringList& candidates, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmPopupCombo"));
    setWindowTitle(QStringLiteral("Select Path for Restore"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    Combo1 = Named(new QComboBox(this), "Combo1");
    // Editable, so a place not among the candidates can be typed; NoInsert keeps such a text out
    // of the list itself.
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->addItems(candidates);
    // value(0) gives an empty text for an empty list, so no candidates simply leaves the field
    // blank.
    Combo1->setEditText(candidates.value(0));
    Combo1->setMinimumWidth(420);
    // Ok is told not to accept by itself, because the handler below has to store the path before
    // the dialog closes.
    const OkCancelRow buttons = MakeOkCancelRow(this, {.okName = "ok",
                                                       .okCaption = QStringLiteral("Ok"),
                                                       .cancelName = "Cancel",
                                                       .okAccepts = false,
                                                       .autoDefault = true});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Combo1);
    layout->addLayout(buttons.layout);
    connect(buttons.ok, &QPushButton::clicked, this, [this] {
        // Trimming turns a text of blanks only into an empty path, which reads the same as nothing
        // picked.
        SelectedRestorePath = Combo1->currentText().trimmed();
        accept();
    });
    // Cancel, Escape and the close button all end in rejected, so the path is emptied here once
    // for the three of them.
    connect(this, &QDialog::rejected, this, [this] {
        SelectedRestorePath.clear();
        Combo1->setEditText(QString());
    });
}

// The picker lives on the stack and its path is read after the modal loop ends. How it ended need
// not be asked: a rejected picker has already emptied the path.
QString FrmPopupCombo::Pick(const QStringList& candidates, QWidget* parent) {
    FrmPopupCombo picker(candidates, parent);
    ExecThenOwnerToFront(picker);
    return picker.SelectedRestorePath;
}

frmRestore::frmRestore(const QList<qint32>& ids, QWidget* parent) : LongOperationDialog(parent), ids_(ids) {
    setObjectName(QStringLiteral("frmRestore"));
    setWindowTitle(QStringLiteral("Restore"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* frame = Named(new QGroupBox(QStringLiteral("Selected Documents and versions"), this), "Frame1");
    ObjectList = Named(new QTreeWidget(frame), "ObjectList");
    ObjectList->setRootIsDecorated(false);
    ObjectList->setUniformRowHeights(true);
    ObjectList->setSelectionMode(QAbstractItemView::SingleSelection);
    // What became of each request, once it ran: a declined one reads "Skipped".
    ObjectList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("From"), QStringLiteral("Version"),
                                 QStringLiteral("To"), QStringLiteral("Result")});
    ObjectVerList = Named(new QTreeWidget(frame), "ObjectVerList");
    ObjectVerList->setRootIsDecorated(false);
    ObjectVerList->setSelectionMode(QAbstractItemView::SingleSelection);
    ObjectVerList->setHeaderLabels({QStringLiteral("From"), QStringLiteral("Version"),
                                    QStringLiteral("Restore From"), QStringLiteral("Description")});
    auto* lists = new QVBoxLayout(frame);
    lists->addWidget(Named(new QLabel(QStringLiteral("List of document(s)/file(s) to restore.  Select a "
                                                     "document/file to set a version to restore."),
                                      frame),
                           "Label2"));
    lists->addWidget(ObjectList, 3);
    lists->addWidget(Named(new QLabel(QStringLiteral("Select version to restore."), frame), "Label1"));
    lists->addWidget(ObjectVerList, 2);

    // The two radio buttons share a parent, which makes them exclusive in Qt; chooseTarget()
    // therefore looks at OptNewFile alone.
    OptOriginalFile =
        Named(new QRadioButton(QStringLiteral("Restore to original file."), this), "OptOriginalFile",
              QStringLiteral("Restores original file with the selected version."));
    OptNewFile = Named(new QRadioButton(QStringLiteral("Restore as new entry."), this), "OptNewFile",
                       QStringLiteral("Restores a version as a new entry in KLV  with a new file name."));
    // Checks the button only. setChecked does not emit clicked, so the rows keep the target they
    // were listed with until the user clicks one.
    OptOriginalFile->setChecked(true);
    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    // The hidden bar keeps its place in the layout, so nothing shifts when the run shows it.
    QSizePolicy keep = ProgressBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ProgressBar->setSizePolicy(keep);
    ProgressBar->hide();
    Ok = Named(new QPushButton(caption(LongOperationState::NotStarted), this), "Ok",
               QStringLiteral("Press to begin restore."));
    Ok->setDefault(true);

    auto* bottom = new QGridLayout;
    bottom->addWidget(OptOriginalFile, 0, 0);
    bottom->addWidget(OptNewFile, 1, 0);
    bottom->addWidget(ProgressBar, 0, 1);
    bottom->addWidget(Ok, 1, 2);
    bottom->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(bottom);
    resize(720, 470);
    ObjectVerList->header()->setStretchLastSection(true);
    // The name takes what the others, each as wide as its texts, leave: every column stays in sight.
    ObjectList->header()->setStretchLastSection(false);
    ObjectList->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    // Starting from zero leaves the widths to the sample texts given below.
    for (int column : {FromColumn, VersionColumn, ToColumn, ResultColumn})
        ObjectList->setColumnWidth(column, 0);
    WidenColumnFor(ObjectList, FromColumn,
                   {QStringLiteral("Archive"), QStringLiteral("Migrate"), QStringLiteral("Not Restorable")});
    WidenColumnFor(ObjectList, VersionColumn, {QStringLiteral("Version"), QStringLiteral("Ver999")});
    WidenColumnFor(ObjectList, ToColumn, {QStringLiteral("Orig"), QStringLiteral("New")});
    WidenColumnFor(ObjectList, ResultColumn, {QStringLiteral("Restored"), QStringLiteral("Not restored")});
    ObjectVerList->setColumnWidth(0, 70);
    ObjectVerList->setColumnWidth(1, 70);
    ObjectVerList->setColumnWidth(2, 250);

    // Makes a slot from a member function and the name used for it in error reports:
    // "ObjectList_Click" becomes "frmRestore.ObjectList_Click". The slot keeps only the pointer to
    // the name, so a string literal has to be passed.
    const auto guarded = [this](const char* handler, void (frmRestore::*fn)()) {
        return [this, handler, fn] {
            RunGuarded(kSource + QLatin1Char('.') + QLatin1String(handler), [this, fn] { (this->*fn)(); });
        };
    };
    // Follows the selection rather than the mouse, so moving with the arrow keys shows the
    // versions too.
    connect(ObjectList, &QTreeWidget::itemSelectionChanged, this,
            guarded("ObjectList_Click", &frmRestore::showVersions));
    connect(ObjectVerList, &QTreeWidget::itemClicked, this,
            guarded("ObjectVerList_ItemClick", &frmRestore::chooseVersion));
    // Activation covers the keyboard. Where a double-click fires both signals the handler runs
    // again, which only writes the same texts a second time.
    connect(ObjectVerList, &QTreeWidget::itemActivated, this,
            guarded("ObjectVerList_ItemClick", &frmRestore::chooseVersion));
    // clicked rather than toggled: pressing the button that is already checked still applies its
    // target, which is how a second row gets the same choice as the first.
    connect(OptOriginalFile, &QRadioButton::clicked, this,
            guarded("OptOriginalFile_Click", &frmRestore::chooseTarget));
    connect(OptNewFile, &QRadioButton::clicked, this, guarded("OptNewFile_Click", &frmRestore::chooseTarget));
    connect(Ok, &QPushButton::clicked, this,
            [this] { RunGuarded(kSource + QStringLiteral(".Ok_Click"), [this] { run_.press(); }); });

    // The run is fetched through a function because restores_ is empty until begin() creates it.
    DriveBatchRun(run_, {[this] { return restores_.get(); }, [this] { return begin(); }}, ProgressBar);
    bindStartButton(Ok, caption);
    // Takes back the wait cursor that begin() set for the run.
    connect(&run_, &LongOperation::stateChanged, this, [this](LongOperationState state) {
        if (state == LongOperationState::Done) unsetCursor();
    });
    // Comes last, when the lists and connections exist, and under the same guard as the handlers.
    RunGuarded(kSource + QStringLiteral(".Form_Activate"), [this] { fill(); });
}

frmRestore::~frmRestore() = default;

// Loads rows_ and shows one list row for each entry, tying the two together by index.
void frmRestore::fill() {
    BusyPointer busy;
    ObjectList->clear();
    ObjectVerList->clear();
    rows_ = ListRestoreItems(ids_);
    for (int i = 0; i < rows_.size(); ++i) {
        const RestoreRow& r = rows_[i];
        auto* row = new QTreeWidgetItem(ObjectList, {r.name, r.item.From, r.item.Version, r.item.To});
        row->setData(0, Qt::UserRole, QStringLiteral("O:%1").arg(r.masterId));
        // The index into rows_ travels with the row; showVersions() and begin() use it to get back
        // to the listed entry.
        row->setData(0, Qt::UserRole + 1, i);
    }
}

// Asks for the versions of the selected document afresh at each change of selection, and leaves
// the lower list empty when nothing is selected.
void frmRestore::showVersions() {
    ObjectVerList->clear();
    const QList<QTreeWidgetItem*> selected = ObjectList->selectedItems();
    if (selected.isEmpty()) return;
    const int index = selected.first()->data(0, Qt::UserRole + 1).toInt();
    if (index < 0 || index >= rows_.size()) return;
    for (const RestoreVersionRow& v : ListRestoreVersions(rows_[index].masterId))
        new QTreeWidgetItem(ObjectVerList, {v.from, v.version, v.restoreFrom, v.description});
}

// Copies From and Version of the clicked version into the selected document's row. Only the texts
// change; rows_ keeps the proposal it was listed with, and begin() takes the texts.
void frmRestore::chooseVersion() {
    const QList<QTreeWidgetItem*> version = ObjectVerList->selectedItems();
    const QList<QTreeWidgetItem*> item = ObjectList->selectedItems();
    if (version.isEmpty() || item.isEmpty()) return;
    item.first()->setText(FromColumn, version.first()->text(0));
    item.first()->setText(VersionColumn, version.first()->text(1));
}

// Sets the target of the selected row alone, so one run can restore some documents over their
// files and others as new entries. With no row selected the click changes the button and nothing
// else.
void frmRestore::chooseTarget() {
    const QList<QTreeWidgetItem*> item = ObjectList->selectedItems();
    if (item.isEmpty()) return;
    item.first()->setText(ToColumn, OptNewFile->isChecked() ? QStringLiteral("New") : QStringLiteral("Orig"));
}

// Turns the rows into requests and sets up the run's hooks before it answers Start. An empty list
// answers Empty and creates no run.
LongOperation::Begin frmRestore::begin() {
    items_.clear();
    for (int i = 0; i < ObjectList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ObjectList->topLevelItem(i);
        // Starts from the listed entry so that what the row does not show, such as ObjectID, is
        // kept; the three columns the user can change are then laid over it.
        RestoreItem item = rows_.value(row->data(0, Qt::UserRole + 1).toInt()).item;
        item.From = row->text(FromColumn);
        item.Version = row->text(VersionColumn);
        item.To = row->text(ToColumn);
        items_ << item;
    }
    // From here the rows may no longer change, since outcomes are written back by row position.
    lockList(ObjectList);
    lockList(ObjectVerList);
    if (items_.isEmpty()) return LongOperation::Begin::Empty;
    // When a stored path cannot be reached, the run calls back here and the picker opens over this
    // dialog.
    restores_ = std::make_unique<RestoreRun>(
        [this](const QStringList& candidates) { return FrmPopupCombo::Pick(candidates, this); });
    QList<RestoreRequest> requests;
    // One request for each row in list order, with none left out: request 3 is row 3, and
    // showOutcome() relies on it.
    for (const RestoreItem& r : items_)
        requests << RestoreRequest{r.ObjectID, RestoreKindOf(r.From), r.Version, r.To};
    restores_->setRequests(requests);
    // An empty entry means not told yet, which has to stay distinct from NothingDone: the stop
    // hook below fills in only the empty ones.
    shown_ = QList<std::optional<RestoreOutcome>>(requests.size());
    std::fill(std::begin(counts_), std::end(counts_), 0);
    restores_->itemEnded = [this](int index, RestoreOutcome outcome) { showOutcome(index, outcome); };
    // The rows a stopped run will not come to say so before the message about the stop.
    restores_->stopping = [this] {
        for (int i = 0; i < shown_.size(); ++i)
            if (!shown_[i]) showOutcome(i, RestoreOutcome::NothingDone);
    };
    setCursor(Qt::WaitCursor);
    return LongOperation::Begin::Start;
}

namespace {

// How a row shows an outcome, and which of the bar's counts it goes to.
struct ShownOutcome {
    const char* text;
    int count;  // restored, skipped, not restored
};

// Failed and NothingDone differ in text but share count 2, so the bar adds both up as not
// restored.
ShownOutcome shownAs(RestoreOutcome outcome) {
    switch (outcome) {
        case RestoreOutcome::Restored:
            return {"Restored", 0};
        case RestoreOutcome::Skipped:
            return {"Skipped", 1};
        case RestoreOutcome::Failed:
            return {"Failed", 2};
        case RestoreOutcome::NothingDone:
            break;
    }
    return {"Not restored", 2};
}

}  // namespace

// Keeps each row counted once even if it is told again. A row first shown as NothingDone gives 0,
// 0, 1; told Restored later, its old count is taken off first and the result is 1, 0, 0.
void frmRestore::showOutcome(int index, RestoreOutcome outcome) {
    // An index without a row or an entry in shown_ is ignored, so neither list is read beyond its
    // end.
    if (index < 0 || index >= shown_.size() || index >= ObjectList->topLevelItemCount()) return;
    if (shown_[index]) --counts_[shownAs(*shown_[index]).count];
    shown_[index] = outcome;
    const ShownOutcome shown = shownAs(outcome);
    ++counts_[shown.count];
    ObjectList->topLevelItem(index)->setText(ResultColumn, QString::fromLatin1(shown.text));
    // The bar says how far the run got and what became of those it went through.
    ProgressBar->setFormat(QStringLiteral("%1 restored, %2 skipped, %3 not restored")
                               .arg(counts_[0])
                               .arg(counts_[1])
                               .arg(counts_[2]));
}

// ids goes in twice: first to decide between the message and the dialog, then as the argument of
// the dialog's constructor.
void ShowRestoreDialog(const QList<qint32>& ids, QWidget* parent) {
    ShowDialogOn<frmRestore>(ids, parent, {QStringLiteral("No Items to Restore."), MsgIcon::Exclamation},
                             ids);
}

// Opens the same dialog over the parent given at construction, with no message text of its own for
// an empty selection.
void RestoreDialogOffer::ShowRestoreDialog(QList<qint32>& selectedObjectIds) {
    ShowDialogOn<frmRestore>(selectedObjectIds, parent_, {}, selectedObjectIds);
}

}  // namespace klv
