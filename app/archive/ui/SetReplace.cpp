/*
 * Lets the user plan and run the archiving or migrating of selected documents, with action_
 * deciding which of the two it is. The list rows hold the plan: the Action and Version texts say
 * whether an item gets a new version or replaces one, and begin() turns them into jobs. The
 * destination is a folder together with the medium noted for it, and a run starts only while both
 * still belong together. Options are read again before each batch, and results come back by object
 * id into the Completion column. That column being empty means a row has not been told its end
 * yet.
 */
#include "app/archive/ui/SetReplace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/archive/ArchMigRun.h"
#include "app/archive/ArchiveOrMigrateItem.h"
#include "app/common/AppState.h"
#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/GetFolder.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/layers/AskEncryptionKey.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/media/MediaFields.h"
#include "app/storage/media/ui/MediaFieldsBinding.h"
#include "app/storage/runs/RunMedia.h"
#include "app/storage/runs/ui/DriveBatchRun.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("SetReplace");
// Positions in ObjectList; they have to match its header labels and the texts fill() puts in a new
// row.
enum Column { NameColumn, ActionColumn, StatusColumn, VersionColumn, CompletionColumn };
// These texts are state as well as display: the handlers and begin() compare the Action column
// with them to learn what a row is to do. Two of them also caption the buttons, so a changed
// wording has to stay in one constant.
const QString kNewVersion = QStringLiteral("New Version");
const QString kNoAction = QStringLiteral("None");
const QString kReplace = QStringLiteral("Replace");

// Kept between showings for the program's run: the last free-space check found room.
bool spaceOk = false;

// Reads the id that fill() stores with each row. No row gives 0.
qint32 idOf(const QTreeWidgetItem* item) { return item ? item->data(0, Qt::UserRole + 1).toInt() : 0; }

QCheckBox* option(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    return Named(new QCheckBox(text, parent), name, tip);
}

}  // namespace

