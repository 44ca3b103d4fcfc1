#include "app/sync/ui/FrmSync.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/GetFolder.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/DbHost.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/database/logins/LoginStep.h"
#include "app/database/settings/KlvSettings.h"
#include "app/registration/NewDatabase.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/media/MediaFields.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/media/ui/MediaFieldsBinding.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/sync/CompareCatalogues.h"
#include "app/sync/DifferenceModel.h"
#include "app/sync/SyncSettings.h"
#include "app/sync/run/SyncRun.h"
#include "platform/fso/CanWriteToPath.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("FrmSync");

const char* const kLabel1 =
    "You can synchronize selected items from the current open database with either a new or an existing "
    "database.  When synchronizing with a new database selected items are copied to the new database.  For "
    "an "
    "existing database, synchronize compares modification date and time of entries, the selected cabinet "
    "folder heirarchy must exist in both databases.  If they dont exist, you can copy entries from source to "
    "destination database, creating a similar cabinet/folder heirarchy in the destination database.";
const char* const kLabel3 =
    "The list box displays all selected items from the source compared to corresponding items in the "
    "destination database.  The arrow keys indicate the direction of the update.  Each item entry can have "
    "three parts, the item itself, the corresponding file/doc for an electronic document item and any "
    "annotations associated with the item.  All item entries are seperated by a row of asterisks (*).  By "
    "default, new or modified entries have been selected.  To deselect an entry click on the checkbox.  You "
    "can change the direction of update, to  restore an older entry. To change the direction of update, "
    "click "
    "on the direction arrow in the column header.";
const char* const kLabel9 =
    "The list box shows all entries to synchronize, including the deselected entries.  You cannot change "
    "your "
    "selections here, to change any of your selections, press the \"Prev\" button to go back and make "
    "changes.  Press \"Synchronize\" to go ahead and synchronize the two databases.  On completion, the "
    "listbox will again compare selected entries in the two databases and show differences in the two "
    "databases, if any.  You can select/deselect items to synchronize again.";
const char* const kLabel4 =
    "Synchronize will copy new documents/files to either database. Based on your selections, you need to "
    "specify the root directory relative to which new documents will be copied.  A portable database has all "
    "files copied relative to the database directory.  This lets you, for instance using removable media "
    "such "
    "as a zip, flash drive, to move the database  from one computer to another.  You can create a portable "
    "database on a hard drive to later burn to CD, using your CD burning software.  ";

const QString kRefusedWhileLocked = QStringLiteral(
    "To make changes to your selections please use the 'Prev' button to make the appropriate changes.");

