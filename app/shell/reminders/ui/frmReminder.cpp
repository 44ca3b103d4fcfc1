/*
 * Shows the due memos of one subtype in a list with the selected memo's details below, and carries
 * out the user's commands on them. LoadReminderRows supplies the rows for model_; a selection,
 * made by the user or by selectRow, leads to DisplayReminder, which reads the memo afresh and
 * keeps it in shown_. The button handlers and the signals of currentDatabase() and reminderNews()
 * change the same model. The flags loading_ and selecting_ keep the window from reacting to its
 * own work. Model rows count from 0 but RemoveReminder counts from 1, so callers add one.
 */
#include "app/shell/reminders/ui/frmReminder.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/settings/LocaleObj.h"
#include "app/shell/CommandState.h"
#include "app/shell/ItemCommands.h"
#include "app/shell/reminders/ReminderStates.h"
#include "app/shell/reminders/Reminders.h"
#include "app/shell/reminders/ui/ReminderIcons.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/ErrorBox.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

constexpr int kListWidth = 450;

}  // namespace

frmReminder::frmReminder(const ReminderListConfig& config, QWidget* owner) : QWidget(nullptr), owner_(owner) {
    setObjectName(QStringLiteral("frmReminder"));
    // A fixed dialog border without minimise and maximise buttons and without a taskbar button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Reminder"));

    ReminderList = Named(new QTreeView(this), "ReminderList");
    ReminderList->setModel(&model_);
    ReminderList->setRootIsDecorated(false);
    ReminderList->setItemsExpandable(false);
    ReminderList->setUniformRowHeights(true);
    ReminderList->setSelectionMode(QAbstractItemView::SingleSelection);
    ReminderList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ReminderList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ReminderList->setFixedSize(kListWidth, 150);
    // The name column takes what the start leaves, so no scroll bar appears for a few pixels.
    ReminderList->header()->setStretchLastSection(true);
    // Column 2 stays in the model without being displayed. This has to follow setModel, because
    // the header has no sections to hide before that.
    ReminderList->setColumnHidden(2, true);

    lbStartDate = Named(new QLabel(QStringLiteral("Start Date"), this), "lbStartDate");
    lbEndDate = Named(new QLabel(QStringLiteral("End Date"), this), "lbEndDate");
    LbReminder = Named(new QLabel(QStringLiteral("Reminder"), this), "LbReminder");
    lbStatus = Named(new QLabel(QStringLiteral("Status"), this), "lbStatus");
    txtStartDate = Named(new QLineEdit(this), "txtStartDate");
    txtStartDate->setReadOnly(true);
    txtStartDate->setEnabled(false);
    txtStartDate->setToolTip(QStringLiteral("Start date of selected reminder/to-do."));
    txtEndDate = Named(new QLineEdit(this), "txtEndDate");
    txtEndDate->setEnabled(false);
    txtEndDate->setToolTip(QStringLiteral("End date of selected reminder/to-do."));
    Reminder = Named(new QPlainTextEdit(this), "Reminder");
    Reminder->setReadOnly(true);
    Reminder->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Reminder->setFixedHeight(90);
    Reminder->setToolTip(QStringLiteral("Description of selected reminder/to-do."));
    cbStatus = Named(new QComboBox(this), "cbStatus");
    cbStatus->setEditable(false);
    cbStatus->setMinimumWidth(160);
    cbStatus->setToolTip(QStringLiteral("Current status, select to set new status."));

    cmdProperties = CommandButton(this, "cmdProperties", "&Properties", "Press to view properties.");
    cmdDelete = CommandButton(this, "cmdDelete", "&Delete", "Press to delete selected reminder/to-do.");
    cmdRefresh = CommandButton(this, "cmdRefresh", "&Refresh", "Press to refresh list.");
    cmdCancel = CommandButton(this, "cmdCancel", "&Cancel", "Press to cancel and exit.");
    // Without a Properties dialog the button stays visible but disabled, and a second tooltip line
    // gives the reason.
    if (!HasPropertiesDialog()) {
        cmdProperties->setEnabled(false);
        cmdProperties->setToolTip(cmdProperties->toolTip() + QLatin1Char('\n') +
                                  QString::fromLatin1(kNotInThisVersion));
    }

    auto* dates = new QGridLayout;
    dates->addWidget(lbStartDate, 0, 0);
    dates->addWidget(txtStartDate, 1, 0);
    dates->addWidget(lbEndDate, 0, 1);
    dates->addWidget(txtEndDate, 1, 1);
    auto* status = new QHBoxLayout;
    status->addWidget(lbStatus);
    status->addWidget(cbStatus);
    status->addStretch(1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdProperties, cmdDelete, cmdRefresh, cmdCancel}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ReminderList);
    layout->addLayout(dates);
    layout->addWidget(LbReminder);
    layout->addWidget(Reminder);
    layout->addLayout(status);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so the user cannot resize it and it follows the
    // layout if the contents change size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The selection model exists only since setModel above. Setting another model later would
    // replace it, and this connection would have to be made again.
    connect(ReminderList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // selectRow shows the memo itself, so the change it causes is ignored here;
                // otherwise each such selection would read the memo twice.
                if (selecting_ || !current.isValid()) return;
                RunGuarded(QStringLiteral("frmReminder.ReminderList_Click"),
                           [&] { DisplayReminder(model_.rowAt(current.row()).id); });
            });
    connect(cbStatus, &QComboBox::activated, this,
            [this] { RunGuarded(QStringLiteral("frmReminder.cbStatus_Click"), [&] { cbStatus_Click(); }); });
    connect(cmdProperties, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("frmReminder.cmdProperties_Click"), [&] { cmdProperties_Click(); });
    });
    connect(cmdDelete, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("frmReminder.cmdDelete_Click"), [&] { cmdDelete_Click(); });
    });
    connect(cmdRefresh, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("frmReminder.cmdRefresh_Click"), [&] { cmdRefresh_Click(); });
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("frmReminder.cmdCancel_Click"), [&] { cmdCancel_Click(); });
    });
    connect(&currentDatabase(), &CurrentDatabase::objectsChanged, this, &frmReminder::followNews);
    // The signal carries a subtype, and a window of another subtype ignores it.
    connect(&reminderNews(), &ReminderNews::reloadList, this, [this](const QString& subtype) {
        if (subtype == SubType) LoadReminderList();
    });

    // As the main window configures it: its subtype and columns, then the load (with no status
    // values yet), then captions, icon and the status values.
    SubType = config.SubType;
    ColHeader1 = config.ColHeader1;
    ColHeader2 = config.ColHeader2;
    setWindowTitle(config.caption);
    model_.setHeaders(ColHeader1, ColHeader2);
    Status.clear();
    // This call and the load both use SubType, so it has to be set by now.
    RefreshReminderStates(SubType);
    LoadReminderList();
    lbStartDate->setText(config.startCaption);
    lbEndDate->setText(config.endCaption);
    LbReminder->setText(config.textCaption);
    setWindowIcon(ReminderIcon(config.iconKey));
    // While Status was empty, DisplayReminder stopped short of filling the status box for a memo.
    // The values set here take effect when the window is shown, as Form_Activate then displays the
    // first row again.
    Status = config.Status;
}

