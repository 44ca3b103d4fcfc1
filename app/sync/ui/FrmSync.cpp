/*
 * Leads the user through synchronizing the open catalogue with another one, in four steps shown on
 * three pages: choose the target, check the differences, set the root directories, confirm.
 * Choosing a target fills targetStored_ and starts a comparison, which compareRun_ drives step by
 * step and whose rows end up in model_. The confirmed rows and the two panels' values go into a
 * SyncRun driven by run_, and its summary is followed by a new comparison. Both operations share
 * the busy_ flag, which holds back the wizard's handlers, so at most one of them is under way.
 */
#include "app/sync/ui/FrmSync.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/database/logins/LoginStep.h"
#include "app/database/settings/KlvSettings.h"
#include "app/registration/NewCatalogueFile.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/LoginThroughDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/storage/runs/ui/DriveBatchRun.h"
#include "app/sync/CompareCatalogues.h"
#include "app/sync/DifferenceModel.h"
#include "app/sync/NewSyncTarget.h"
#include "app/sync/SyncSettings.h"
#include "app/sync/run/SyncRun.h"
#include "app/sync/ui/SyncDifferencePage.h"
#include "app/sync/ui/SyncRootsPage.h"
#include "app/sync/ui/SyncSidePanel.h"
#include "app/sync/ui/SyncTargetPage.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

// Prefix of the names given to RunGuarded: with "CmdNext_Click" the handler is reported as
// "FrmSync.CmdNext_Click".
const QString kSource = QStringLiteral("FrmSync");

const QString kRefusedWhileLocked = QStringLiteral(
    "To make changes to your selections please use the 'Prev' button to make the appropriate changes.");

// No value both for an empty path and for a path whose volume cannot be found, so a comparison
// with DriveType::Removable is then simply false.
std::optional<DriveType> driveTypeOf(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    const std::optional<Volume> volume = DriveOf(path);
    if (!volume) return std::nullopt;
    return volume->type;
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }
// An empty path stays empty, since Qt does not define absolutePath for a file info without a name.
QString parentFolderOf(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

}  // namespace