// Builds the fields, connects them, binds the run to the start button and only then fills the
// dialog, because fill() relies on handlers such as the one for LogNewVersions being connected
// already.
SetReplace::SetReplace(const QString& action, const QList<qint32>& ids, QWidget* parent)
    : LongOperationDialog(parent), action_(action), ids_(ids) {
    setObjectName(kSource);
    setWindowTitle(QStringLiteral("Create New Version or Replace"));

    Comments = Named(new QTextEdit(this), "Comments");
    // Pasted text loses its formatting, in keeping with params(), which takes the plain text.
    Comments->setAcceptRichText(false);
    Comments->setToolTip(QStringLiteral("Description of archived/migrated files."));
    Comments->setFixedHeight(56);
    Volume = Named(new QLineEdit(this), "Volume");
    Volume->setMaxLength(11);
    Volume->setToolTip(QStringLiteral("Volume Name of destination media."));
    VolLabels = Named(new QComboBox(this), "VolLabels");
    VolLabels->setEditable(true);
    VolLabels->setInsertPolicy(QComboBox::NoInsert);
    VolLabels->setToolTip(QStringLiteral("Label of destination media."));
    cmdSelectFolder =
        Named(new QPushButton(QStringLiteral("Select Destination Directory"), this), "cmdSelectFolder");
    cmdSelectFolder->setToolTip(
        QStringLiteral("Press to select destination directory for archived/migrated files."));
    txtDestDir = Named(new QLineEdit(this), "txtDestDir");
    // The path cannot be typed. It comes from the folder button or from the remembered folder, and
    // in both cases the medium is dealt with along with it.
    txtDestDir->setEnabled(false);
    txtDestDir->setToolTip(QStringLiteral("Selected directory for Archive/Migrate"));
    Compress = option(this, "Compress", QStringLiteral("Compress All"),
                      QStringLiteral("Compress all migrated/archived files."));
    Encrypt = option(this, "Encrypt", QStringLiteral("Encrypt All"),
                     QStringLiteral("Encrypt all migrated/archived files."));
    LogNewVersions = option(this, "LogNewVersions", QStringLiteral("Log New Vers."),
                            QStringLiteral("Log all migrated/archived files in database."));
    RemoveOrigFile = option(this, "RemoveOrigFile", QStringLiteral("Remove Orig. document."),
                            QStringLiteral("Remove original document."));
    ArchiveToDir = option(this, "ArchiveToDir", QStringLiteral("Archive to dir."),
                          QStringLiteral("Select to archive all files to the selected directory."));

    ObjectList = Named(new QTreeWidget(this), "ObjectList");
    ObjectList->setRootIsDecorated(false);
    ObjectList->setUniformRowHeights(true);
    ObjectList->setSelectionMode(QAbstractItemView::SingleSelection);
    ObjectList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Action"), QStringLiteral("Status"),
                                 QStringLiteral("Version"), QStringLiteral("Completion")});
    // The columns share the width as the window grows: a fifth each.
    ObjectList->header()->setSectionResizeMode(QHeaderView::Stretch);
    ObjectVerList = Named(new QTreeWidget(this), "ObjectVerList");
    ObjectVerList->setRootIsDecorated(false);
    ObjectVerList->setSelectionMode(QAbstractItemView::SingleSelection);
    ObjectVerList->setHeaderLabels(
        {QStringLiteral("Version"), QStringLiteral("Path"), QStringLiteral("Description")});
    ObjectVerList->header()->setSectionResizeMode(QHeaderView::Stretch);
    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    // The bar keeps its space while hidden, so the buttons beside it do not move when a run
    // starts.
    QSizePolicy keep = ProgressBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ProgressBar->setSizePolicy(keep);
    NewVer =
        Named(new QPushButton(kNewVersion, this), "NewVer", QStringLiteral("Press to create new version."));
    Replace = Named(new QPushButton(kReplace, this), "Replace",
                    QStringLiteral("Press to replace selected version."));
    Ok = Named(new QPushButton(action_, this), "Ok", QStringLiteral("Press to begin."));
    Ok->setDefault(true);

    auto* media = new QGridLayout;
    media->addWidget(new QLabel(QStringLiteral("Description"), this), 0, 0, Qt::AlignTop);
    media->addWidget(Comments, 0, 1, 1, 3);
    media->addWidget(new QLabel(QStringLiteral("Volume Name"), this), 1, 0);
    media->addWidget(Volume, 1, 1);
    media->addWidget(new QLabel(QStringLiteral("Label"), this), 1, 2);
    media->addWidget(VolLabels, 1, 3);
    media->addWidget(cmdSelectFolder, 2, 0, 1, 2);
    media->addWidget(txtDestDir, 2, 2, 1, 2);
    media->setColumnStretch(1, 1);
    media->setColumnStretch(3, 2);

    auto* options = new QHBoxLayout;
    for (QCheckBox* box : {Compress, Encrypt, LogNewVersions, RemoveOrigFile, ArchiveToDir})
        options->addWidget(box);
    options->addStretch();

    auto* frame = Named(new QGroupBox(QStringLiteral("Selected Items and Versions"), this), "Frame");
    auto* lists = new QVBoxLayout(frame);
    lists->addWidget(ObjectList, 3);
    lists->addWidget(new QLabel(QStringLiteral("Select version to replace."), frame));
    lists->addWidget(ObjectVerList, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ProgressBar, 1);
    buttons->addWidget(NewVer);
    buttons->addWidget(Replace);
    buttons->addWidget(Ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(media);
    layout->addLayout(options);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);
    resize(760, 520);

    // Turns a member function into a slot that runs under RunGuarded with the handler's name, for
    // example "SetReplace.NewVer_Click". Only the pointer to the name is kept, so it has to be a
    // string literal.
    const auto guarded = [this](const char* handler, auto fn) {
        return [this, handler, fn] {
            RunGuarded(kSource + QLatin1Char('.') + QLatin1String(handler), [this, fn] { (this->*fn)(); });
        };
    };
    connect(cmdSelectFolder, &QPushButton::clicked, this,
            guarded("cmdSelectFolder_Click", &SetReplace::selectFolder));
    connect(ObjectList, &QTreeWidget::itemSelectionChanged, this,
            guarded("ObjectList_Click", &SetReplace::showVersions));
    // Replace needs a version to aim at, so it follows the selection in the lower list.
    connect(ObjectVerList, &QTreeWidget::itemSelectionChanged, this,
            [this] { Replace->setEnabled(!ObjectVerList->selectedItems().isEmpty()); });
    connect(Replace, &QPushButton::clicked, this, guarded("Replace_Click", &SetReplace::replacePressed));
    connect(NewVer, &QPushButton::clicked, this, guarded("NewVer_Click", &SetReplace::newVersionPressed));
    // Goes through press(), which checks the media fields first, and not straight to the run.
    connect(Ok, &QPushButton::clicked, this, guarded("Ok_Click", &SetReplace::press));
    // An original may be removed only along with logging: switching logging off also unticks and
    // disables the removal. fill() has to allow for this when it prepares a migration.
    connect(LogNewVersions, &QCheckBox::toggled, this, [this](bool on) {
        RemoveOrigFile->setEnabled(on);
        if (!on) RemoveOrigFile->setChecked(false);
    });
    // Typing only re-evaluates the start button; the lookup of labels waits until the field is
    // left.
    connect(Volume, &QLineEdit::textChanged, this, &SetReplace::updateOkButton);
    connect(Volume, &QLineEdit::editingFinished, this, [this] {
        RunGuarded(kSource + QStringLiteral(".Volume_LostFocus"), [this] {
            MediaFields fields = ReadMediaFields(Volume, VolLabels);
            // A name left blank goes back to the placeholder, which press() recognises and
            // refuses. A disabled field is left as it is.
            if (fields.volumeName.enabled && fields.volumeName.text.trimmed().isEmpty())
                fields.volumeName.text = QString(kVolNamePlaceholder);
            // The recorded labels are looked up once the name is typed, not at every keystroke.
            FillLabelComboForVolume(fields);
            ApplyMediaFields(fields, Volume, VolLabels);
            updateOkButton();
        });
    });
    connect(VolLabels, &QComboBox::editTextChanged, this, &SetReplace::updateOkButton);
    // The same for the label: an emptied field shows its placeholder again once it is left.
    connect(VolLabels->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (VolLabels->currentText().isEmpty()) VolLabels->setEditText(QString(kLabelPlaceholder));
        updateOkButton();
    });

    // What each job is given is read afresh before each batch.
    DriveBatchRun(run_,
                  {[this] { return jobs_.get(); }, [this] { return begin(); },
                   [this](int) { jobs_->params = params(); }},
                  ProgressBar);
    // Settles the encryption key before the run goes on; the answer is false when the user gave up
    // on entering one.
    run_.beforeRunning = [this] { return settleKey(); };
    // The caption function holds its own copy of the action, so it does not reach back into the
    // dialog.
    bindStartButton(
        Ok, [action = action_](LongOperationState state) { return LongOperationCaption(state, action); });
    // The rows are completed before the message about kept originals opens, so the list behind it
    // already shows how each one ended.
    connect(&run_, &LongOperation::stateChanged, this, [this](LongOperationState state) {
        if (state != LongOperationState::Done) return;
        RunGuarded(kSource + QStringLiteral(".RunDone"), [this] {
            markRowsNotDone();
            tellOriginalsNotRemoved();
        });
    });

    RunGuarded(kSource + QStringLiteral(".Form_Load"), [this] { fill(); });
}

