/*
 * Drives one result list from three tabs: a folder scan, a database validation and a volume
 * validation. A run goes from a button's handler through beginBusy to a worker function that calls
 * the pace function between steps, then through endBusy and finishStop to the list model and a
 * message. The pace function lets the event loop run inside the work, so other handlers can be
 * entered during it; the busy, cancel and unload flags tell them what they may do. The folder last
 * chosen and the set of excluded types carry over from one scan to the next. The window's height
 * is fixed and worked out again whenever the progress line or the list appears or goes.
 */
#include "app/scan/ui/ScanDirs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/GetFolder.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/CabinetTreeModel.h"
#include "app/explorer/ui/CabinetTreeView.h"
#include "app/scan/WatchedFolders.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/layers/TransformStoredFile.h"
#include "app/storage/media/MediaLists.h"
#include "app/storage/opening/ShellOpen.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// Design sizes, in pixels: the list's height and the widths of its first three columns.
constexpr int kListHeight = 233;
// The width asked for at opening. The width the window really gets is kept in loadWidth_, and
// column scaling is measured against that.
constexpr int kDesignWidth = 479;
// The widths at the opening size; scaleColumns multiplies them as the window is widened.
const int kColumnWidths[] = {133, 167, 133};

const char* const kListTip = "List of new/modified files in directory/sub directories.";
const char* const kInvalidTip =
    "List of items with invalid file paths.  Files have either moved or have been deleted.";

QPushButton* button(const QString& caption, const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setToolTip(tip);
    return b;
}

// Matches on the object name and looks only at the menu's own actions, not into submenus. A null
// menu or an unknown name gives null, which enable() passes over, so a menu not yet handed over
// does no harm.
QAction* itemOf(QMenu* menu, const QString& name) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == name) return a;
    return nullptr;
}

// Commands this version does not have stay off whatever the rule says.
void enable(QMenu* menu, const QString& name, bool on) {
    // An action without the property reads as false here and simply follows the rule passed in.
    if (QAction* a = itemOf(menu, name)) a->setEnabled(on && !a->property("klvUnavailable").toBool());
}

}  // namespace

// Returned by reference because callers assign to it. It is shared by every instance of the
// window, so a new window starts with the folder the previous one used.
QString& LastScanFolder() {
    static QString folder;
    return folder;
}