QLabel* wrapped(QWidget* parent, const char* name, const QString& text) {
    auto* label = Named(new QLabel(text, parent), name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

std::optional<DriveType> driveTypeOf(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    const std::optional<Volume> volume = DriveOf(path);
    if (!volume) return std::nullopt;
    return volume->type;
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }
QString parentFolderOf(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

// A medium field's text without its placeholder.
QString fieldText(const QString& text) {
    return text == kVolNamePlaceholder || text == kLabelPlaceholder ? QString() : text;
}

}  // namespace

FrmSync::FrmSync(const QList<qint32>& ids, QWidget* parent)
    : QDialog(parent), ids_(ids), model_(new DifferenceModel(this)) {
    setObjectName(QStringLiteral("FrmSync"));
    setWindowTitle(QStringLiteral("Synchronize Databases"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    pages_ = new PagedFrame(this);
    pages_->tabBar()->hide();
    auto* page0 = Named(new QGroupBox(QStringLiteral("Select target database to synchronize with."), this),
                        "Frame1", QStringLiteral("Select the database to synchronize with."));
    auto* list = Named(new QGroupBox(QStringLiteral("Select entries to synchronize"), this), "Frame2",
                       QStringLiteral("Set the items to be synchronized. "));
    auto* dirs = Named(
        new QGroupBox(QStringLiteral("Set source and target document root directories and media info"), this),
        "Frame3",
        QStringLiteral("Set directory and media information for copying electronic documents to "
                       "the specified media."));
    buildPage0(page0);
    buildListPage(list);
    buildDirectoriesPage(dirs);
    pages_->addPage(QStringLiteral("0"), page0);
    pages_->addPage(QStringLiteral("1"), list);
    pages_->addPage(QStringLiteral("2"), dirs);
    WizardPages = {page0, list, dirs, list};

    CmdNext = CommandButton(this, "CmdNext", QStringLiteral("Next"),
                            QStringLiteral("Press to set next values or synchronize."));
    CmdPrev = CommandButton(this, "CmdPrev", QStringLiteral("Prev"),
                            QStringLiteral("Press to go to previous settings."));
    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    QSizePolicy keep = ProgressBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ProgressBar->setSizePolicy(keep);
    ProgressBar->hide();
    // Never shown: cmdOK's enabled state is the wizard's validity flag.
    cmdOK =
        CommandButton(this, "cmdOK", QStringLiteral("OK"), QStringLiteral("Press to begin synchronization."));
    cmdCancel = CommandButton(this, "cmdCancel", QStringLiteral("Cancel"),
                              QStringLiteral("Press to cancel and exit."));
    ChkSyncAll = Named(new QCheckBox(QStringLiteral("Synchronize all"), this), "ChkSyncAll",
                       QStringLiteral("Select to synchronixe the entire database."));
    for (QWidget* w :
         {static_cast<QWidget*>(cmdOK), static_cast<QWidget*>(cmdCancel), static_cast<QWidget*>(ChkSyncAll)})
        w->hide();

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ProgressBar, 2);
    bottom->addStretch(1);
    bottom->addWidget(CmdPrev);
    bottom->addWidget(CmdNext);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(bottom);
    setMinimumSize(860, 560);
    CentreOnOwner(this, parent);

    const auto guarded = [this](const char* name, auto fn) {
        return [this, name, fn] { RunGuarded(kSource + QLatin1Char('.') + QLatin1String(name), fn); };
    };
    connect(CmdNext, &QPushButton::clicked, this, guarded("CmdNext_Click", [this] { cmdNextClick(); }));
    connect(CmdPrev, &QPushButton::clicked, this, guarded("CmdPrev_Click", [this] { cmdPrevClick(); }));
    connect(chkNewDatabase, &QCheckBox::toggled, this, [this](bool on) {
        RunGuarded(kSource + QStringLiteral(".chkNewDatabase_Click"), [&] { chkNewDatabaseClick(on); });
    });
    connect(cmdSelectTarget, &QPushButton::clicked, this,
            guarded("cmdSelectTarget_Click", [this] { cmdSelectTargetClick(); }));
    for (QRadioButton* option : {optSrcToDest, optSrcAndDest})
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on) RunGuarded(kSource + QStringLiteral(".opt_Click"), [this] { directionChosen(); });
        });
    connect(src_.addNew, &QCheckBox::toggled, this,
            guarded("ChkAddNewSrc_Click", [this] { chkAddNewSrcClick(); }));
    for (Side* side : {&dest_, &src_}) {
        connect(side->selectDirectory, &QPushButton::clicked, this,
                guarded("cmdSelDirectory_Click", [this, side] { selectDirectoryClick(*side); }));
        connect(side->portable, &QCheckBox::toggled, this,
                guarded("chkPortable_Click", [this, side] { portableClick(*side); }));
        connect(side->directory, &QLineEdit::textChanged, this,
                guarded("txtDir_Change", [this, side] { directoryChanged(*side); }));
        connect(side->volumeName, &QLineEdit::textChanged, this,
                guarded("txtVolName_Change", [this] { ValidateSyncSettings(); }));
        connect(side->label, &QComboBox::editTextChanged, this,
                guarded("cmbVolLabel_Change", [this] { ValidateSyncSettings(); }));
    }
    connect(LstSelObjects, &QTreeView::clicked, this, [this] { listClicked(); });
    connect(LstSelObjects->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        RunGuarded(kSource + QStringLiteral(".LstSelObjects_ColumnClick"), [&] { headerClicked(section); });
    });
    connect(model_, &DifferenceModel::checkRefusedWhileLocked, this,
            [this] { MsgBox(kRefusedWhileLocked, MsgButtons::OK, MsgIcon::Information, QString(), this); });

    compareRun_.count = [this] { return comparison_ ? comparison_->count() : 0; };
    compareRun_.runFrom = [this](int position) {
        const int next = comparison_->runStep(position);
        ProgressBar->setValue(next);
        return next;
    };
    connect(&compareRun_, &LongOperation::stateChanged, this, [this](LongOperationState state) {
        if (state == LongOperationState::Done) {
            RunGuarded(kSource + QStringLiteral(".Compare"), [this] { comparisonDone(); });
        } else if (state == LongOperationState::NotStarted && closeAfterPiece_) {
            QTimer::singleShot(0, this, &QDialog::reject);
        } else if (state == LongOperationState::Paused) {
            // A step that failed outright has been reported; the list stays as far as it got.
            setBusy(false);
        }
    });

    // The run of the checked rows: a piece at a time, its progress in the same bar.
    connect(&syncRun_, &LongOperation::progressed, this,
            [this](int position, int) { ProgressBar->setValue(position); });
    connect(&syncRun_, &LongOperation::stateChanged, this, [this](LongOperationState state) {
        if (state == LongOperationState::Done ||
            (state == LongOperationState::NotStarted && closeAfterPiece_))
            RunGuarded(kSource + QStringLiteral(".SynchronizeSelectedEntries"), [this] { runDone(); });
    });

    // Loading the window.
    RunGuarded(kSource + QStringLiteral(".Form_Load"), [this] {
        const DbState& s = dbstate();
        cmdOK->setEnabled(false);
        lbSrcDB->setText(fileNameOf(s.CurrentDbPath) +
                         (s.DbReadOnly ? QStringLiteral(" (Read Only)") : QString()));
        src_.directory->setText(syncfolders().LastSyncSourceFolder);
        dest_.directory->setText(syncfolders().LastSyncTargetFolder);
        Label3->show();
        Label9->hide();
        currentPage_ = 0;
        if (driveTypeOf(s.CurrentDbPath) == DriveType::Removable) src_.portable->setChecked(true);
        showPage(0);
        CmdPrev->setEnabled(false);
        chkNewDatabase->setChecked(false);
    });
}