SetReplace::~SetReplace() = default;

// Loads the items and sets the fields to their starting values for the action, then takes up the
// remembered destination. Without an open database it returns with an empty list, and press() does
// nothing on an empty list.
void SetReplace::fill() {
    const bool archive = IsArchiveAction(action_);
    if (!OpenCurrentDatabase()) return;
    ProgressBar->hide();
    NewVer->setEnabled(false);
    // Both stay off until a row or a version is selected.
    Replace->setEnabled(false);
    {
        // The inner block ends the busy pointer with the listing, before the destination is looked
        // at.
        BusyPointer busy;
        const ArchMigListing listing = ListArchMigItems(ids_, action_);
        // Kept for checkSpace(), so a folder chosen later is measured against the same selection
        // without listing it again.
        spaceEstimate_ = listing.spaceEstimate;
        for (const ArchMigListItem& i : listing.items) {
            // A memo or a link has no document to version: nothing is done for it.
            auto* row = new QTreeWidgetItem(ObjectList, {i.name, i.hasDocument ? kNewVersion : kNoAction,
                                                         i.status, QString(), QString()});
            row->setData(0, Qt::UserRole, QStringLiteral("O:%1\\").arg(i.objectId));
            // idOf() reads this value; rowOf() finds the row of a finished job by it.
            row->setData(0, Qt::UserRole + 1, i.objectId);
        }
    }
    const QString now = QLocale::system().toString(Clock::now(), QLocale::ShortFormat);
    Compress->setChecked(true);
    Encrypt->setChecked(false);
    LogNewVersions->setChecked(true);
    // Whether to log is a choice only when archiving; a migration shows the box switched off and
    // fixed, as set below.
    LogNewVersions->setEnabled(archive);
    ArchiveToDir->setChecked(false);
    if (archive) {
        Comments->setPlainText(QStringLiteral("Archived on ") + now);
        RemoveOrigFile->setChecked(false);
    } else {
        Comments->setPlainText(QStringLiteral("Migrated on ") + now);
        LogNewVersions->setChecked(false);
        ArchiveToDir->setEnabled(false);
        // Has to follow the unticking of LogNewVersions: its toggled handler has just disabled
        // this box, and a migration offers the removal without logging. In the other order the box
        // would end up disabled.
        RemoveOrigFile->setEnabled(true);
        RemoveOrigFile->setChecked(false);
    }
    // Brings the run back to its start before updateOkButton() below reads the state.
    run_.reset();
    // The placeholders mark both fields as not filled in. A medium that is found, or noted from
    // the last time, may replace them further down.
    Volume->setText(QString(kVolNamePlaceholder));
    VolLabels->setEditText(QString(kLabelPlaceholder));
    const RememberedFolder last = appstate().LastArchiveFolder;
    // Once the folder did not answer (said), its room is not measured.
    bool answered = true;
    txtDestDir->setText(last.path);
    if (!last.path.isEmpty()) {
        // The fields are of the medium it was chosen on: no label is asked for another.
        MediaFields fields = ReadMediaFields(Volume, VolLabels);
        if (!RememberedMediumThere(last.medium, last.path, this, &answered)) {
            ShowNotedMediumInfo(last.medium, fields);
            ApplyMediaFields(fields, Volume, VolLabels);
        } else if (ShowMediaVolumeInfo(last.path, fields)) {
            ApplyMediaFields(fields, Volume, VolLabels);
        }
        destFolder_ = last.path;
        // The medium it was chosen on, not whatever lies there now: with another one there, or
        // none, Begin says the drive is not ready.
        destMedium_ = last.medium;
        // The title carries the destination, in the same form as after choosing a folder.
        setWindowTitle(action_ + QStringLiteral(" to: ") + last.path);
        // The remembered destination is measured against this selection too.
        if (answered) checkSpace();
    }
    // Comes last because the button depends on the fields, the folder and the space check
    // together.
    updateOkButton();
}