// The order matters: the pages, the progress line and the list must exist before the heights are
// measured, and the boxes are filled last because filling them needs the controls and the current
// database.
ScanDirs::ScanDirs(const QString& explorerKey, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ScanDirs"));
    setWindowTitle(QStringLiteral("Find new/modified files ..."));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint & ~Qt::WindowContextHelpButtonHint);

    TabStrip1 = new QTabWidget(this);
    const struct {
        const char* caption;
        const char* tip;
    } tabs[] = {{"Look", "Use this to look for new/modified files in volume directories."},
                {"Validate DB", "Use this option to validate DB and that all files exist."},
                {"Validate Volume", "Use this option to validate volumes for documents/files."}};
    for (const auto& t : tabs) {
        auto* page = new QWidget(TabStrip1);
        const int i = TabStrip1->addTab(page, QString::fromLatin1(t.caption));
        TabStrip1->setTabToolTip(i, QString::fromLatin1(t.tip));
    }
    buildLook(TabStrip1->widget(0));
    buildValidateDb(TabStrip1->widget(1));
    buildValidateVolume(TabStrip1->widget(2));

    Progress = new QLabel(this);
    Progress->setTextFormat(Qt::PlainText);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->hide();

    files_ = new QTreeView(this);
    files_->setObjectName(QStringLiteral("Files"));
    files_->setModel(&model_);
    files_->setRootIsDecorated(false);
    files_->setUniformRowHeights(true);
    files_->setAllColumnsShowFocus(true);
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No click or key starts an edit, which leaves the double click free to open files. Only the
    // explicit edit() call in startRename opens the name editor.
    files_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    files_->setContextMenuPolicy(Qt::CustomContextMenu);
    files_->setToolTip(QString::fromLatin1(kListTip));
    files_->setFixedHeight(kListHeight);
    files_->header()->setSectionsClickable(true);
    files_->header()->setStretchLastSection(false);
    listToolTip_ = files_->toolTip();
    connect(files_->header(), &QHeaderView::sectionClicked, this, [this](int c) { columnClicked(c); });
    connect(files_, &QTreeView::doubleClicked, this,
            [this] { RunGuarded(QStringLiteral("Files_DblClick"), [this] { doubleClicked(); }); });
    connect(files_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { showPopup(p); });
    connect(&model_, &ScanListModel::renameRequested, this, &ScanDirs::renameRow);
    // Which columns stretch depends on the list's owner, so the widths are worked out again after
    // every reset of the model.
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] { scaleColumns(); });
    // A validation list follows the item news: a deleted item's row goes at once. News of
    // another database is not for its rows.
    connect(&currentDatabase(), &CurrentDatabase::objectsChanged, this,
            [this](const QList<qint32>& ids, ItemChange what) {
                if (what == ItemChange::Removed && validatedDb_ == dbstate().CurrentDbPath)
                    model_.removeItemRows(ids);
            });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabStrip1);
    layout->addWidget(Progress);
    layout->addWidget(files_);
    // Connected only now because adding the first tab already emits currentChanged, and
    // applyHeight, which it leads to, uses the list and the progress line.
    connect(TabStrip1, &QTabWidget::currentChanged, this, &ScanDirs::tabChanged);

    // The window opens without its list: the list shows once a tab filled it.
    files_->hide();
    // Both the progress line and the list are hidden at this point, and a layout leaves hidden
    // widgets out of its size hint. The height measured here is therefore that of the tabs alone,
    // the base to which applyHeight adds.
    resize(kDesignWidth, sizeHint().height());
    collapsedHeight_ = sizeHint().height();
    // Serves as the minimum width too, so the column ratio starts at 1 and the user cannot narrow
    // the window below it.
    loadWidth_ = width();
    setMinimumWidth(loadWidth_);
    applyHeight();

    // The validation tree: the current database's cabinets and folders, the explorer's node chosen.
    tree_ = new CabinetTreeModel(&images_, false, this);
    Folders->setModel(tree_);
    RunGuarded(QStringLiteral("ScanDirs.Load"), [&] {
        FillCabinetTree(dbstate().CurrentDbPath, QString(), Folders);
        // An empty or unknown key gives an invalid index, and the tree then keeps whatever current
        // node the filling left.
        const QModelIndex node = tree_->indexOfKey(explorerKey);
        if (node.isValid()) Folders->setCurrentIndex(node);
    });
    fillFolderCombo();
    RunGuarded(QStringLiteral("ScanDirs.Load"), [&] {
        cmbVolumeName->addItems(
            GetVolumeNames(dbstate().CurrentDbPath, {QStringLiteral("Object"), QStringLiteral("Migration")}));
        if (cmbVolumeName->count() > 0) cmbVolumeName->setCurrentIndex(0);
        // Called by hand because the box's activated signal comes only from the user, not from
        // setCurrentIndex. It must follow the choice of a volume, whose name it reads.
        fillVolumeLabels();
    });
    excluded_.clear();
}

ScanDirs::~ScanDirs() = default;

void ScanDirs::buildLook(QWidget* page) {
    auto* frame = new QGroupBox(QStringLiteral("Look for new/modified files"), page);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* look = new QGroupBox(QStringLiteral("Look for"), frame);
    look->setObjectName(QStringLiteral("Look"));
    // Radio buttons exclude each other within one parent, so the pair has a group box of its own.
    NewFiles = new QRadioButton(QStringLiteral("New unregistered files"), look);
    Modified = new QRadioButton(QStringLiteral("Modified registered files"), look);
    NewFiles->setChecked(true);
    auto* lookLayout = new QVBoxLayout(look);
    lookLayout->addWidget(NewFiles);
    lookLayout->addWidget(Modified);

    cmbDestDir = new QComboBox(frame);
    cmbDestDir->setObjectName(QStringLiteral("cmbDestDir"));
    cmbDestDir->setToolTip(QStringLiteral("Select directory to look for documents and files."));
    // A folder can be typed as well as chosen; it joins the list once it is scanned.
    cmbDestDir->setEditable(true);
    // By default an editable box adds its text when Return is pressed. Here takeFolder alone adds
    // entries, after the folder has been checked.
    cmbDestDir->setInsertPolicy(QComboBox::NoInsert);
    // Keeps a long path from widening the box, and with it the window's size hint.
    cmbDestDir->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbDestDir->setMinimumContentsLength(12);
    // The activated signal is sent for the user's choice only, so takeFolder can set the index
    // without coming back through pickFolder.
    connect(cmbDestDir, &QComboBox::activated, this, &ScanDirs::pickFolder);
    cmdSelectFolder =
        button(QStringLiteral("Select Directory"), QStringLiteral("Select directory to search in."), frame);
    connect(cmdSelectFolder, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("cmdSelectFolder_Click"), [this] { selectFolder(); }); });
    SubFolders = new QCheckBox(QStringLiteral("Look in sub directories also."), frame);
    SubFolders->setToolTip(QStringLiteral("Look in sub directories also."));
    // Neither button ends the dialog by itself: Start runs a scan and leaves the window open, and
    // Cancel goes to cancelClicked, which acts differently while work is running.
    const OkCancelRow buttons =
        MakeOkCancelRow(frame, {.okName = nullptr,
                                .okCaption = QStringLiteral("&Start"),
                                .okTip = QStringLiteral("Press to start search."),
                                .cancelName = nullptr,
                                .cancelCaption = QStringLiteral("&Cancel"),
                                .cancelTip = QStringLiteral("Press to cancel and exit."),
                                .okAccepts = false,
                                .cancelRejects = false,
                                .autoDefault = true});
    Scan = buttons.ok;
    connect(Scan, &QPushButton::clicked, this, [this] { Scan_Click(); });
    Cancel = buttons.cancel;
    connect(Cancel, &QPushButton::clicked, this, &ScanDirs::cancelClicked);

    auto* top = new QHBoxLayout;
    top->addWidget(look);
    top->addWidget(SubFolders, 0, Qt::AlignBottom);
    top->addStretch();
    auto* in = new QHBoxLayout;
    in->addWidget(new QLabel(QStringLiteral("in"), frame));
    in->addWidget(cmbDestDir, 1);
    in->addWidget(cmdSelectFolder);
    auto* column = new QVBoxLayout(frame);
    column->addLayout(top);
    column->addLayout(in);
    column->addStretch();
    column->addLayout(buttons.layout);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(frame);
}