FrmSync::~FrmSync() = default;

void FrmSync::buildPage0(QWidget* page) {
    Label1 = wrapped(page, "Label1", QString::fromLatin1(kLabel1));
    chkNewDatabase =
        Named(new QCheckBox(QStringLiteral("Set to create a new target database."), page), "chkNewDatabase",
              QStringLiteral("Set to create a new database.  All selected entries in the source "
                             "database will be copied to the new database."));
    cmdSelectTarget = CommandButton(page, "cmdSelectTarget", QStringLiteral("Select  Database"),
                                    QStringLiteral("Select a database to compare the selected entries to."));
    txtSyncDB = Named(new QLineEdit(page), "txtSyncDB",
                      QStringLiteral("Datbase from which entries will be synchronized."));
    txtSyncDB->setReadOnly(true);
    QPalette grey = txtSyncDB->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    txtSyncDB->setPalette(grey);
    optSrcToDest =
        Named(new QRadioButton(QStringLiteral("Synch from Source to Target only"), page), "optSrcToDest");
    optSrcAndDest =
        Named(new QRadioButton(QStringLiteral("Synch both Source and Target"), page), "optSrcAndDest");
    optDestToSrc =
        Named(new QRadioButton(QStringLiteral("Synch from Target to Source only"), page), "optDestToSrc");
    optSrcAndDest->setChecked(true);
    for (QRadioButton* option : {optSrcToDest, optSrcAndDest, optDestToSrc}) option->hide();

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Label1);
    layout->addSpacing(12);
    layout->addWidget(chkNewDatabase);
    layout->addWidget(cmdSelectTarget, 0, Qt::AlignLeft);
    layout->addSpacing(8);
    layout->addWidget(Named(new QLabel(QStringLiteral("Target Database Path"), page), "Label2"));
    layout->addWidget(txtSyncDB);
    layout->addStretch(1);
}

void FrmSync::buildListPage(QWidget* page) {
    Label3 = wrapped(page, "Label3", QString::fromLatin1(kLabel3));
    Label9 = wrapped(page, "Label9", QString::fromLatin1(kLabel9));
    lbSrcDB = Named(new QLabel(page), "lbSrcDB");
    lbFilterBy = Named(new QLabel(QStringLiteral("<=>"), page), "lbFilterBy");
    lbFilterBy->setAlignment(Qt::AlignCenter);
    lbDestDB = Named(new QLabel(page), "lbDestDB");
    lbDestDB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {lbSrcDB, lbFilterBy, lbDestDB}) l->setTextFormat(Qt::PlainText);
    LstSelObjects = Named(new QTreeView(page), "LstSelObjects",
                          QStringLiteral("List of items compared in the two databases.  Select items to be "
                                         "synchronized."));
    LstSelObjects->setRootIsDecorated(false);
    LstSelObjects->setUniformRowHeights(true);
    LstSelObjects->setAllColumnsShowFocus(true);
    LstSelObjects->setSelectionMode(QAbstractItemView::SingleSelection);
    LstSelObjects->setModel(model_);
    LstSelObjects->header()->setSectionsClickable(true);
    LstSelObjects->header()->setStretchLastSection(false);
    LstSelObjects->setColumnWidth(DifferenceModel::KindColumn, 56);
    LstSelObjects->setColumnWidth(DifferenceModel::SourceName, 210);
    // A date column holds a whole date and time in the user's form.
    const int dateWidth = LstSelObjects->fontMetrics().horizontalAdvance(QLocale().toString(
                              QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat)) +
                          24;
    LstSelObjects->setColumnWidth(DifferenceModel::SourceDate, dateWidth);
    LstSelObjects->setColumnWidth(DifferenceModel::DirectionColumn, 40);
    LstSelObjects->setColumnWidth(DifferenceModel::TargetDate, dateWidth);
    LstSelObjects->setColumnWidth(DifferenceModel::TargetName, 210);

    auto* names = new QHBoxLayout;
    names->addWidget(lbSrcDB, 1);
    names->addWidget(lbFilterBy, 0);
    names->addWidget(lbDestDB, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Label3);
    layout->addWidget(Label9);
    layout->addLayout(names);
    layout->addWidget(LstSelObjects, 1);
}