// Takes a folder, notes the medium it lies on and measures its free space. Folder and medium are
// also remembered for the next showing of the dialog.
void SetReplace::selectFolder() {
    AppState& app = appstate();
    // The title names what is chosen, not what the button does.
    const QString title = IsArchiveAction(action_)
                              ? QStringLiteral("Destination Folder for Archived Documents")
                              : QStringLiteral("Destination Folder for Migrated Documents");
    const QString answer =
        BrowseForFolder(title, true, false, this, app.LastArchiveFolder.path, &LookThroughDoor);
    bool answered = true;
    // The medium is cleared with the new path, so the one noted for the previous folder is never
    // left paired with it. It is filled in again once the new one is noted.
    app.LastArchiveFolder = {answer, {}};
    txtDestDir->setText(answer);
    if (!answer.isEmpty()) {
        MediaFields fields = ReadMediaFields(Volume, VolLabels);
        // The fields change only when the medium gave its information; otherwise they keep what
        // was typed.
        if (ShowMediaVolumeInfo(answer, fields)) ApplyMediaFields(fields, Volume, VolLabels);
        destFolder_ = answer;
        // What the fields show is of this medium: the run writes to it or to nothing, now and
        // when the dialog opens on this folder again.
        const std::optional<NotedMedium> noted =
            UnlessNotAnswering([&] { return ThroughDoor(answer, [answer] { return NoteMedium(answer); }); });
        // A folder that did not answer gives no value, and the blank medium put in its place fails
        // the isNoted() test in begin().
        destMedium_ = noted.value_or(NotedMedium());
        answered = noted.has_value();
        app.LastArchiveFolder.medium = destMedium_;
        setWindowTitle(action_ + QStringLiteral(" to: ") + answer);
    }
    // A folder that did not answer (said) is not measured; Begin finds its medium not ready.
    if (answered)
        checkSpace();
    else
        spaceOk = true;
    // Needed after either branch, since both set spaceOk and the button has to follow.
    updateOkButton();
}