void ScanDirs::buildValidateDb(QWidget* page) {
    auto* frame = new QGroupBox(QStringLiteral("Validate DB"), page);
    frame->setObjectName(QStringLiteral("Frame2"));
    frame->setToolTip(
        QStringLiteral("Validates all registered electronic files exist or can be restored from an "
                       "archived/migrated version."));
    auto* which = new QGroupBox(QStringLiteral("Validate"), frame);
    which->setToolTip(QStringLiteral("Select either a cabinet/folder or the entire database to validate."));
    Option1 = new QRadioButton(QStringLiteral("Cabinet/Folders"), which);
    Option1->setToolTip(QStringLiteral("Select Cabinet/Folder to validate"));
    Option1->setChecked(true);
    Option2 = new QRadioButton(QStringLiteral("All"), which);
    Option2->setToolTip(QStringLiteral("Select to validate entire database."));
    auto* whichLayout = new QVBoxLayout(which);
    whichLayout->addWidget(Option1);
    whichLayout->addWidget(Option2);
    CheckSubFolders = new QCheckBox(QStringLiteral("Include sub folders"), frame);
    CheckSubFolders->setToolTip(QStringLiteral("Select to include sub folders."));
    CheckSubFolders->setChecked(true);
    Folders = new QTreeView(frame);
    Folders->setObjectName(QStringLiteral("Folders"));
    Folders->setHeaderHidden(true);
    Folders->setToolTip(QStringLiteral("Select Cabinet/folder to validate."));
    cmdStartValidation =
        button(QStringLiteral("Start &Validation"), QStringLiteral("Start validation of files"), frame);
    connect(cmdStartValidation, &QPushButton::clicked, this, &ScanDirs::cmdStartValidation_Click);
    cmdCancel = button(QStringLiteral("Ca&ncel"), QStringLiteral("Cancel and exit"), frame);
    connect(cmdCancel, &QPushButton::clicked, this, &ScanDirs::cancelClicked);

    auto* grid = new QGridLayout(frame);
    auto* left = new QVBoxLayout;
    left->addWidget(which);
    left->addWidget(CheckSubFolders);
    left->addStretch();
    left->addWidget(cmdStartValidation);
    left->addWidget(cmdCancel);
    grid->addLayout(left, 0, 0);
    grid->addWidget(Folders, 0, 1);
    grid->setColumnStretch(1, 1);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(frame);
}