void FrmSync::buildSide(Side& side, QGroupBox* frame, bool target) {
    side.frame = frame;
    side.portable = Named(new QCheckBox(QStringLiteral("Portable database?"), frame),
                          target ? "chkDestPortable" : "chkSrcPortable",
                          QStringLiteral("Selecting this will add new file entries to the database same as "
                                         "\"Publish\"."));
    side.addNew = Named(new QCheckBox(target ? QStringLiteral("Add new entries to target.")
                                             : QStringLiteral("Add new entries to source."),
                                      frame),
                        target ? "ChkAddNewDest" : "ChkAddNewSrc",
                        QStringLiteral("Select to add new entries to target if they dont exist."));
    side.addNew->setChecked(true);
    side.addNew->setEnabled(false);
    side.addNew->hide();
    side.selectDirectory = CommandButton(frame, target ? "cmdSelDestDirectory" : "cmdSelSrcDirectory",
                                         QStringLiteral("Select Directory"),
                                         QStringLiteral("Select directory for new document entries."));
    side.directory = Named(new QLineEdit(frame), target ? "txtDestDir" : "txtSrcDir",
                           QStringLiteral("Select directory to add new documents."));
    side.directory->setReadOnly(true);
    QPalette grey = side.directory->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    side.directory->setPalette(grey);
    side.volumeName = Named(
        new QLineEdit(frame), target ? "txtDestVolName" : "txtSrcVolName",
        target ? QStringLiteral("Volume name of the selected media.  For a portable database to burn to "
                                "CD, the volume name for the CD.")
               : QStringLiteral("Volume name of the selected media."));
    side.label = Named(new QComboBox(frame), target ? "cmbDestVolLabel" : "cmbSrcVolLabel",
                       QStringLiteral("Label for the selected media.  "));
    side.label->setEditable(true);
    side.label->setInsertPolicy(QComboBox::NoInsert);

    auto* grid = new QGridLayout(frame);
    grid->addWidget(side.portable, 0, 0, 1, 2);
    grid->addWidget(side.selectDirectory, 1, 0);
    grid->addWidget(side.directory, 1, 1, 1, 3);
    grid->addWidget(Named(new QLabel(target ? QStringLiteral("Target media volume name.")
                                            : QStringLiteral("Source media volume name."),
                                     frame),
                          target ? "Label5" : "Label8"),
                    2, 0);
    grid->addWidget(side.volumeName, 2, 1);
    grid->addWidget(Named(new QLabel(target ? QStringLiteral("Target media label.")
                                            : QStringLiteral("Source media label."),
                                     frame),
                          target ? "Label6" : "Label7"),
                    2, 2);
    grid->addWidget(side.label, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

void FrmSync::buildDirectoriesPage(QWidget* page) {
    auto* label4 = wrapped(page, "Label4", QString::fromLatin1(kLabel4));
    auto* destFrame = Named(
        new QGroupBox(QStringLiteral("Target document root directory and media info"), page), "fraDest");
    auto* srcFrame =
        Named(new QGroupBox(QStringLiteral("Source document root directory and media info"), page), "fraSrc");
    buildSide(dest_, destFrame, true);
    buildSide(src_, srcFrame, false);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label4);
    layout->addWidget(destFrame);
    layout->addWidget(srcFrame);
    layout->addStretch(1);
}

// Pages -----------------------------------------------------------------------------------------

void FrmSync::showPage(int page) {
    currentPage_ = page;
    pages_->showPage(WizardPages[page]);
    model_->setLocked(page == 3);
}

void FrmSync::cmdNextClick() {
    if (busy_) return;
    switch (currentPage_) {
        case 0:
            if (txtSyncDB->text().isEmpty()) {
                MsgBox(QStringLiteral("Please select a database to synchronize with."), MsgButtons::OK,
                       MsgIcon::None, QString(), this);
                cmdSelectTarget->setFocus();
                return;
            }
            showPage(1);
            CmdPrev->setEnabled(true);
            return;
        case 1: {
            currentPage_ = 2;
            dest_.frame->setEnabled(false);
            src_.frame->setEnabled(false);
            const int mask = model_->fileCopyDirections();
            if (mask != 0) {
                if (mask & SyncToTarget) dest_.frame->setEnabled(true);
                if (mask & SyncToSource) src_.frame->setEnabled(true);
                showPage(2);
                return;
            }
            // No document is copied, so no directory is needed.
            enterConfirmation();
            return;
        }
        case 2:
            if (!checkSide(dest_, true) || !checkSide(src_, false)) return;
            enterConfirmation();
            return;
        case 3:
            if (!runSynchronization) {
                startRun();
                return;
            }
            runSynchronization();
            leaveConfirmation();
            showPage(1);
            recompare();
            return;
    }
}

void FrmSync::cmdPrevClick() {
    if (busy_) return;
    switch (currentPage_) {
        case 1:
            showPage(0);
            CmdPrev->setEnabled(false);
            return;
        case 2:
            showPage(1);
            return;
        case 3:
            leaveConfirmation();
            Label3->show();
            Label9->hide();
            showPage(dest_.frame->isEnabled() || src_.frame->isEnabled() ? 2 : 1);
            return;
        default:
            return;
    }
}

void FrmSync::enterConfirmation() {
    Label3->hide();
    Label9->show();
    currentPage_ = 3;
    ValidateSyncSettings();
    CmdNext->setText(QStringLiteral("Synchronize"));
    // A target that cannot be written is only compared.
    CmdNext->setEnabled(cmdOK->isEnabled() && !targetReadOnly_);
    showPage(3);
    showDestinations();
}

void FrmSync::leaveConfirmation() {
    model_->clearShownDestinations();
    CmdNext->setText(QStringLiteral("Next"));
    CmdNext->setEnabled(true);
}

void FrmSync::showDestinations() {
    const SyncSides s = sides();
    for (int row = 0; row < model_->rowCount(); ++row) {
        const DiffRow& d = model_->rowAt(row);
        if (d.kind != DiffKind::File || !model_->isChecked(row)) continue;
        if (d.direction == SyncDirection::ToTarget && !d.target.pathKnown)
            model_->setShownDestination(row, SyncDestinationPath(s.target.rootDirectory, d.source.text));
        else if (d.direction == SyncDirection::ToSource && !d.source.pathKnown)
            model_->setShownDestination(row, SyncDestinationPath(s.source.rootDirectory, d.target.text));
    }
}

bool FrmSync::checkSide(Side& side, bool target) {
    if (!side.frame->isEnabled() || !side.addNew->isChecked()) return true;
    if (side.directory->text().isEmpty()) {
        MsgBox(target ? QStringLiteral(
                            "Please select a directory for new documents copied to the target database.")
                      : QStringLiteral(
                            "Please select a directory for new documents copied to the source database."),
               MsgButtons::OK, MsgIcon::None, QString(), this);
        side.selectDirectory->setFocus();
        return false;
    }
    if (side.volumeName->text() == kVolNamePlaceholder) {
        MsgBox(QStringLiteral("Please specify a volume name for the media.\r\n"
                              "If creating a portable database on a hard drive,\r\n"
                              "make sure to use the same volume name, when burning \r\n"
                              "to CD using CD burning software."),
               MsgButtons::OK, MsgIcon::Critical, QString(), this);
        side.volumeName->setFocus();
        return false;
    }
    if (side.label->currentText() == kLabelPlaceholder) {
        MsgBox(QStringLiteral("Please specify a voume label for the media."), MsgButtons::OK, MsgIcon::None,
               QString(), this);
        side.label->setFocus();
        return false;
    }
    writePortableLabel(side);
    return true;
}

void FrmSync::writePortableLabel(Side& side) {
    const QString dir = side.directory->text();
    if (!side.portable->isChecked() || driveTypeOf(dir) != DriveType::Fixed) return;
    VolNameAndLabel label;
    if (label.InitializeKLVLabelInDir(dir)) return;
    label.SetKlvVolAndlabelInDir(dir, side.volumeName->text(), side.label->currentText(), false);
}

// Target ----------------------------------------------------------------------------------------

void FrmSync::chkNewDatabaseClick(bool checked) {
    if (checked) {
        cmdSelectTarget->setText(QStringLiteral("Select New Database"));
        dest_.addNew->setEnabled(false);
        dest_.addNew->setChecked(true);
        src_.frame->setEnabled(false);
        src_.addNew->setChecked(false);
        optDestToSrc->setChecked(false);
        optDestToSrc->setEnabled(false);
        optSrcAndDest->setEnabled(false);
        optSrcToDest->setEnabled(true);
        optSrcToDest->setChecked(true);
    } else {
        cmdSelectTarget->setText(QStringLiteral("Select Database"));
        optSrcAndDest->setChecked(true);
        dest_.addNew->setEnabled(true);
        for (QRadioButton* option : {optSrcToDest, optSrcAndDest, optDestToSrc}) option->setEnabled(true);
        src_.frame->setEnabled(true);
    }
}

void FrmSync::directionChosen() {
    const bool bothWays = optSrcAndDest->isChecked();
    src_.frame->setEnabled(bothWays);
    dest_.frame->setEnabled(true);
    lbFilterBy->setText(bothWays ? QStringLiteral("<=>") : QStringLiteral("=>"));
    model_->setDirectionMask(optDestToSrc->isChecked()   ? SyncToSource
                             : optSrcToDest->isChecked() ? SyncToTarget
                                                         : SyncBothWays);
}

void FrmSync::chkAddNewSrcClick() {
    src_.selectDirectory->setEnabled(false);
    src_.portable->setEnabled(false);
    src_.portable->setChecked(false);
    src_.directory->clear();
    model_->clear();
    if (!txtSyncDB->text().isEmpty()) recompare();
    ValidateSyncSettings();
}

void FrmSync::cmdSelectTargetClick() {
    if (busy_) return;
    const bool createNew = chkNewDatabase->isChecked();
    frmdlgconnectDB dialog;
    dialog.owner = this;
    dialog.DlgCallType =
        QLatin1String(createNew ? filedialogmode::CreateDatabase : filedialogmode::SynchronizeDatabase);
    // The open catalogue is refused here, before anything could close or replace it.
    dialog.keepOpenDatabase = true;
    dialog.Activate();
    const QString path = dialog.NewDbPath;
    txtSyncDB->setText(path);

    [&] {
        if (!path.isEmpty() && (path == dbstate().CurrentDbPath || IsCatalogueFile(path))) {
            MsgBox(QStringLiteral("Selected database is same as the current open database.\r\nSelect another "
                                  "database."),
                   MsgButtons::OK, MsgIcon::Information, QString(), this);
            txtSyncDB->clear();
            return;
        }
        if (path.isEmpty()) return;
        // An existing catalogue is written in place, with its journal beside it.
        const QFileInfo file(path);
        targetReadOnly_ = file.exists() ? !file.isWritable() || !CanWriteToPath(file.absolutePath())
                                        : !CanWriteToPath(path);
        if (createNew) {
            if (targetReadOnly_) {
                MsgBox(QStringLiteral("Write permission denied, select another media."), MsgButtons::OK,
                       MsgIcon::None, QString(), this);
                txtSyncDB->clear();
                return;
            }
            // Made beside the path and renamed over it only when complete: a file already there
            // stays whole after a failure.
            if (!CreateNewDatabase(path, false)) {
                txtSyncDB->clear();
                return;
            }
        } else if (QFileInfo::exists(path)) {
            // The other catalogue's login, when it has one, is asked on a connection of its own.
            const LoginStepOutcome login = RunLoginStep(path, dbHost(), DatabaseConnectText());
            if (login.result == LoginStepResult::Cancelled) {
                txtSyncDB->clear();
                return;
            }
        }
        lbDestDB->setText(fileNameOf(path) + (targetReadOnly_ ? QStringLiteral(" (Read Only)") : QString()));
        recompare();
        dest_.portable->setChecked(false);
        if (driveTypeOf(path) == DriveType::Removable) dest_.portable->setChecked(true);
    }();

    ValidateSyncSettings();
    if (dest_.portable->isChecked()) dest_.directory->setText(parentFolderOf(txtSyncDB->text()));
}

// Root directories ------------------------------------------------------------------------------

void FrmSync::chooseDirectory(bool targetSide, const QString& dir) {
    if (dir.isEmpty()) return;
    Side& side = targetSide ? dest_ : src_;
    (targetSide ? syncfolders().LastSyncTargetFolder : syncfolders().LastSyncSourceFolder) = dir;
    side.directory->setText(dir);
}

void FrmSync::selectDirectoryClick(Side& side) {
    const bool target = &side == &dest_;
    const QString start = target ? syncfolders().LastSyncTargetFolder : syncfolders().LastSyncSourceFolder;
    const QString chosen = BrowseForFolder(side.selectDirectory->toolTip(), true, false, this, start);
    chooseDirectory(target, chosen);
    ValidateSyncSettings();
}

void FrmSync::portableClick(Side& side) {
    if (currentPage_ == 2) {
        const bool target = &side == &dest_;
        if (side.portable->isChecked()) {
            side.directory->clear();
            side.directory->setText(parentFolderOf(target ? txtSyncDB->text() : dbstate().CurrentDbPath));
            side.selectDirectory->setEnabled(false);
        } else {
            side.selectDirectory->setEnabled(true);
            const QString dir = side.directory->text();
            if (!dir.isEmpty() && side.addNew->isChecked()) {
                const MsgResult answer =
                    MsgBox(QStringLiteral("Use ") + dir + QStringLiteral(" for new entries?"),
                           MsgButtons::OKCancel, MsgIcon::None, QString(), this);
                if (answer != MsgResult::OK) {
                    side.directory->clear();
                    side.selectDirectory->setFocus();
                    ValidateSyncSettings();
                    return;
                }
                side.directory->clear();
                side.directory->setText(dir);
            } else {
                side.directory->clear();
            }
        }
    }
    ValidateSyncSettings();
}

void FrmSync::directoryChanged(Side& side) {
    const QString dir = side.directory->text();
    MediaFields fields = ReadMediaFields(side.volumeName, side.label);
    if (!dir.isEmpty() && side.portable->isChecked() && driveTypeOf(dir) == DriveType::Fixed) {
        VolNameAndLabel label;
        const bool found = label.InitializeKLVLabelInDir(dir);
        fields.volumeName.text = found ? label.VolumeName : QString(kVolNamePlaceholder);
        fields.label.text = found ? label.MediaLabel : QString(kLabelPlaceholder);
        fields.volumeName.enabled = !found;
        fields.label.enabled = !found;
        fields.focus = MediaFocus::Unchanged;
        ApplyMediaFields(fields, side.volumeName, side.label);
        return;
    }
    if (!dir.isEmpty()) {
        if (ShowMediaVolumeInfo(dir, fields)) ApplyMediaFields(fields, side.volumeName, side.label);
        return;
    }
    fields.volumeName.text = QString(kVolNamePlaceholder);
    fields.volumeName.enabled = true;
    fields.label.list.clear();
    fields.label.text = QString(kLabelPlaceholder);
    fields.label.enabled = true;
    fields.focus = MediaFocus::Unchanged;
    ApplyMediaFields(fields, side.volumeName, side.label);
}

bool FrmSync::sideValid(const Side& side) const {
    if (!side.addNew->isChecked() || !side.frame->isEnabled()) return true;
    if (side.directory->text().isEmpty()) return false;
    // A label read from a label file is not checked again.
    if (!side.label->isEnabled()) return true;
    const QString volume = side.volumeName->text();
    const QString label = side.label->currentText();
    return !(label == kLabelPlaceholder || volume == kVolNamePlaceholder || label.isEmpty() ||
             volume.isEmpty());
}

void FrmSync::ValidateSyncSettings() {
    cmdOK->setEnabled(false);
    bool valid = false;
    const QString target = txtSyncDB->text();
    if (!target.isEmpty()) {
        const QString stored = FindStoredFile(target);
        if (!stored.isEmpty()) {
            if (QFileInfo(stored).suffix().compare(QLatin1String("klv"), Qt::CaseInsensitive) != 0) {
                MsgBox(QStringLiteral("Select a database to synchronize with."), MsgButtons::OK,
                       MsgIcon::None, QString(), this);
                return;
            }
            valid = true;
        }
    }
    valid = valid && sideValid(src_) && sideValid(dest_);
    cmdOK->setEnabled(valid);
}

SyncSides FrmSync::sides() const {
    SyncSides out;
    const auto fill = [](SyncSide& side, const Side& s, const QString& db) {
        side.databasePath = db;
        side.rootDirectory = s.directory->text();
        side.volumeName = fieldText(s.volumeName->text());
        side.label = fieldText(s.label->currentText());
        side.portable = s.portable->isChecked();
        side.enabled = s.frame->isEnabled() && s.addNew->isChecked();
    };
    fill(out.source, src_, dbstate().CurrentDbPath);
    fill(out.target, dest_, txtSyncDB->text());
    out.targetReadOnly = targetReadOnly_;
    return out;
}

// The comparison --------------------------------------------------------------------------------

QString FrmSync::targetPath() const { return txtSyncDB->text(); }

bool FrmSync::comparing() const { return busy_; }

void FrmSync::setBusy(bool busy) {
    busy_ = busy;
    // The page controls wait for the comparison; their own enabled states come back as they were.
    pages_->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void FrmSync::recompare() {
    model_->clear();
    if (targetPath().isEmpty()) return;
    CompareOptions options;
    options.addNewToSource = src_.addNew->isChecked();
    options.addNewToTarget = dest_.addNew->isChecked();
    options.synchronizeAll = ChkSyncAll->isChecked();
    comparison_ = std::make_unique<CompareInSteps>(targetPath(), ids_, options);
    compareRun_.reset();
    ProgressBar->setRange(0, comparison_->count());
    ProgressBar->setValue(0);
    ProgressBar->show();
    setBusy(true);
    compareRun_.press();
}

void FrmSync::comparisonDone() {
    setBusy(false);
    if (!comparison_) return;
    const SyncComparison& outcome = comparison_->outcome();
    model_->clear();
    model_->append(outcome.result.entries);
    if (!outcome.opened && !outcome.refusal.isEmpty()) {
        MsgBox(QStringLiteral("Access error.\r\n") + outcome.refusal, MsgButtons::OK, MsgIcon::None,
               QString(), this);
    } else if (!outcome.result.messages.isEmpty()) {
        MsgBoxWithList(QStringLiteral("Some items were not compared as they are:"), outcome.result.messages,
                       MsgButtons::OK, MsgIcon::Information, QString(), this);
    }
    comparison_.reset();
    if (model_->rowCount() > 0) {
        LstSelObjects->setCurrentIndex(model_->index(0, 0));
        model_->setDirectionHeader(DirectionMark(model_->rowAt(0).direction));
    }
    ProgressBar->setValue(ProgressBar->maximum());
}

// The run -----------------------------------------------------------------------------------------

void FrmSync::startRun() {
    run_ = std::make_unique<SyncRun>(sides(), *model_);
    const QString refusal = run_->open();
    if (!refusal.isEmpty()) {
        run_.reset();
        MsgBox(refusal, MsgButtons::OK, MsgIcon::Critical, QString(), this);
        return;
    }
    ProgressBar->setRange(0, run_->count());
    ProgressBar->setValue(0);
    ProgressBar->show();
    setBusy(true);
    syncRun_.reset();
    DriveWithRunner(syncRun_, *run_);
    syncRun_.press();
}

void FrmSync::runDone() {
    if (!run_) return;
    setBusy(false);
    run_->close();
    const SyncRunSummary summary = run_->summary();
    run_.reset();
    ProgressBar->setValue(ProgressBar->maximum());
    MsgBox(summary.text(), MsgButtons::OK, summary.failed > 0 ? MsgIcon::Exclamation : MsgIcon::Information,
           QString(), this);
    if (closeAfterPiece_) {
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    leaveConfirmation();
    showPage(1);
    recompare();
}

// The list --------------------------------------------------------------------------------------

void FrmSync::listClicked() {
    const QModelIndex current = LstSelObjects->currentIndex();
    if (model_->rowCount() == 0 || !current.isValid()) return;
    model_->setDirectionHeader(DirectionMark(model_->rowAt(current.row()).direction));
}

void FrmSync::headerClicked(int section) {
    if (section != DifferenceModel::DirectionColumn) return;
    const QModelIndex current = LstSelObjects->currentIndex();
    if (!current.isValid()) return;
    model_->flipDirection(current.row());
    model_->setDirectionHeader(DirectionMark(model_->rowAt(current.row()).direction));
}

// Closing ---------------------------------------------------------------------------------------

void FrmSync::closeEvent(QCloseEvent* event) {
    // A run that is under way ends after its piece; its summary is still shown.
    if (!syncRun_.close() || !compareRun_.close()) {
        closeAfterPiece_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void FrmSync::reject() {
    if (!syncRun_.close() || !compareRun_.close()) {
        closeAfterPiece_ = true;
        return;
    }
    QDialog::reject();
}

void ShowSyncWizard(const QList<qint32>& ids, QWidget* parent) {
    FrmSync wizard(ids, parent);
    wizard.exec();
    BringOwnerToFront(&wizard);
}

}  // namespace klv