// Compares the room at the destination with the estimate from fill() and leaves the answer in
// spaceOk for updateOkButton(). Too little room is said here, once for each check, with the drive
// named.
void SetReplace::checkSpace() {
    spaceOk = true;
    // No folder counts as enough room: before the run starts, the missing folder holds the button
    // back by itself.
    if (destFolder_.isEmpty()) return;
    QString drive;
    if (!DestinationHasRoom(destFolder_, spaceEstimate_, &drive)) {
        MsgBox(QStringLiteral("Not enough space on destination drive: ") + drive, MsgButtons::OK,
               MsgIcon::None, QString(), this);
        spaceOk = false;
    }
}

// Before the start, the button needs usable media fields, enough room and a folder. Once begun,
// only the room counts, so that Stop and Resume do not depend on the fields. When the run is done
// the button is left as it is.
void SetReplace::updateOkButton() {
    const MediaFields fields = ReadMediaFields(Volume, VolLabels);
    // A disabled label field passes without a check, as the user could not correct it;
    // lockFields() brings that about when a run begins.
    const bool fieldsOk = !VolLabels->isEnabled() || UpdateMediaOkButton(fields);
    if (state() == LongOperationState::NotStarted)
        Ok->setEnabled(fieldsOk && spaceOk && !destFolder_.isEmpty());
    else if (state() != LongOperationState::Done)
        Ok->setEnabled(spaceOk);
}

// Fills the lower list for the selected row and sets the two buttons to suit it.
void SetReplace::showVersions() {
    ObjectVerList->clear();
    QTreeWidgetItem* row = ObjectList->currentItem();
    // Qt can have a current row that is not selected, so both are asked before the row is used.
    if (!row || !row->isSelected()) {
        NewVer->setEnabled(false);
        Replace->setEnabled(false);
        return;
    }
    if (row->text(StatusColumn).isEmpty()) return;
    // New Version serves to take back a replacement, so it is on only for a row that is set to
    // Replace.
    NewVer->setEnabled(row->text(ActionColumn) == kReplace);
    // The version list has just been emptied; its selection handler turns this on again once a
    // version is picked.
    Replace->setEnabled(false);
    for (const VersionListRow& v : ListItemVersions(idOf(row), action_))
        new QTreeWidgetItem(ObjectVerList, {v.version, v.path, v.comment});
}