void ScanDirs::buildValidateVolume(QWidget* page) {
    auto* frame = new QGroupBox(QStringLiteral("Validate volume"), page);
    frame->setObjectName(QStringLiteral("Frame4"));
    cmbVolumeName = new QComboBox(frame);
    cmbVolumeName->setObjectName(QStringLiteral("cmbVolumeName"));
    connect(cmbVolumeName, &QComboBox::activated, this,
            [this] { RunGuarded(QStringLiteral("cmbVolumeName_Click"), [this] { fillVolumeLabels(); }); });
    cmbVolumeLabel = new QComboBox(frame);
    cmbVolumeLabel->setObjectName(QStringLiteral("cmbVolumeLabel"));
    // A label can be typed as well as chosen; the validation takes the text as it stands in the
    // box.
    cmbVolumeLabel->setEditable(true);
    cmdStartVolumeValidation = new QPushButton(QStringLiteral("Start Volume Validation"), frame);
    connect(cmdStartVolumeValidation, &QPushButton::clicked, this, &ScanDirs::cmdStartVolumeValidation_Click);
    cmdCancelVolumeValidation = new QPushButton(QStringLiteral("Cancel Volume Validation"), frame);
    connect(cmdCancelVolumeValidation, &QPushButton::clicked, this, &ScanDirs::cancelClicked);

    auto* grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("Volume Name"), frame), 0, 0);
    grid->addWidget(cmbVolumeName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Volume Label"), frame), 1, 0);
    grid->addWidget(cmbVolumeLabel, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStartVolumeValidation);
    buttons->addWidget(cmdCancelVolumeValidation);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(frame);
}

