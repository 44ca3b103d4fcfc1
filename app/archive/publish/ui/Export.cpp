#include "app/archive/publish/ui/Export.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cerrno>

#include "app/archive/ArchMigRun.h"
#include "app/archive/publish/Publish.h"
#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/GetFolder.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/logins/LoginStep.h"
#include "app/database/settings/KlvSettings.h"
#include "app/registration/NewCatalogueFile.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/LoginThroughDoor.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/media/MediaFields.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/media/ui/MediaFieldsBinding.h"
#include "app/storage/runs/RunMedia.h"
#include "app/storage/runs/ui/DriveBatchRun.h"
#include "platform/dao/JetErrors.h"
#include "platform/fso/FileActs.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("Export");

QString caption(LongOperationState state) { return LongOperationCaption(state, QStringLiteral("Publish")); }

// The item's name, " - " and the code's text.
QString publishErrorMessage(qint32 id, int code) {
    QString name = QStringLiteral("Object");
    if (const dao::DatabasePtr db = OpenCurrentDatabase())
        if (const std::optional<ObjectRecord> row = ReadObjectByID(db, id)) name = row->ObjectName;
    return name + QStringLiteral(" - ") + PublishResultText(code);
}

// Puts the bytes of a new catalogue in the place of path, on the destination, off the window's
// thread: named only while nothing is there (fso's acts), and a call given up meanwhile names
// nothing. Empty text, or what went wrong.
QString placeNewCatalogue(const QByteArray& bytes, const QString& path) {
    return PlaceNewCatalogue(bytes, path, [&](const QString& temporary, QString& refused) {
        const fso::ActResult put = fso::ReplaceIfUnchanged(temporary, path, {});
        if (put.outcome == fso::Acted::GivenUp) throw DoorCancelled{};
        if (put.done()) return 0;
        refused = NewCatalogueNotPlaced(path, FsoStatus::error(fsoerr::FileAlreadyExists).description());
        return EEXIST;
    });
}

// A medium field's text without its placeholder.
QString fieldText(const QString& text) {
    const QString t = text.trimmed();
    return t == kVolNamePlaceholder || t == kLabelPlaceholder ? QString() : t;
}

}  // namespace