// Marks the row to replace the selected version. Nothing is written to the database or the media
// here; begin() passes the choice on. The buttons then swap, leaving New Version as the way back.
void SetReplace::replacePressed() {
    QTreeWidgetItem* version = ObjectVerList->currentItem();
    QTreeWidgetItem* row = ObjectList->currentItem();
    if (!version || !version->isSelected() || !row) return;
    row->setText(VersionColumn, version->text(0));
    row->setText(ActionColumn, kReplace);
    NewVer->setEnabled(true);
    Replace->setEnabled(false);
}

// Takes a replacement back. A row with the action None stays as it is, since it has no document to
// make a version of.
void SetReplace::newVersionPressed() {
    QTreeWidgetItem* row = ObjectList->currentItem();
    if (row && row->isSelected() && row->text(ActionColumn) != kNoAction) {
        // The version is cleared with the action because begin() passes this text on for the row,
        // whatever its action is.
        row->setText(VersionColumn, QString());
        row->setText(ActionColumn, kNewVersion);
        NewVer->setEnabled(false);
    }
    // With a version still selected below, the replacement can be chosen again at once.
    Replace->setEnabled(ObjectVerList->topLevelItemCount() > 0 && !ObjectVerList->selectedItems().isEmpty());
}

// Fixes the description, the label and both lists for the run. Disabling the label also makes
// updateOkButton() stop checking the media fields.
void SetReplace::lockFields() {
    Comments->setReadOnly(true);
    VolLabels->setEnabled(false);
    lockList(ObjectList);
    lockList(ObjectVerList);
}

// Serves each press of the start button, whether it begins, stops, resumes or closes. Placeholders
// still in the media fields keep the press from reaching the run.
void SetReplace::press() {
    if (ObjectList->topLevelItemCount() == 0) return;
    if (Volume->text() == kVolNamePlaceholder || VolLabels->currentText() == kLabelPlaceholder) {
        // The label comes first and the name second, so when both are still to be filled in, the
        // focus ends on Volume Name.
        if (VolLabels->currentText() == kLabelPlaceholder && VolLabels->isEnabled()) VolLabels->setFocus();
        if (Volume->text() == kVolNamePlaceholder && Volume->isEnabled()) Volume->setFocus();
        MsgBox(QStringLiteral("Please enter the Volume Name and Label fields"), MsgButtons::OK, MsgIcon::None,
               QString(), this);
        return;
    }
    run_.press();
}