// Offers the watched folders plus the last one used. With folders A and B watched and no last
// folder, A becomes the last one and is shown; with C as the last folder, the box holds A, B and C
// and shows C.
void ScanDirs::fillFolderCombo() {
    QStringList watched;
    RunGuarded(QStringLiteral("ScanDirs.Load"), [&] {
        // Without a database the list stays empty, and the box then offers just the last folder,
        // if there is one.
        if (const dao::DatabasePtr db = OpenCurrentDatabase()) watched = WatchedFolders(db);
    });
    cmbDestDir->addItems(watched);
    QString& last = LastScanFolder();
    // value(0) gives an empty string for an empty list, where first() or at(0) would be invalid.
    if (last.isEmpty()) last = watched.value(0);
    if (!last.isEmpty() && !watched.contains(last)) cmbDestDir->addItem(last);
    // If nothing matches, findText gives -1, which leaves the box without a choice. The comparison
    // is case-sensitive, so two spellings of a path count as two entries.
    cmbDestDir->setCurrentIndex(cmbDestDir->findText(last, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// The excluded types hold for one folder, so choosing another drops them. The comparison has to
// come before the assignment, or the two would always be equal.
void ScanDirs::pickFolder(int index) {
    const QString picked = cmbDestDir->itemText(index);
    if (picked != LastScanFolder()) excluded_.clear();
    LastScanFolder() = picked;
}

void ScanDirs::selectFolder() {
    const QString chosen = BrowseForFolder(QStringLiteral("Select directory to search in."), false, false,
                                           this, LastScanFolder(), &LookThroughDoor);
    // No folder came back, so the box and the last folder stay as they were.
    if (chosen.isEmpty()) return;
    takeFolder(chosen);
}

void ScanDirs::takeFolder(const QString& folder) {
    LastScanFolder() = folder;
    int at = cmbDestDir->findText(folder, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0) {
        cmbDestDir->addItem(folder);
        at = cmbDestDir->count() - 1;
    }
    cmbDestDir->setCurrentIndex(at);
}

std::optional<QString> ScanDirs::folderToScan() {
    const QString text = cmbDestDir->currentText();
    if (text.trimmed().isEmpty()) {
        MsgBox(QStringLiteral("Select directory to search in."), MsgButtons::OK, MsgIcon::Exclamation,
               QString(), this);
        cmbDestDir->setFocus();
        return std::nullopt;
    }
    // Gives one spelling to paths that mean the same: "/data/in/../docs/" becomes "/data/docs".
    // The cleaned form is what is compared, listed and scanned, while the message below shows the
    // text as typed.
    const QString folder = QDir::cleanPath(text);
    bool isFolder = false;
    // A relative path is never looked up, since its meaning would depend on the program's working
    // directory. It ends in the same "was not found" message as a missing folder.
    if (QDir::isAbsolutePath(folder)) {
        // The folder may lie on a disk that does not answer.
        try {
            // The lambda holds its own copy of the path and so does not depend on this function's
            // variables.
            isFolder = ThroughDoor(folder, [folder] { return QFileInfo(folder).isDir(); });
        } catch (...) {
            // A check that failed is reported with its own reason and not as a missing folder,
            // because whether the folder exists is still unknown.
            ReportCurrentException(QStringLiteral("Scan_Click"));
            return std::nullopt;
        }
    }
    if (!isFolder) {
        MsgBox(QStringLiteral("Directory: ") + text + QStringLiteral(" was not found."), MsgButtons::OK,
               MsgIcon::Exclamation, QString(), this);
        cmbDestDir->setFocus();
        return std::nullopt;
    }
    // Typed or picked from the list, a folder other than the last one starts without exclusions.
    if (folder != LastScanFolder()) excluded_.clear();
    // Must come after the comparison above, because takeFolder overwrites the last folder.
    takeFolder(folder);
    return folder;
}

void ScanDirs::fillVolumeLabels() {
    // Also removes a typed label, so that no label of the previous volume is left beside the new
    // volume's name.
    cmbVolumeLabel->clear();
    cmbVolumeLabel->addItems(GetMediaLabels(dbstate().CurrentDbPath, cmbVolumeName->currentText(),
                                            {QStringLiteral("Object"), QStringLiteral("Migration")}));
    if (cmbVolumeLabel->count() > 0) cmbVolumeLabel->setCurrentIndex(0);
}

// Builds the callback a worker calls with its running count. Each call writes the count into the
// text, lets waiting clicks and repaints through, and returns false once a stop was asked for.
// With "Entries checked: %1" and a count of 1200, an English locale shows "Entries checked:
// 1,200".
WorkPace ScanDirs::pace(const QString& what) {
    return [this, what](qint64 done) {
        Progress->setText(what.arg(QLocale().toString(done)));
        // A click on Cancel or on the close box is handled inside this call, which is why the flag
        // is read only after it. Anything else the user does can arrive here too, so the handlers
        // that start work test busy_ first.
        QCoreApplication::processEvents();
        return !cancelRequested_;
    };
}

// Each call needs a matching endBusy on every way out, also after an exception; otherwise the
// start buttons stay disabled and the window refuses to close.
void ScanDirs::beginBusy() {
    busy_ = true;
    // Clears both requests left from before, or an old one would end the new run at its first pace
    // call.
    cancelRequested_ = false;
    unloadRequested_ = false;
    SetBusyPointer(true);
    // The buttons that start or prepare work are switched off, while the Cancel buttons stay
    // usable.
    for (QPushButton* b : {Scan, cmdSelectFolder, cmdStartValidation, cmdStartVolumeValidation})
        b->setEnabled(false);
    Progress->clear();
    Progress->show();
    // Comes after show(), because applyHeight makes room for the progress line only if it is
    // visible.
    applyHeight();
    // Paints the busy state now, since the work may take a while before its first pace call.
    QCoreApplication::processEvents();
}

// Leaves the cancel and unload flags for finishStop to read. It must run before finishStop,
// because closeEvent turns a close away while busy_ is set.
void ScanDirs::endBusy() {
    busy_ = false;
    SetBusyPointer(false);
    for (QPushButton* b : {Scan, cmdSelectFolder, cmdStartValidation, cmdStartVolumeValidation})
        b->setEnabled(true);
    Progress->hide();
    applyHeight();
}

// Tells the caller whether the run was asked to stop, and uses up the request. Both flags are
// cleared, so a caller that also needs to know about the closing must copy unloadRequested_ first.
bool ScanDirs::finishStop() {
    if (!cancelRequested_) return false;
    cancelRequested_ = false;
    if (unloadRequested_) {
        unloadRequested_ = false;
        close();
    }
    return true;
}

// Collects candidates, turns them into rows under the current exclusions, shows them and records
// the folder. The folder is checked before beginBusy, so an unusable one leaves the list and the
// busy state alone.
void ScanDirs::Scan_Click() {
    if (busy_) return;
    const std::optional<QString> chosen = folderToScan();
    if (!chosen) return;
    const QString folder = *chosen;
    const ScanRequest request{folder, Modified->isChecked() ? ScanMode::Modified : ScanMode::NewFiles,
                              SubFolders->isChecked()};
    QList<ScanCandidate> candidates;
    beginBusy();
    const dao::DatabasePtr db = OpenCurrentDatabase();
    // Without a database nothing is collected, and the run goes on with an empty candidate list.
    if (db && !folder.isEmpty()) {
        RunGuarded(QStringLiteral("Scan_Click"), [&] {
            // The candidates live outside this call, so whatever has been gathered when it ends,
            // also after a stop, is still shown.
            CollectCandidateFiles(db, dbstate().CurrentDbPath, request, candidates,
                                  pace(QStringLiteral("Files looked at: %1")));
        });
    }
    QList<ScanRow> rows;
    RunGuarded(QStringLiteral("Scan_Click"), [&] { rows = ListCandidates(candidates, excluded_); });
    model_.showScan(rows);
    // A validation may have left its own tip on the list; this puts back the one for scans.
    files_->setToolTip(listToolTip_);
    // Recording writes to the database, hence the read-only test. It happens for a stopped scan as
    // well.
    if (db && !folder.isEmpty() && !dbstate().DbReadOnly)
        RunGuarded(QStringLiteral("Scan_Click"), [&] { RecordScannedFolder(db, folder); });
    // Comes after showScan, because applyHeight reads the list's owner to decide whether the list
    // is visible.
    endBusy();
    // A stopped scan has seen only part of the folder, so it must not go on to say that there are
    // no files.
    if (finishStop()) return;
    // Tests the candidates, not the rows: if files were found but none was listed because of the
    // exclusions, the message does not appear.
    if (candidates.isEmpty())
        MsgBox(QStringLiteral("There are no file(s) in ") + folder + QLatin1Char('.'), MsgButtons::OK,
               MsgIcon::None, QString(), this);
}

// The selection model gives rows in no fixed order, such as 5, 2, 9. Sorting makes the callers
// work from top to bottom: 2, 5, 9.
QList<int> ScanDirs::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : files_->selectionModel()->selectedRows()) rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Walks the rows themselves and not the selection, so the paths come in list order. With all set,
// the selection plays no part.
QStringList ScanDirs::Scan_GetFilesToRegister(bool all) const {
    QStringList paths;
    for (int r = 0; r < model_.rowCount(); ++r) {
        if (all || files_->selectionModel()->isRowSelected(r, QModelIndex())) paths.append(model_.pathAt(r));
    }
    return paths;
}

QList<qint32> ScanDirs::Scan_GetObjectList() const {
    QList<qint32> ids;
    for (int r : selectedRows()) ids.append(model_.idAt(r));
    return ids;
}

// Every row is returned, each with a flag telling whether it is selected: five rows with two
// selected give five entries, two of them flagged. Callers must read the flag.
QList<ListRow> ScanDirs::selectedListRows() const {
    QList<ListRow> rows;
    for (int r = 0; r < model_.rowCount(); ++r) {
        const bool selected = files_->selectionModel()->isRowSelected(r, QModelIndex());
        rows.append(ListRow{model_.nameAt(r), selected, model_.idAt(r)});
    }
    return rows;
}

// All keys are gathered before any row goes, since the row numbers hold only until removeTypes
// changes the list. A row with an empty key excludes nothing. The set also applies to later scans,
// until another folder is picked from the list or typed.
void ScanDirs::ScanDirsExcludeFiles() {
    for (int r : selectedRows()) {
        const QString key = ExcludedTypeKey(model_.nameAt(r));
        if (!key.isEmpty()) excluded_.insert(key);
    }
    model_.removeTypes(excluded_);
}

void ScanDirs::openSelectedFiles() {
    for (int r : selectedRows()) ShellOpen(model_.pathAt(r));
}

// Works on the focused row, whatever is selected, and moves to column 0 because the name is edited
// there. The new name comes back through the model's renameRequested signal to renameRow.
void ScanDirs::startRename() {
    const QModelIndex current = files_->currentIndex();
    if (current.isValid()) files_->edit(model_.index(current.row(), 0));
}

// The file is renamed first and the row follows only on success, so the list does not show a name
// the disk does not have.
void ScanDirs::renameRow(int row, const QString& newName) {
    // A refusal leaves the file and its row as they were; a name refused or taken without a
    // word, a failure of the system with its reason.
    const QString path = model_.pathAt(row);
    RenameResult r;
    try {
        r = ThroughDoor(path, [path, newName] { return RenameListedFile(path, newName); });
    } catch (...) {
        ReportCurrentException(QStringLiteral("ScanDirs.Rename"));
        return;
    }
    if (r.refusal == RenameRefusal::None) {
        // A rename that ends with the same path needs no change to the row.
        if (r.newPath != path) model_.renameRow(row, r.newPath);
        return;
    }
    if (const QString failure = RenameFailureText(r, path); !failure.isEmpty())
        MsgBox(failure, MsgButtons::OK, MsgIcon::Critical, QString(), this);
}

void ScanDirs::menuCommandFinished() { TabStrip1->setCurrentIndex(0); }

// The list stays visible on all tabs, so the "Look" tab can show a validation's rows. Both the tab
// and the owner are therefore tested before files are opened.
void ScanDirs::doubleClicked() {
    if (TabStrip1->currentIndex() == 0 && model_.owner() == ListOwner::Look) openSelectedFiles();
}

// The direction flips only when the same column is clicked again, and another column takes over
// the direction in force. Clicking column 0 twice sorts it ascending, then descending; a click on
// column 1 after that sorts it descending.
void ScanDirs::columnClicked(int column) {
    if (column == sortColumn_)
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = column;
    model_.sort(column, sortOrder_);
    files_->header()->setSortIndicatorShown(true);
    files_->header()->setSortIndicator(column, sortOrder_);
}

// The open tab and the chosen mode decide which menu appears, and its items are set just before it
// opens so that they match the selection at that moment.
void ScanDirs::showPopup(const QPoint& at) {
    QMenu* menu = nullptr;
    // Items 1, 4 and 5 of the new-files menu need at least one selected row; item 7 does not.
    const bool anySelected = files_->selectionModel()->hasSelection();
    if (TabStrip1->currentIndex() == 0 && NewFiles->isChecked()) {
        menu = menuNew_;
        for (int i : {1, 4, 5}) enable(menu, QStringLiteral("monitor1(%1)").arg(i), anySelected);
        enable(menu, QStringLiteral("monitor1(7)"), true);
    } else if (TabStrip1->currentIndex() == 0) {
        menu = menuModified_;
        for (int i : {1, 2, 4, 6}) enable(menu, QStringLiteral("refresh1(%1)").arg(i), true);
    } else {
        menu = menuValidate_;
        const QModelIndex focused = files_->currentIndex();
        // A row can keep the focus after a Ctrl-click has deselected it, so focus alone is not
        // enough to enable these items.
        const bool on =
            focused.isValid() && files_->selectionModel()->isRowSelected(focused.row(), QModelIndex());
        for (int i : {1, 2}) enable(menu, QStringLiteral("mnu_validate(%1)").arg(i), on);
    }
    // No menu was handed over for this mode, so the click has no effect.
    if (!menu) return;
    // The position is relative to the list's viewport, not to the view with its header. popup()
    // returns at once, unlike exec(), so the signal below is sent while the menu is open.
    menu->popup(files_->viewport()->mapToGlobal(at));
    emit popupShown(menu);
}

// Only the pointers are kept, without ownership: the menus must stay alive as long as this window
// can show them. A null one means no pop-up in that mode.
void ScanDirs::setPopupMenus(QMenu* newFiles, QMenu* modified, QMenu* validate) {
    menuNew_ = newFiles;
    menuModified_ = modified;
    menuValidate_ = validate;
}

void ScanDirs::cmdStartValidation_Click() {
    RunGuarded(QStringLiteral("cmdStartValidation_Click"), [this] {
        if (busy_) return;
        // An empty container together with subFolders set to true stands for the whole database,
        // the "All" choice. Otherwise the tree node's key and the check box replace both.
        QString container;
        bool subFolders = true;
        if (Option1->isChecked()) {
            subFolders = CheckSubFolders->isChecked();
            const QModelIndex node = Folders->currentIndex();
            if (!node.isValid()) {
                MsgBox(QStringLiteral("Select a cabinet or folder to validate."), MsgButtons::OK,
                       MsgIcon::Information, QString(), this);
                return;
            }
            container = tree_->keyOf(node);
        }
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return;
        beginBusy();
        ValidationOutcome outcome;
        try {
            outcome = ValidateContainers(db, dbstate().CurrentDbPath, container, subFolders,
                                         pace(QStringLiteral("Entries checked: %1")));
        } catch (...) {
            // The busy state ends before the error is shown, so the window is usable again by the
            // time the user reads it.
            endBusy();
            ReportCurrentException(QStringLiteral("cmdStartValidation_Click"));
            return;
        }
        endBusy();
        // Copied first, because finishStop clears the flag when it closes the window. After a
        // close there is no list to fill and no message to show.
        const bool closing = unloadRequested_;
        finishStop();
        if (closing) return;
        // Comes before the test for a stop, so the invalid entries a stopped run had already found
        // are listed.
        if (!outcome.invalid.isEmpty()) showInvalid(ListOwner::ValidateDb, outcome);
        // A stopped run checked only part of the entries: it claims nothing for the rest.
        if (outcome.cancelled) return;
        MsgBox(ValidationSummary(outcome), MsgButtons::OK, MsgIcon::Information, QString(), this);
    });
}

void ScanDirs::cmdStartVolumeValidation_Click() {
    RunGuarded(QStringLiteral("cmdStartVolumeValidation_Click"), [this] {
        if (busy_) return;
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return;
        const QString volName = cmbVolumeName->currentText();
        const QString label = cmbVolumeLabel->currentText();
        beginBusy();
        ValidationOutcome outcome;
        try {
            outcome = ValidateVolume(db, dbstate().CurrentDbPath, volName, label,
                                     pace(QStringLiteral("Entries checked: %1")));
        } catch (...) {
            endBusy();
            ReportCurrentException(QStringLiteral("cmdStartVolumeValidation_Click"));
            // Sends a failed run down the same path as a stopped one: no rows and no summary are
            // shown, only the message below.
            outcome.cancelled = true;
        }
        // After an exception the busy state has already ended in the handler above, so this is for
        // the normal way out.
        if (busy_) endBusy();
        const bool closing = unloadRequested_;
        finishStop();
        if (closing) return;
        if (outcome.cancelled) {
            MsgBox(QStringLiteral("Validation of volume: ") + volName + QLatin1Char(':') + label +
                       QStringLiteral(" cancelled."),
                   MsgButtons::OK, MsgIcon::None, QString(), this);
            // Unlike the database validation, a stopped volume run leaves the list as it was.
            return;
        }
        if (!outcome.invalid.isEmpty()) showInvalid(ListOwner::ValidateVolume, outcome);
        MsgBox(ValidationSummary(outcome), MsgButtons::OK, MsgIcon::Information, QString(), this);
    });
}

// Looks up the rows for the invalid ids and puts them in the list under the given owner. If the
// database cannot be had, the previous list stays.
void ScanDirs::showInvalid(ListOwner owner, const ValidationOutcome& outcome) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    const QList<ListedRow> rows = InvalidRows(db, dbstate().CurrentDbPath, outcome.invalid.ids());
    // Item ids mean something only within one database. The handler for removed items compares
    // this path with the current one before it takes rows out.
    validatedDb_ = dbstate().CurrentDbPath;
    model_.showInvalid(owner, rows);
    files_->setToolTip(QString::fromLatin1(kInvalidTip));
    // endBusy has already set the height under the previous owner, so it is worked out again now
    // that the list has rows to show.
    applyHeight();
}

// While work runs, this stops it but keeps the window open, and it withdraws a close asked for
// earlier in the same run. With no work running, it closes the window.
void ScanDirs::cancelClicked() {
    if (busy_) {
        unloadRequested_ = false;
        cancelRequested_ = true;
        return;
    }
    close();
}

void ScanDirs::tabChanged(int) { applyHeight(); }

void ScanDirs::applyHeight() {
    // Once any tab filled the list, the list stays on every tab.
    const bool withList = model_.owner() != ListOwner::None;
    files_->setVisible(withList);
    const int progress = Progress->isVisible() ? Progress->sizeHint().height() + layout()->spacing() : 0;
    const int height = collapsedHeight_ + progress + (withList ? kListHeight + layout()->spacing() : 0);
    // A minimized or maximized window keeps its size; only the list's visibility has been updated
    // by then.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) return;
    // Fixes the minimum and the maximum together, so the user can change only the width.
    setFixedHeight(height);
}

// Widens the columns in step with the window. At 958 pixels against an opening width of 479 the
// ratio is 2: a scan list gets 266, 334 and 133, and any other list gets 266 for the third column
// as well.
void ScanDirs::scaleColumns() {
    // loadWidth_ is 0 until the constructor has measured the window; a ratio of 1 then avoids a
    // division by zero.
    const double ratio = loadWidth_ > 0 ? double(width()) / loadWidth_ : 1.0;
    const int scaled = model_.owner() == ListOwner::Look ? 2 : 3;
    for (int c = 0; c < 3; ++c) {
        const int w = c < scaled ? int(kColumnWidths[c] * ratio) : kColumnWidths[c];
        files_->setColumnWidth(c, w);
    }
    // Columns from the fourth on are hidden from the user, but the model still holds them.
    for (int c = 3; c < ScanListModel::kColumns; ++c) files_->setColumnHidden(c, true);
}

void ScanDirs::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    scaleColumns();
}

// Each showing of the window starts on the first tab, whichever one was open when it was hidden.
void ScanDirs::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    TabStrip1->setCurrentIndex(0);
}

// Escape comes here without passing through closeEvent, so both need the busy test. Unlike the
// Cancel button, this also asks for the window to close once the work has stopped.
void ScanDirs::reject() {
    // Escape and the close box while work runs only ask it to stop.
    if (busy_) {
        cancelRequested_ = true;
        unloadRequested_ = true;
        return;
    }
    QDialog::reject();
}

void ScanDirs::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // The running work stops at its next pause and closes the window then.
        cancelRequested_ = true;
        unloadRequested_ = true;
        // Keeps the window open for now; finishStop calls close() again after busy_ has been
        // cleared, and that call goes through.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace klv