// The order matters: dest() and src() come from rootsPage_, so the pages are made before anything
// touches a side, and every signal is connected before the loading block at the end sets the first
// values.
FrmSync::FrmSync(const QList<qint32>& ids, QWidget* parent)
    : LongOperationDialog(parent), ids_(ids), model_(new DifferenceModel(this)) {
    setObjectName(QStringLiteral("FrmSync"));
    setWindowTitle(QStringLiteral("Synchronize Databases"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    pages_ = new PagedFrame(this);
    pages_->tabBar()->hide();
    targetPage_ = new SyncTargetPage(this);
    listPage_ = new SyncDifferencePage(model_, this);
    rootsPage_ = new SyncRootsPage(this);
    pages_->addPage(QStringLiteral("0"), targetPage_);
    pages_->addPage(QStringLiteral("1"), listPage_);
    pages_->addPage(QStringLiteral("2"), rootsPage_);
    // Indexed by wizard step, not by page: step 3, the confirmation, shows listPage_ a second
    // time, and showPage locks its checks there.
    WizardPages = {targetPage_, listPage_, rootsPage_, listPage_};
    // Both paths are asked for at each call instead of being stored, so the panels follow a target
    // chosen later.
    dest().databasePath = [this] { return targetPage_->targetPath(); };
    src().databasePath = [] { return dbstate().CurrentDbPath; };
    // True during step 2 alone; cmdNextClick sets currentPage_ to 2 before it enables the panels,
    // so they already see themselves as shown.
    for (SyncSidePanel* side : {&dest(), &src()}) side->pageShown = [this] { return currentPage_ == 2; };

    CmdNext = CommandButton(this, "CmdNext", QStringLiteral("Next"),
                            QStringLiteral("Press to set next values or synchronize."));
    CmdPrev = CommandButton(this, "CmdPrev", QStringLiteral("Prev"),
                            QStringLiteral("Press to go to previous settings."));
    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    // The bar keeps its place in the bottom row while hidden, so the buttons do not move when
    // recompare shows it.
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
    // ChkSyncAll is hidden as well, yet recompare still reads its state for synchronizeAll.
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

    // Wraps a handler without arguments. The name is kept as a bare pointer until the signal
    // comes, so it must be a string literal; handlers that need the signal's argument call
    // RunGuarded themselves.
    const auto guarded = [this](const char* name, auto fn) {
        return [this, name, fn] { RunGuarded(kSource + QLatin1Char('.') + QLatin1String(name), fn); };
    };
    connect(CmdNext, &QPushButton::clicked, this, guarded("CmdNext_Click", [this] { cmdNextClick(); }));
    connect(CmdPrev, &QPushButton::clicked, this, guarded("CmdPrev_Click", [this] { cmdPrevClick(); }));
    connect(targetPage_, &SyncTargetPage::newDatabaseToggled, this, [this](bool on) {
        RunGuarded(kSource + QStringLiteral(".chkNewDatabase_Click"), [&] { chkNewDatabaseClick(on); });
    });
    connect(targetPage_, &SyncTargetPage::selectClicked, this,
            guarded("cmdSelectTarget_Click", [this] { cmdSelectTargetClick(); }));
    connect(targetPage_, &SyncTargetPage::directionChosen, this,
            guarded("opt_Click", [this] { directionChosen(); }));
    connect(&src(), &SyncSidePanel::addsNewToggled, this,
            guarded("ChkAddNewSrc_Click", [this] { chkAddNewSrcClick(); }));
    for (SyncSidePanel* side : {&dest(), &src()})
        connect(side, &SyncSidePanel::changed, this,
                guarded("ValidateSyncSettings", [this] { ValidateSyncSettings(); }));
    connect(listPage_, &SyncDifferencePage::rowClicked, this, [this] { listClicked(); });
    connect(listPage_, &SyncDifferencePage::headerClicked, this, [this](int section) {
        RunGuarded(kSource + QStringLiteral(".LstSelObjects_ColumnClick"), [&] { headerClicked(section); });
    });
    connect(model_, &DifferenceModel::checkRefusedWhileLocked, this,
            [this] { MsgBox(kRefusedWhileLocked, MsgButtons::OK, MsgIcon::Information, QString(), this); });

    // The comparison: a step a piece, its progress in the bar.
    driveRun(compareRun_);
    // The comparison is dropped once its rows are taken over or the wizard closes, and the
    // operation then has nothing to count.
    compareRun_.count = [this] { return comparison_ ? comparison_->count() : 0; };
    // Needs a live comparison_. runStep returns the position to go on from, which is also the
    // number of steps behind it: after the first of five steps the bar, ranged 0 to 5, stands at
    // 1.
    compareRun_.runFrom = [this](int position) {
        const int next = comparison_->runStep(position);
        ProgressBar->setValue(next);
        return next;
    };
    connect(&compareRun_, &LongOperation::stateChanged, this, [this](LongOperationState state) {
        if (state == LongOperationState::Done) {
            RunGuarded(kSource + QStringLiteral(".Compare"), [this] { comparisonDone(); });
        } else if (state == LongOperationState::Paused) {
            // A step that failed outright has been reported; the list stays as far as it got.
            setBusy(false);
        }
    });

    // The run of the checked rows: a batch at a time, its progress in the same bar.
    // The other catalogue is opened in the run's first piece: the window is served while its share
    // answers, and closing the wizard ends the wait.
    DriveBatchRun(run_,
                  {[this] { return sync_.get(); },
                   {},
                   [this](int) {
                       // refusal_ has three states: no value means open() was not called yet, an
                       // empty text that both catalogues are ready, any other text why not. The
                       // test keeps later pieces from opening again.
                       if (sync_ && !refusal_) refusal_ = sync_->open();
                   }},
                  ProgressBar, BarMoves::EachBatch);
    connect(&run_, &LongOperation::stateChanged, this, [this](LongOperationState state) {
        if (state == LongOperationState::Done)
            RunGuarded(kSource + QStringLiteral(".SynchronizeSelectedEntries"), [this] { runDone(); });
    });

    // Loading the window.
    RunGuarded(kSource + QStringLiteral(".Form_Load"), [this] {
        const DbState& s = dbstate();
        cmdOK->setEnabled(false);
        listPage_->setSourceName(fileNameOf(s.CurrentDbPath) +
                                 (s.DbReadOnly ? QStringLiteral(" (Read Only)") : QString()));
        src().setDirectory(syncfolders().LastSyncSourceFolder);
        dest().setDirectory(syncfolders().LastSyncTargetFolder);
        listPage_->showConfirmationText(false);
        currentPage_ = 0;
        if (driveTypeOf(s.CurrentDbPath) == DriveType::Removable) src().setPortable(true);
        showPage(0);
        CmdPrev->setEnabled(false);
        targetPage_->setCreatesNew(false);
    });
}

FrmSync::~FrmSync() = default;

// dest is the catalogue the user chose and src the one open in the program, whichever way a single
// row is copied.
SyncSidePanel& FrmSync::dest() const { return rootsPage_->target(); }
SyncSidePanel& FrmSync::src() const { return rootsPage_->source(); }

// Pages -----------------------------------------------------------------------------------------

void FrmSync::showPage(int page) {
    // Takes a wizard step from 0 to 3. The lock follows the step on each call, so going back from
    // 3 to 1 frees the same list for changes again.
    currentPage_ = page;
    pages_->showPage(WizardPages[page]);
    model_->setLocked(page == 3);
}

void FrmSync::cmdNextClick() {
    // The button lies outside pages_, which setBusy disables, so a click can still arrive during a
    // comparison or a run.
    if (busy_) return;
    switch (currentPage_) {
        case 0:
            if (targetPage_->targetPath().isEmpty()) {
                MsgBox(QStringLiteral("Please select a database to synchronize with."), MsgButtons::OK,
                       MsgIcon::None, QString(), this);
                targetPage_->focusSelect();
                return;
            }
            showPage(1);
            CmdPrev->setEnabled(true);
            return;
        case 1: {
            currentPage_ = 2;
            // Both panels are switched off first and then on by the bits of the mask: a document
            // going to the target needs the target's root, one going to the source needs the
            // source's. With mask 0 both stay off, which cmdPrevClick later takes as the sign that
            // step 2 was passed over.
            dest().setEnabled(false);
            src().setEnabled(false);
            const int mask = model_->fileCopyDirections();
            if (mask != 0) {
                if (mask & SyncToTarget) dest().setEnabled(true);
                if (mask & SyncToSource) src().setEnabled(true);
                showPage(2);
                return;
            }
            // No document is copied, so no directory is needed.
            enterConfirmation();
            return;
        }
        case 2:
            // The target is checked first; when it fails, the source is not asked, so one click
            // does not complain about both.
            if (!dest().check() || !src().check()) return;
            enterConfirmation();
            return;
        case 3:
            // When the runSynchronization hook is set, it stands in for the SyncRun. It has to be
            // finished when it returns, because the list is compared again right after it.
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
            listPage_->showConfirmationText(false);
            // Back to the directories if at least one side needed one, else straight to the list.
            // isEnabled also depends on the parent widgets, which holds here because busy_ is
            // false and pages_ is therefore enabled.
            showPage(dest().isEnabled() || src().isEnabled() ? 2 : 1);
            return;
        default:
            return;
    }
}

void FrmSync::enterConfirmation() {
    listPage_->showConfirmationText(true);
    currentPage_ = 3;
    // The settings were checked as they changed; the file may have gone since it was chosen.
    lookAtTargetAgain();
    // Must follow the new look: it judges targetStored_, and if that has become empty, cmdOK goes
    // off and Synchronize with it.
    ValidateSyncSettings();
    CmdNext->setText(QStringLiteral("Synchronize"));
    // A target that cannot be written is only compared.
    CmdNext->setEnabled(cmdOK->isEnabled() && !targetReadOnly_);
    showPage(3);
    showDestinations();
}

// Undoes what enterConfirmation did to the Next button. Without it a target that is read-only or
// has gone would leave Next disabled on the earlier steps too.
void FrmSync::leaveConfirmation() {
    model_->clearShownDestinations();
    CmdNext->setText(QStringLiteral("Next"));
    CmdNext->setEnabled(true);
}

// Gives each checked document row whose receiving side has no known path the place it would get:
// the receiving side's root combined with the origin's text. A row going to the target thus uses
// the target's root and the source's text. Rows with a known path keep what they show.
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

// Target ----------------------------------------------------------------------------------------

void FrmSync::chkNewDatabaseClick(bool checked) {
    targetPage_->showNewDatabaseSetting(checked);
    if (checked) {
        // A catalogue about to be created can only be filled, so adding to the target is switched
        // on and fixed, and nothing is added to the source. Unticking frees the controls again but
        // does not set the two add-new choices back.
        dest().setAddNewEnabled(false);
        dest().setAddsNew(true);
        src().setEnabled(false);
        src().setAddsNew(false);
    } else {
        dest().setAddNewEnabled(true);
        src().setEnabled(true);
    }
}

void FrmSync::directionChosen() {
    // The target panel is enabled in both cases, as either direction setting can send rows to the
    // target; the source takes part only when copying both ways.
    const bool bothWays = targetPage_->bothWays();
    src().setEnabled(bothWays);
    dest().setEnabled(true);
    listPage_->setDirectionText(bothWays ? QStringLiteral("<=>") : QStringLiteral("=>"));
    model_->setDirectionMask(targetPage_->directionMask());
}

void FrmSync::chkAddNewSrcClick() {
    // Comes before the comparison because recompare reads addsNew from this same panel. The rows
    // were found under the old choice, so they are thrown away and looked for anew.
    src().stopAddingNew();
    model_->clear();
    if (!targetPage_->targetPath().isEmpty()) recompare();
    ValidateSyncSettings();
}

void FrmSync::cmdSelectTargetClick() {
    if (busy_) return;
    const bool createNew = targetPage_->createsNew();
    frmdlgconnectDB dialog;
    dialog.owner = this;
    dialog.DlgCallType =
        QLatin1String(createNew ? filedialogmode::CreateDatabase : filedialogmode::SynchronizeDatabase);
    // The open catalogue is refused here, before anything could close or replace it.
    dialog.keepOpenDatabase = true;
    dialog.Activate();
    const QString path = dialog.NewDbPath;
    targetPage_->setTargetPath(path);
    // Forgotten before anything can fail: each early way out below leaves it empty, and
    // ValidateSyncSettings then keeps cmdOK off.
    targetStored_.clear();

    // A lambda run on the spot, so that each return gives up the choice and still reaches the
    // validation after it.
    [&] {
        if (path.isEmpty()) return;
        const auto refuseAsOpen = [&] {
            MsgBox(QStringLiteral("Selected database is same as the current open database.\r\nSelect another "
                                  "database."),
                   MsgButtons::OK, MsgIcon::Information, QString(), this);
            targetPage_->setTargetPath(QString());
        };
        // An equal path needs no look at the disk. The open catalogue reached by a differently
        // spelled path is caught below, by look->openCatalogue.
        if (path == dbstate().CurrentDbPath) return refuseAsOpen();
        // The chosen file may lie on a share that does not answer: one look through the door. A
        // disk that did not answer is said so, and nothing is chosen.
        const std::optional<SyncTargetLook> look = UnlessNotAnswering([&] {
            // The work holds copies of the path and of the catalogue's files and touches nothing
            // of the dialog.
            return ThroughDoor(path,
                               [path, open = CatalogueFiles()] { return LookAtSyncTarget(path, open); });
        });
        if (!look) {
            targetPage_->setTargetPath(QString());
            return;
        }
        if (look->openCatalogue) return refuseAsOpen();
        targetReadOnly_ = look->readOnly;
        if (createNew) {
            if (targetReadOnly_) {
                MsgBox(QStringLiteral("Write permission denied, select another media."), MsgButtons::OK,
                       MsgIcon::None, QString(), this);
                targetPage_->setTargetPath(QString());
                return;
            }
            if (!createNewTarget(path, look->old)) {
                targetPage_->setTargetPath(QString());
                return;
            }
            // The look was taken before the file was made, so its stored name no longer counts.
            targetStored_ = path;
        } else {
            if (look->exists) {
                // The other catalogue's login, when it has one, is asked on a connection of its own,
                // opened, read and closed off the window's thread; its window is asked on it.
                const std::optional<LoginStepOutcome> login =
                    UnlessNotAnswering([&] { return LoginThroughDoor(path, DatabaseConnectText()); });
                // No answer from the disk and a cancelled login end alike: the target is dropped
                // and nothing is compared.
                if (!login || login->result == LoginStepResult::Cancelled) {
                    targetPage_->setTargetPath(QString());
                    return;
                }
            }
            targetStored_ = look->stored;
        }
        listPage_->setTargetName(fileNameOf(path) +
                                 (targetReadOnly_ ? QStringLiteral(" (Read Only)") : QString()));
        recompare();
        // Cleared first, so a target on a fixed disk does not inherit the mark of a removable one
        // chosen before.
        dest().setPortable(false);
        if (look->drive == DriveType::Removable) dest().setPortable(true);
    }();

    ValidateSyncSettings();
    // A portable target keeps its documents beside the catalogue: /media/stick/plant.klv gives the
    // root /media/stick. If the choice was dropped while the mark is still set, the root becomes
    // empty.
    if (dest().isPortable()) dest().setDirectory(parentFolderOf(targetPage_->targetPath()));
}

bool FrmSync::createNewTarget(const QString& path, const fso::JudgedFile& old) {
    // Made on this machine's disk, the one way a catalogue is made, and put in place through the
    // door only when complete: a file already there stays whole after a failure, and one saved
    // since it was chosen stays as it was saved.
    const std::optional<QByteArray> bytes = NewCatalogueBytes(path, this);
    if (!bytes) return false;  // it said why
    const std::optional<QString> problem = UnlessNotAnswering([&] {
        return ThroughDoor(path,
                           [bytes = *bytes, path, old] { return PlaceNewSyncTarget(bytes, path, old); });
    });
    // No value means the disk did not answer, an empty text that the file is in place, any other
    // text is the reason to show.
    if (!problem) return false;
    if (problem->isEmpty()) return true;
    MsgBox(*problem, MsgButtons::OK, MsgIcon::Critical, QString(), this);
    return false;
}

// Root directories ------------------------------------------------------------------------------

void FrmSync::chooseDirectory(bool targetSide, const QString& dir) {
    (targetSide ? dest() : src()).chooseDirectory(dir);
}

void FrmSync::ValidateSyncSettings() {
    // Off until everything has passed, so the early return below leaves it off as well.
    cmdOK->setEnabled(false);
    bool valid = false;
    if (!targetPage_->targetPath().isEmpty() && !targetStored_.isEmpty()) {
        // Judged by the part after the last dot, in any case: "Plant.KLV" passes, "plant.klv.bak"
        // does not.
        if (QFileInfo(targetStored_).suffix().compare(QLatin1String("klv"), Qt::CaseInsensitive) != 0) {
            MsgBox(QStringLiteral("Select a database to synchronize with."), MsgButtons::OK, MsgIcon::None,
                   QString(), this);
            return;
        }
        valid = true;
    }
    // The panels are asked only while a target stands, the source first.
    valid = valid && src().valid() && dest().valid();
    cmdOK->setEnabled(valid);
}

void FrmSync::lookAtTargetAgain() {
    const QString target = targetPage_->targetPath();
    if (target.isEmpty()) return;
    // Not there, or not answering: nothing is synchronized with it.
    targetStored_ = UnlessNotAnswering([&] {
                        return ThroughDoor(target, [target] { return FindStoredFile(target); });
                    }).value_or(QString());
}

// Built afresh from the panels at each call. showDestinations and startRun both use it, so the
// places shown at the confirmation come from the same roots the run gets.
SyncSides FrmSync::sides() const {
    SyncSides out;
    out.source = src().values(dbstate().CurrentDbPath);
    out.target = dest().values(targetPage_->targetPath());
    out.targetReadOnly = targetReadOnly_;
    return out;
}

// The comparison --------------------------------------------------------------------------------

bool FrmSync::comparing() const { return busy_; }

void FrmSync::setBusy(bool busy) {
    // Set for a comparison and for a run alike; the Next, Prev and target handlers return at once
    // while it is true.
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
    if (targetPage_->targetPath().isEmpty()) return;
    CompareOptions options;
    options.addNewToSource = src().addsNew();
    options.addNewToTarget = dest().addsNew();
    options.synchronizeAll = ChkSyncAll->isChecked();
    // The other catalogue is read under the stall limit; closing the wizard ends a wait on it.
    ReadWatch watch;
    watch.stop = [this] { return compareRun_.stopRequested(); };
    // Has to exist before press(), because count and runFrom work on it and the bar takes its
    // range from it. The options are read here once, so changing a panel later needs another call.
    comparison_ =
        std::make_unique<CompareInSteps>(targetPage_->targetPath(), ids_, options, std::move(watch));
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
    // A reference into comparison_, which is why comparison_ is reset only after the rows and
    // messages have been used.
    const SyncComparison& outcome = comparison_->outcome();
    model_->clear();
    model_->append(outcome.result.entries);
    // A catalogue that could not be opened is reported with its reason; otherwise the items that
    // could not be compared properly are listed, and the rows found are kept.
    if (!outcome.opened && !outcome.refusal.isEmpty()) {
        MsgBox(QStringLiteral("Access error.\r\n") + outcome.refusal, MsgButtons::OK, MsgIcon::None,
               QString(), this);
    } else if (!outcome.result.messages.isEmpty()) {
        MsgBoxWithList(QStringLiteral("Some items were not compared as they are:"), outcome.result.messages,
                       MsgButtons::OK, MsgIcon::Information, QString(), this);
    }
    comparison_.reset();
    if (model_->rowCount() > 0) {
        listPage_->selectRow(0);
        model_->setDirectionHeader(DirectionMark(model_->rowAt(0).direction));
    }
    ProgressBar->setValue(ProgressBar->maximum());
}

// The run -----------------------------------------------------------------------------------------

void FrmSync::startRun() {
    // The checked rows are taken from the model now, and sync_ must be set before press(), since
    // the driver asks for it.
    sync_ = std::make_unique<SyncRun>(sides(), *model_);
    // A reason left from an earlier refused start would keep the run's first piece from opening
    // the other catalogue.
    refusal_.reset();
    setBusy(true);
    run_.reset();
    run_.press();
}

void FrmSync::runDone() {
    // Reached from the Done state and from runEndedByClose; whichever comes second finds sync_
    // gone and does nothing.
    if (!sync_) return;
    setBusy(false);
    // Before the summary and the new comparison: the run's connection to the other catalogue is
    // given back before recompare opens that catalogue again.
    sync_->close();
    if (refusal_ && !refusal_->isEmpty()) {
        // Nothing was run: the wizard stays on its confirmation.
        sync_.reset();
        MsgBox(*refusal_, MsgButtons::OK, MsgIcon::Critical, QString(), this);
        return;
    }
    const SyncRunSummary summary = sync_->summary();
    // Dropped before the message box, so a second entry while the box is up ends at the first
    // test.
    sync_.reset();
    ProgressBar->setValue(ProgressBar->maximum());
    MsgBox(summary.text(), MsgButtons::OK, summary.failed > 0 ? MsgIcon::Exclamation : MsgIcon::Information,
           QString(), this);
    // Closing: the summary said what was done; the dialog goes now.
    if (closePending()) return;
    leaveConfirmation();
    showPage(1);
    // The written rows are no longer differences, so the list is built anew instead of being
    // edited.
    recompare();
}

void FrmSync::runEndedByClose(LongOperation& run) {
    // A run stopped by the close still shows what it did.
    if (&run == &run_)
        RunGuarded(kSource + QStringLiteral(".SynchronizeSelectedEntries"), [this] { runDone(); });
    // A comparison stopped by the close lets the other catalogue go at once.
    if (&run == &compareRun_) comparison_.reset();
}

// The list --------------------------------------------------------------------------------------

void FrmSync::listClicked() {
    const int row = listPage_->currentRow();
    if (model_->rowCount() == 0 || row < 0) return;
    model_->setDirectionHeader(DirectionMark(model_->rowAt(row).direction));
}

void FrmSync::headerClicked(int section) {
    if (section != DifferenceModel::DirectionColumn) return;
    const int row = listPage_->currentRow();
    // A click on the direction header turns the current row alone; without one there is nothing to
    // turn. The header's mark is then read back from the row, so it shows what the model really
    // holds.
    if (row < 0) return;
    model_->flipDirection(row);
    model_->setDirectionHeader(DirectionMark(model_->rowAt(row).direction));
}

void ShowSyncWizard(const QList<qint32>& ids, QWidget* parent) {
    ShowDialogOn<FrmSync>(ids, parent, {}, ids);
}

}  // namespace klv