// Checks the destination, labels its medium and turns the rows into jobs. Stay is the answer when
// something has to be put right before a start, Empty when no row gave a job, and Start when there
// is work.
LongOperation::Begin SetReplace::begin() {
    lockFields();
    // The folder must still lie on the medium noted when it was chosen: an unmounted medium
    // leaves a bare folder of another file system behind.
    RunMedia media(destMedium_);
    // isNoted() is asked first, so with no medium noted the folder is not looked at.
    if (!destMedium_.isNoted() || !MediumThereThroughDoor(media, destFolder_, true)) {
        MsgBox(QStringLiteral("Drive Not Ready"), MsgButtons::OK, MsgIcon::Critical, QString(), this);
        return LongOperation::Begin::Stay;
    }
    if (!OpenCurrentDatabase()) return LongOperation::Begin::Stay;
    BusyPointer busy;
    // The previous run goes before the new one is built; if this attempt ends in Stay, jobs()
    // gives an empty list and not old results.
    jobs_.reset();
    // Whatever is needed from media is taken in these steps, because it is moved into the run
    // further down and must not be used after that.
    LabelNotedMedium(media, destFolder_, Volume->text().trimmed(), VolLabels->currentText().trimmed());
    // The label file written is the medium's from now on, for this run and the next.
    destMedium_ = media.notedFor(destFolder_);
    // The remembered medium is renewed only if the remembered folder is this one; another folder
    // keeps its own medium.
    if (appstate().LastArchiveFolder.path == destFolder_) appstate().LastArchiveFolder.medium = destMedium_;
    QList<ArchMigRow> rows;
    for (int i = 0; i < ObjectList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ObjectList->topLevelItem(i);
        // A row set to replace Ver2 goes in as its id, true and "Ver2"; a new version goes in with
        // false and an empty text. A row with the action None also gives false, and is told apart
        // by getting no job.
        rows << ArchMigRow{idOf(row), row->text(ActionColumn) == kReplace, row->text(VersionColumn)};
    }
    const ArchMigBuild build =
        BuildArchMigJobs(rows, action_, destFolder_, Volume->text(), VolLabels->currentText());
    // The build was broken off, so the run does not start. If the volume name was the cause, the
    // focus goes there, provided the field can be edited.
    if (build.stopped) {
        if (build.focusVolume && Volume->isEnabled()) Volume->setFocus();
        return LongOperation::Begin::Stay;
    }
    // Every copy and commit checks the destination is still the medium chosen.
    jobs_ = std::make_unique<ArchMigJobRun>(build.jobs, std::move(media));
    // The rows the run will not come to say so before the message about the stop.
    jobs_->stopping = [this] { markRowsNotDone(); };
    // The index is ignored on purpose: rows without a job make job and row positions differ, so
    // showResult() looks the row up by object id.
    jobs_->itemEnded = [this](int, const ArchMigItem& job) { showResult(job); };
    // A row that gets no job says so at once, rather than looking like one still to come.
    QSet<qint32> withJob;
    for (const ArchMigItem& job : build.jobs) withJob.insert(job.ObjectID);
    // Done before the test for an empty build, so that with no jobs at all the rows already read
    // as not done behind the message.
    markRowsNotDone([&](qint32 id) { return !withJob.contains(id); });
    if (build.jobs.isEmpty()) {
        MsgBox(QStringLiteral("No Items to ") + action_, MsgButtons::OK, MsgIcon::Exclamation, QString(),
               this);
        return LongOperation::Begin::Empty;
    }
    // The plan is fixed once the run starts, so the buttons that change it go away.
    NewVer->hide();
    Replace->hide();
    return LongOperation::Begin::Start;
}

// Makes the run's key match the Encrypt box and returns false only when the user cancels. It works
// on the key held by run_, the same one params() points the jobs to.
bool SetReplace::settleKey() {
    QString& key = run_.key();
    if (!Encrypt->isChecked()) {
        // Without encryption no key is kept, not even one typed earlier in this run.
        WipeText(key);
        return true;
    }
    // A key already entered is kept, so resuming a run does not ask for it again.
    if (!key.isEmpty()) return true;
    for (;;) {
        QString typed = AskEncryptionKey();
        // A key of exactly 8 characters passes. A shorter one, or an empty answer, leads to the
        // question below, where OK asks again and Cancel ends the loop.
        if (typed.size() >= 8) {
            key = typed;
            WipeText(typed);
            return true;
        }
        // The refused text is wiped before the message opens, so it does not linger while the box
        // waits for an answer.
        WipeText(typed);
        if (MsgBox(QStringLiteral("Encryption key should be atleast 8 characters."), MsgButtons::OKCancel,
                   MsgIcon::None, QStringLiteral("Encryption Key"), this) != MsgResult::OK)
            return false;
    }
}

// Fills only empty Completion cells, so a result already shown is never overwritten and calling
// this again does no harm. Without a filter it covers all rows; begin() passes one to pick out
// those that got no job.
void SetReplace::markRowsNotDone(const std::function<bool(qint32)>& which) {
    const QString notDone =
        IsArchiveAction(action_) ? QStringLiteral("Not archived") : QStringLiteral("Not migrated");
    for (int i = 0; i < ObjectList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ObjectList->topLevelItem(i);
        if (row->text(CompletionColumn).isEmpty() && (!which || which(idOf(row))))
            row->setText(CompletionColumn, notDone);
    }
}