Export::Export(const QList<qint32>& ids, QWidget* parent) : LongOperationDialog(parent), ids_(ids) {
    setObjectName(QStringLiteral("Export"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    cmdSelectDirectory = Named(new QPushButton(QStringLiteral("Select Publish Directory"), this),
                               "cmdSelectDirectory", QStringLiteral("Select directory to publish in."));
    txtPublishDir = Named(new QLineEdit(this), "txtPublishDir",
                          QStringLiteral("Directory in which selected documents will be published."));
    txtPublishDir->setReadOnly(true);
    txtPublishDir->setEnabled(false);
    vol_label = Named(new QLineEdit(QString(kVolNamePlaceholder), this), "vol_label",
                      QStringLiteral("Volume name of the media."));
    vol_label->setMaxLength(11);
    VolLabels = Named(new QComboBox(this), "VolLabels", QStringLiteral("Label on the media."));
    VolLabels->setEditable(true);
    VolLabels->setInsertPolicy(QComboBox::NoInsert);
    VolLabels->setEditText(QString(kLabelPlaceholder));
    DBList = Named(new QComboBox(this), "DBList", QStringLiteral("Published database name."));
    DBList->setEditable(true);
    DBList->setInsertPolicy(QComboBox::NoInsert);
    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    QSizePolicy keep = ProgressBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ProgressBar->setSizePolicy(keep);
    ProgressBar->hide();
    Ok = Named(new QPushButton(caption(LongOperationState::NotStarted), this), "Ok",
               QStringLiteral("Press to begin."));
    Ok->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(cmdSelectDirectory, 0, 1, Qt::AlignLeft);
    grid->addWidget(txtPublishDir, 1, 1);
    grid->addWidget(Named(new QLabel(QStringLiteral("Volume Name:"), this), "Label2"), 2, 0);
    grid->addWidget(vol_label, 2, 1, Qt::AlignLeft);
    grid->addWidget(Named(new QLabel(QStringLiteral("Label:"), this), "Label3"), 3, 0);
    grid->addWidget(VolLabels, 3, 1);
    grid->addWidget(Named(new QLabel(QStringLiteral("Database Name:"), this), "Label4"), 4, 0);
    grid->addWidget(DBList, 4, 1);
    grid->addWidget(ProgressBar, 5, 1);
    grid->addWidget(Ok, 6, 1, Qt::AlignHCenter);
    grid->setColumnStretch(1, 1);
    vol_label->setMinimumWidth(180);
    txtPublishDir->setMinimumWidth(300);
    resize(460, 0);

    connect(cmdSelectDirectory, &QPushButton::clicked, this, [this] {
        RunGuarded(kSource + QStringLiteral(".cmdSelectDirectory_Click"), [this] { selectDirectory(); });
    });
    connect(DBList, &QComboBox::editTextChanged, this, [this] { updateOkButton(); });
    connect(VolLabels, &QComboBox::editTextChanged, this, [this] { updateOkButton(); });
    connect(vol_label, &QLineEdit::textChanged, this, [this] { updateOkButton(); });
    connect(Ok, &QPushButton::clicked, this,
            [this] { RunGuarded(kSource + QStringLiteral(".Ok_Click"), [this] { run_.press(); }); });

    DriveBatchRun(run_, {[this] { return publishing_.get(); }, [this] { return begin(); }}, ProgressBar);
    bindStartButton(Ok, caption);
    connect(&run_, &LongOperation::stateChanged, this, [this](LongOperationState state) {
        if (state == LongOperationState::Done || state == LongOperationState::Paused) unsetCursor();
        if (state == LongOperationState::Running) setCursor(Qt::WaitCursor);
        // The run is over: what it placed under another name is said, and its connection to the
        // published catalogue goes.
        if (state == LongOperationState::Done && publishing_)
            if (const QStringList notes = publishing_->takeNotes(); !notes.isEmpty())
                MsgBoxWithList(QStringLiteral("Some documents were published under another name:"), notes,
                               MsgButtons::OK, MsgIcon::Information, QString(), this);
        if (state == LongOperationState::Done || state == LongOperationState::NotStarted) publishing_.reset();
    });

    RunGuarded(kSource + QStringLiteral(".Form_Activate"), [this] {
        spaceEstimate_ = PublishSpaceEstimate(ids_);
        const RememberedFolder last = appstate().LastPublishFolder;
        setWindowTitle(QStringLiteral("Publish to: ") + last.path);
        // The medium it was chosen on, not whatever lies there now: with another one there, or
        // none, Begin says the drive is not ready.
        if (!last.path.isEmpty()) choosePublishDir(last.path, last.medium);
        updateOkButton();
    });
}

Export::~Export() = default;

void Export::selectDirectory() {
    const QString answer = BrowseForFolder(cmdSelectDirectory->toolTip(), true, false, this,
                                           appstate().LastPublishFolder.path, &LookThroughDoor);
    if (answer.isEmpty()) return;
    choosePublishDir(answer);
}

void Export::choosePublishDir(const QString& dir, const std::optional<NotedMedium>& remembered) {
    publishDir_ = dir;
    txtPublishDir->setText(dir);
    // Looked at off the window's thread; once the folder did not answer (said), nothing more is
    // asked of it: no catalogues listed, no room measured.
    bool answered = true;
    // A remembered folder shows the fields of the medium it was chosen on: no label is asked for
    // another.
    MediaFields fields = ReadMediaFields(vol_label, VolLabels);
    if (remembered && !RememberedMediumThere(*remembered, dir, this, &answered)) {
        ShowNotedMediumInfo(*remembered, fields);
        ApplyMediaFields(fields, vol_label, VolLabels);
    } else if (ShowMediaVolumeInfo(dir, fields)) {
        ApplyMediaFields(fields, vol_label, VolLabels);
    }
    // What the fields show is of this medium: the run writes to it or to nothing, now and when
    // the dialog opens on this folder again.
    publishMedium_ =
        remembered ? *remembered
                   : UnlessNotAnswering([&] { return ThroughDoor(dir, [dir] { return NoteMedium(dir); }); },
                                        [&](const DiskDidNotAnswer&) {
                                            answered = false;
                                            ReportCurrentException(QString());
                                        })
                         .value_or(NotedMedium());
    appstate().LastPublishFolder = {dir, publishMedium_};
    setWindowTitle(QStringLiteral("Publish to: ") + dir);
    if (answered) {
        listDatabases();
        checkSpace();
    } else {
        DBList->clear();
        spaceOk_ = true;
    }
    updateOkButton();
}

void Export::listDatabases() {
    DBList->clear();
    if (publishDir_.isEmpty()) return;
    // Listed off the window's thread: a folder that does not answer lists nothing.
    const QStringList names = UnlessNotAnswering([&] {
                                  return ThroughDoor(publishDir_, [dir = publishDir_] {
                                      return QDir(dir).entryList({QStringLiteral("*.klv")}, QDir::Files,
                                                                 QDir::Name | QDir::IgnoreCase);
                                  });
                              }).value_or(QStringList());
    DBList->addItems(names);
    DBList->setEditText(names.value(0));
}

void Export::checkSpace() {
    spaceOk_ = true;
    if (publishDir_.isEmpty()) return;
    QString drive;
    if (!DestinationHasRoom(publishDir_, spaceEstimate_, &drive)) {
        MsgBox(QStringLiteral("Not enough space on destination drive: ") + drive, MsgButtons::OK,
               MsgIcon::None, QString(), this);
        spaceOk_ = false;
    }
}

void Export::updateOkButton() {
    if (state() != LongOperationState::NotStarted) return;
    const MediaFields fields = ReadMediaFields(vol_label, VolLabels);
    const bool fieldsOk = !VolLabels->isEnabled() || UpdateMediaOkButton(fields);
    Ok->setEnabled(!publishDir_.isEmpty() && !DBList->currentText().trimmed().isEmpty() && fieldsOk &&
                   spaceOk_);
}

LongOperation::Begin Export::begin() {
    if (ids_.isEmpty()) return LongOperation::Begin::Empty;
    // The publish folder must still lie on the medium noted when it was chosen: an unmounted
    // medium leaves a bare folder of another file system behind.
    media_ = RunMedia(publishMedium_);
    if (!publishMedium_.isNoted() || !MediumThereThroughDoor(media_, publishDir_, true)) {
        MsgBox(QStringLiteral("Drive Not Ready"), MsgButtons::OK, MsgIcon::Critical, QString(), this);
        return LongOperation::Begin::Stay;
    }
    QString name = DBList->currentText().trimmed();
    // A name without an extension is given ".klv"; any other extension is pointed out.
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        name += QStringLiteral(".klv");
    } else if (!name.endsWith(QLatin1String(".klv"), Qt::CaseInsensitive)) {
        DBList->setFocus();
        if (QLineEdit* edit = DBList->lineEdit()) edit->setSelection(dot + 1, int(name.size()) - dot - 1);
        return LongOperation::Begin::Stay;
    }
    publishDbPath_ = QDir::cleanPath(QDir(publishDir_).absoluteFilePath(name));
    const QString problem =
        ThroughDoor(publishDbPath_, [path = publishDbPath_] { return PublishTargetProblem(path); });
    if (!problem.isEmpty()) {
        MsgBox(problem, MsgButtons::OK, MsgIcon::Exclamation, QString(), this);
        return LongOperation::Begin::Stay;
    }
    if (!preparePublishedCatalogue()) return LongOperation::Begin::Stay;
    failures_.clear();
    // Each copy and commit checks the publish folder is still the medium chosen.
    publishing_ =
        std::make_unique<PublishRun>(publishDbPath_, DatabaseConnectText(), fieldText(vol_label->text()),
                                     fieldText(VolLabels->currentText()), media_);
    publishing_->setItems(ids_);
    publishing_->itemEnded = [this](int, const PublishOutcome& item) { said(item.objectId, item.code); };
    DBList->setEnabled(false);
    VolLabels->setEnabled(false);
    vol_label->setEnabled(false);
    cmdSelectDirectory->setEnabled(false);
    return LongOperation::Begin::Start;
}

bool Export::preparePublishedCatalogue() {
    // The medium's label file is written; its volume name is never changed.
    LabelNotedMedium(media_, publishDir_, fieldText(vol_label->text()), fieldText(VolLabels->currentText()));
    // The label file written is the medium's from now on, for this run and the next.
    publishMedium_ = media_.notedFor(publishDir_);
    if (appstate().LastPublishFolder.path == publishDir_)
        appstate().LastPublishFolder.medium = publishMedium_;
    if (ThroughDoor(publishDbPath_, [path = publishDbPath_] { return QFileInfo::exists(path); })) {
        // Asked on a connection of its own, opened and closed off the window's thread (the file lies
        // on the destination): the program's catalogue and its login stay as they are.
        const LoginStepOutcome login = LoginThroughDoor(publishDbPath_, DatabaseConnectText());
        if (login.result == LoginStepResult::Cancelled) return false;
        if (login.result == LoginStepResult::Unreadable && login.openError == dao::jet::NotValidPassword) {
            // A catalogue that refuses this catalogue's password: the publish is over.
            MsgBox(QStringLiteral("Invalid Login Name or Password."), MsgButtons::OK, MsgIcon::Information,
                   QString(), this);
            QTimer::singleShot(0, this, &QDialog::reject);
            return false;
        }
        if (login.result == LoginStepResult::Unreadable) {
            // No catalogue at all: said as such, and another name can be typed.
            MsgBox(publishDbPath_ + QStringLiteral(" cannot be opened as a catalogue."), MsgButtons::OK,
                   MsgIcon::Critical, QString(), this);
            return false;
        }
        return true;
    }
    // Nothing is made on a medium that went meanwhile.
    if (!MediumThereThroughDoor(media_, publishDir_, false)) {
        MsgBox(QStringLiteral("Drive Not Ready"), MsgButtons::OK, MsgIcon::Critical, QString(), this);
        return false;
    }
    return createPublishedCatalogue();
}

bool Export::createPublishedCatalogue() {
    // Made on this machine's disk, the one way a catalogue is made, and copied to the destination
    // off the window's thread. Put in place only when complete: a publish killed or given up
    // meanwhile leaves no half-made catalogue that every later publish would stumble on.
    const std::optional<QByteArray> made = NewCatalogueBytes(publishDbPath_, this);
    if (!made) return false;  // it said why
    const QString problem = ThroughDoor(
        publishDbPath_, [bytes = *made, path = publishDbPath_] { return placeNewCatalogue(bytes, path); });
    if (problem.isEmpty()) return true;
    MsgBox(problem, MsgButtons::OK, MsgIcon::Critical, QString(), this);
    return false;
}

void Export::said(qint32 id, int code) {
    // A failed item is said and recorded; the run goes on with the next one. The record copy
    // has shown its own error already.
    if (code == publishresult::Done || code == publishresult::Declined) return;
    QString message = publishErrorMessage(id, code);
    // The cause as the system gave it, when it is known.
    if (const QString cause = publishing_ ? publishing_->causeOf(id) : QString(); !cause.isEmpty())
        message += QStringLiteral(": ") + cause;
    failures_.append({id, message});
    // Once the run stopped (its medium full or gone), one message says so for every item left.
    if (publishing_ && !publishing_->stopped().isEmpty()) return;
    if (code != publishresult::RecordFailed)
        MsgBox(message, MsgButtons::OK, MsgIcon::Critical, QString(), this);
}

void ShowPublishDialog(const QList<qint32>& ids, QWidget* parent) {
    ShowDialogOn<Export>(ids, parent, {QStringLiteral("No Items to Publish."), MsgIcon::Information}, ids);
}

}  // namespace klv