// Opening the window can bring both events, in which case Form_Activate runs twice and merely
// repeats its work. Each later activation also returns the selection to the first row.
bool frmReminder::event(QEvent* e) {
    // Shown counts as activated too: a desktop that does not activate a new tool window would
    // otherwise leave the status box empty until a row is clicked.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        RunGuarded(QStringLiteral("frmReminder.Form_Activate"), [&] { Form_Activate(); });
    // The desktop may place a new window partly below the screen's edge.
    if (e->type() == QEvent::Show) QTimer::singleShot(0, this, [this] { KeepOnScreen(this); });
    return QWidget::event(e);
}

void frmReminder::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Going through the button runs the same guarded handler as a mouse click. Escape with a
        // modifier held goes to the base class instead.
        cmdCancel->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Gives the 0-based model row, or -1 when nothing is selected; the command handlers return at once
// on a negative value.
int frmReminder::selectedRow() const {
    const QModelIndexList rows = ReminderList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Calls DisplayReminder directly instead of relying on the selection signal, which is not sent
// when the row is already current. That way the details are read again even if the selection does
// not move. The row must exist in the model.
void frmReminder::selectRow(int row) {
    selecting_ = true;
    ReminderList->setCurrentIndex(model_.index(row, 0));
    selecting_ = false;
    DisplayReminder(model_.rowAt(row).id);
}

void frmReminder::LoadReminderList() {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    QList<ReminderRow> rows;
    std::optional<std::pair<long long, QString>> failure;
    // Statuses written while the list is built are not news for this list.
    loading_ = true;
    // A failure is remembered, not shown at once, so that loading_ is reset and the rows gathered
    // so far are in the list before the error box opens. An exception without a number of its own
    // is reported as 3000.
    try {
        LoadReminderRows(db, SubType, rows);
    } catch (const NumberedError& e) {
        failure = {e.number(), e.description()};
    } catch (const std::exception& e) {
        failure = {3000, QString::fromUtf8(e.what())};
    }
    loading_ = false;
    model_.setRows(rows);
    ReminderList->setColumnWidth(0, kListWidth / 3);
    if (failure) {
        ShowShortError(failure->first, failure->second);
        return;
    }
    // An empty list has no row to select, so the details of an earlier memo are cleared
    // explicitly.
    if (model_.rowCount() == 0) {
        DisplayReminder(0);
        return;
    }
    selectRow(0);
}

// Clears the boxes and shown_ before reading, so that a failed read cannot leave the dates or text
// of the previous memo beside the new selection.
void frmReminder::DisplayReminder(qint32 objectId) {
    txtStartDate->clear();
    txtEndDate->clear();
    Reminder->clear();
    shown_.reset();
    if (objectId == 0) {
        cbStatus->clear();
        return;
    }
    std::optional<ReminderDetails> details;
    Quietly([&] { details = ReadReminderDetails(objectId); });
    // shown_ stays empty here, which cmdProperties_Click takes as the sign that the memo could not
    // be read.
    if (!details) return;
    shown_ = details;
    txtStartDate->setText(FormatGeneralDate(details->start));
    txtEndDate->setText(FormatGeneralDate(details->end));
    Reminder->setPlainText(details->description);
    // With no status values to offer, the combo is left as it is.
    if (Status.isEmpty()) return;
    // Choosing entries here is not the user's choice: activated() is not sent, nothing is stored.
    cbStatus->clear();
    cbStatus->addItems(Status);
    cbStatus->setCurrentIndex(0);
    // A stored status must match an entry in full and in case: "completed" does not find
    // "Completed". Without a match the first entry stays selected.
    if (details->status.isValid()) {
        const int at =
            cbStatus->findText(details->status.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at >= 0) cbStatus->setCurrentIndex(at);
    }
}

// The row that moves up into the gap is selected, or the new last row if there is none. Removing 2
// of 3 selects position 2, the former third row; removing 3 of 3 lowers index to 2 and selects
// model row 1. When the list becomes empty, index is left unchanged and the details are cleared.
void frmReminder::RemoveReminder(int& index) {
    model_.removeRowAt(index - 1);
    const int count = model_.rowCount();
    if (count == 0) {
        DisplayReminder(0);
        return;
    }
    if (index > count) index = count;
    if (index < 1) index = 1;
    selectRow(index - 1);
}

void frmReminder::Form_Activate() {
    if (model_.rowCount() > 0) selectRow(0);
    // The read-only state is looked up at activation, not in the constructor.
    if (dbstate().DbReadOnly) cmdDelete->setEnabled(false);
}

void frmReminder::cbStatus_Click() {
    const int row = selectedRow();
    if (row < 0) return;
    // The text of the entry is passed on, not its position, so the wording in Status is what gets
    // handed over for storing.
    SetObjectFilePath(model_.rowAt(row).id, cbStatus->currentText(), true, true);
}

// Opens the dialog for the selected memo and then decides from freshly read details whether the
// memo still belongs in the list. It stays if its dates are still current, or if it is a to-do
// whose status box does not read Completed; otherwise its row is removed.
void frmReminder::cmdProperties_Click() {
    int row = selectedRow();
    if (row < 0) return;
    // The ID is kept across the dialog instead of the row number, because item news can add or
    // remove rows in the meantime. The row is looked up again afterwards.
    const qint32 id = model_.rowAt(row).id;
    appstate().SelectedObjectIds = {id};
    ShowPropertiesDialog();
    if (model_.rowCount() == 0) return;
    row = model_.rowOf(id);
    if (row < 0) return;
    // Reads the memo again, so shown_ and the status box used below reflect what the dialog may
    // have changed.
    DisplayReminder(id);
    int index = row + 1;
    if (!shown_) {
        // The memo can no longer be read: it leaves the list only when it is gone.
        if (!ObjectRowExists(id)) RemoveReminder(index);
        return;
    }
    // The dates as stored, never read back from their text.
    if (StillCurrent(shown_->start, shown_->end, ReminderNow())) {
        model_.setStart(row, shown_->start);
        return;
    }
    // A to-do outlives its dates: it stays listed until it is completed, while a reminder whose
    // dates are no longer current goes at once.
    if (SubType == QLatin1String(memotype::ToDo) &&
        cbStatus->currentText() != QLatin1String(memostatus::Completed))
        return;
    RemoveReminder(index);
}

void frmReminder::cmdDelete_Click() {
    const int row = selectedRow();
    if (row < 0) return;
    if (MsgBox(QStringLiteral("Permanently delete the Reminder?"), MsgButtons::OKCancel, MsgIcon::Information,
               QString(), this) != MsgResult::OK)
        return;
    // The database is opened here only as a test; if that fails, nothing is deleted.
    if (!OpenCurrentDatabase()) return;
    const qint32 id = model_.rowAt(row).id;
    // The shared deletion takes what hangs on the item with it and announces what went, which
    // takes the row out of this list; a refused deletion leaves it.
    DeleteItem(id, false, false);
    // If the deletion's news has already removed the row through followNews, rowOf finds nothing
    // and there is no more to do. A row still listed is removed only after its object is confirmed
    // gone.
    const int still = model_.rowOf(id);
    if (still >= 0 && !ObjectRowExists(id)) {
        int index = still + 1;
        RemoveReminder(index);
    }
}

void frmReminder::cmdRefresh_Click() {
    LoadReminderList();
    RefreshReminderStates(SubType);
}

void frmReminder::cmdCancel_Click() {
    // WA_DeleteOnClose deletes the window later, from the event loop, so owner_ can still be read
    // on the next line. Being a QPointer, it is null if the owner has been destroyed.
    close();
    BringToFront(owner_);
}

void frmReminder::followNews(const QList<qint32>& ids, ItemChange what) {
    // Statuses written while the list is built are not news for this list.
    if (loading_) return;
    RunGuarded(QStringLiteral("frmReminder.RefreshObjectRow"), [&] {
        if (what == ItemChange::Added) {
            // A memo of this window's kind was registered: the list is loaded again.
            for (const qint32 id : ids) {
                // One matching memo is enough, since the reload takes in all the others; the loop
                // ends there.
                const std::optional<ObjectRecord> memo = ReadCurrentObject(id);
                if (memo && memo->ObjectType == QLatin1String(objtype::Memo) && memo->Type == SubType) {
                    LoadReminderList();
                    return;
                }
            }
            return;
        }
        // The selection is noted before the loop, because removing a row selects a neighbour. An
        // ID of 0 stands for no selection.
        const int selected = selectedRow();
        const qint32 selectedId = selected < 0 ? 0 : model_.rowAt(selected).id;
        for (const qint32 id : ids) {
            // The row is looked up anew for each ID, as an earlier removal in this loop shifts the
            // rows below it. IDs not in this list are passed over.
            const int row = model_.rowOf(id);
            if (row < 0) continue;
            const std::optional<ObjectRecord> memo = ReadCurrentObject(id);
            if (!memo) {
                // A row is dropped only when its memo is gone, never on a guess.
                if (ObjectRowExists(id)) continue;
                int index = row + 1;
                RemoveReminder(index);
                continue;
            }
            model_.setRow(row, ReminderRowOf(*memo));
            // Details are read again only for the memo that was selected when the news came; the
            // other changed memos just get a new row.
            if (id == selectedId) DisplayReminder(id);
        }
    });
}

}  // namespace klv