// Lists the originals that were to be removed but were kept. Both the end of a run and its closing
// call this, and originalsTold_ makes sure the user reads it once.
void SetReplace::tellOriginalsNotRemoved() {
    if (originalsTold_ || !jobs_) return;
    // Names come from the list; an id without a row is shown as its number.
    const QStringList lines = OriginalsNotRemoved(jobs_->jobs(), action_, [this](qint32 id) {
        const QTreeWidgetItem* row = rowOf(id);
        return row ? row->text(NameColumn) : QString::number(id);
    });
    if (lines.isEmpty()) return;
    // Set before the box opens: the box runs its own event loop, and a second call arriving
    // meanwhile must find the message already told.
    originalsTold_ = true;
    MsgBoxWithList(QString::fromLatin1(kOriginalsNotRemoved), lines, MsgButtons::OK, MsgIcon::Exclamation,
                   QString(), this);
}

// Covers a dialog that closes without the message having been shown at the end of the run; it does
// nothing if it was.
void SetReplace::runClosing() {
    Quietly([this] { tellOriginalsNotRemoved(); });
}

// Searches from the top and returns the first row with the id, or null, which callers have to
// check.
QTreeWidgetItem* SetReplace::rowOf(qint32 objectId) const {
    for (int i = 0; i < ObjectList->topLevelItemCount(); ++i)
        if (idOf(ObjectList->topLevelItem(i)) == objectId) return ObjectList->topLevelItem(i);
    return nullptr;
}

// Writes a finished job into its row; a job whose id has no row is passed over.
void SetReplace::showResult(const ArchMigItem& job) {
    QTreeWidgetItem* row = rowOf(job.ObjectID);
    if (!row) return;
    // The list follows the run, so the row that just ended is in sight.
    ObjectList->scrollToItem(row);
    // Only a success changes the Version column. After a failed replacement the row still shows
    // the version that was to be replaced.
    if (job.Result == 1) {
        row->setText(VersionColumn, job.Version);
        // A version made whose original "Remove Orig. document." had to keep says so here too.
        row->setText(CompletionColumn, job.Warning.isEmpty() ? QStringLiteral("Succeeded")
                                                             : QStringLiteral("Succeeded; original kept"));
    } else {
        row->setText(CompletionColumn, QStringLiteral("Failed"));
    }
}

// Collects the settings for the next batch from the fields as they stand, so an option changed
// while the run is paused counts from the batch after it.
ArchMigJob SetReplace::params() {
    ArchMigJob params;
    params.operation = action_;
    params.comment = Comments->toPlainText();
    params.compress = Compress->isChecked();
    params.logNewVersions = LogNewVersions->isChecked();
    params.removeOriginal = RemoveOrigFile->isChecked();
    // A pointer to the run's own key and not a copy, so wiping that key leaves no second one in
    // these settings. run_ has to outlive their use.
    params.key = &run_.key();
    params.archiveToDir = ArchiveToDir->isChecked();
    params.pump = &LongOperation::pump;
    return params;
}

// The result is a reference, so before a run exists it has to refer to something lasting: an empty
// list kept for the life of the program.
const QList<ArchMigItem>& SetReplace::jobs() const {
    static const QList<ArchMigItem> none;
    return jobs_ ? jobs_->jobs() : none;
}

// ids decides first whether there is anything to show, and then goes to the constructor after the
// action. The action also completes the message, as in "No Items to " followed by its name.
bool ShowArchMigDialog(const QString& action, const QList<qint32>& ids, QWidget* parent) {
    return ShowDialogOn<SetReplace>(
        ids, parent, {QStringLiteral("No Items to ") + action, MsgIcon::Exclamation}, action, ids);
}

}  // namespace klv
