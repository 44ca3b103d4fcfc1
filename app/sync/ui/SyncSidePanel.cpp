/*
 * Handles one side's root directory, portable flag and medium names, with the same class serving
 * target and source by a flag. The directory box is the hub: browsing, the portable check box and
 * the setters write its text, and the resulting change signal makes directoryChanged() look at the
 * medium and refill the name fields. The medium noted there is kept and handed out by values(), so
 * it must keep matching the shown directory. valid() judges the fields silently, while check()
 * tells the user what is missing and may write a label file as its last step.
 */
#include "app/sync/ui/SyncSidePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/common/GetFolder.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/media/MediaFields.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/media/ui/MediaFieldsBinding.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/sync/SyncSettings.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("FrmSync");

// Empty for an empty path or one with no volume found. An empty optional never equals
// DriveType::Fixed, so the callers treat an unknown drive as not fixed.
std::optional<DriveType> driveTypeOf(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    const std::optional<Volume> volume = DriveOf(path);
    if (!volume) return std::nullopt;
    return volume->type;
}

// For "C:/Data/a.db" this gives "C:/Data". An empty path stays empty, so a side without a
// catalogue gets no folder.
QString parentFolderOf(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

// A medium field's text without its placeholder.
QString fieldText(const QString& text) {
    return text == kVolNamePlaceholder || text == kLabelPlaceholder ? QString() : text;
}

// Read-only rather than disabled: the user cannot type, but can still select and copy the text,
// and setText() still emits textChanged, which directoryChanged() depends on. The window colour
// shows that it takes no typing.
QLineEdit* greyBox(QWidget* parent, const char* name, const QString& tip) {
    auto* box = Named(new QLineEdit(parent), name, tip);
    box->setReadOnly(true);
    QPalette grey = box->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    box->setPalette(grey);
    return box;
}

}  // namespace

SyncSidePanel::SyncSidePanel(bool target, QWidget* parent)
    : QGroupBox(target ? QStringLiteral("Target document root directory and media info")
                       : QStringLiteral("Source document root directory and media info"),
                parent),
      target_(target) {
    setObjectName(target ? QStringLiteral("fraDest") : QStringLiteral("fraSrc"));
    portable_ = Named(new QCheckBox(QStringLiteral("Portable database?"), this),
                      target ? "chkDestPortable" : "chkSrcPortable",
                      QStringLiteral("Selecting this will add new file entries to the database same as "
                                     "\"Publish\"."));
    addNew_ = Named(new QCheckBox(target ? QStringLiteral("Add new entries to target.")
                                         : QStringLiteral("Add new entries to source."),
                                  this),
                    target ? "ChkAddNewDest" : "ChkAddNewSrc",
                    QStringLiteral("Select to add new entries to target if they dont exist."));
    // Although hidden, this box holds state that valid(), check(), values() and portableClick()
    // consult. It is checked before the signals are connected, so construction announces nothing.
    addNew_->setChecked(true);
    addNew_->setEnabled(false);
    addNew_->hide();
    selectDirectory_ = CommandButton(this, target ? "cmdSelDestDirectory" : "cmdSelSrcDirectory",
                                     QStringLiteral("Select Directory"),
                                     QStringLiteral("Select directory for new document entries."));
    directory_ = greyBox(this, target ? "txtDestDir" : "txtSrcDir",
                         QStringLiteral("Select directory to add new documents."));
    volumeName_ = Named(
        new QLineEdit(this), target ? "txtDestVolName" : "txtSrcVolName",
        target ? QStringLiteral("Volume name of the selected media.  For a portable database to burn to "
                                "CD, the volume name for the CD.")
               : QStringLiteral("Volume name of the selected media."));
    label_ = Named(new QComboBox(this), target ? "cmbDestVolLabel" : "cmbSrcVolLabel",
                   QStringLiteral("Label for the selected media.  "));
    label_->setEditable(true);
    // A typed label stays in the edit field and does not join the drop-down list when Enter is
    // pressed.
    label_->setInsertPolicy(QComboBox::NoInsert);

    auto* grid = new QGridLayout(this);
    grid->addWidget(portable_, 0, 0, 1, 2);
    grid->addWidget(selectDirectory_, 1, 0);
    grid->addWidget(directory_, 1, 1, 1, 3);
    grid->addWidget(Named(new QLabel(target ? QStringLiteral("Target media volume name.")
                                            : QStringLiteral("Source media volume name."),
                                     this),
                          target ? "Label5" : "Label8"),
                    2, 0);
    grid->addWidget(volumeName_, 2, 1);
    grid->addWidget(Named(new QLabel(target ? QStringLiteral("Target media label.")
                                            : QStringLiteral("Source media label."),
                                     this),
                          target ? "Label6" : "Label7"),
                    2, 2);
    grid->addWidget(label_, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // Wraps a handler so that it runs under RunGuarded with a name such as
    // "FrmSync.txtDir_Change". Both sides use the same names, so the name alone does not tell
    // target from source.
    const auto guarded = [](const char* name, auto fn) {
        return [name, fn] { RunGuarded(kSource + QLatin1Char('.') + QLatin1String(name), fn); };
    };
    connect(selectDirectory_, &QPushButton::clicked, this,
            guarded("cmdSelDirectory_Click", [this] { selectDirectoryClick(); }));
    connect(portable_, &QCheckBox::toggled, this, guarded("chkPortable_Click", [this] { portableClick(); }));
    connect(directory_, &QLineEdit::textChanged, this,
            guarded("txtDir_Change", [this] { directoryChanged(); }));
    connect(volumeName_, &QLineEdit::textChanged, this, [this] { emit changed(); });
    connect(label_, &QComboBox::editTextChanged, this, [this] { emit changed(); });
    connect(addNew_, &QCheckBox::toggled, this, &SyncSidePanel::addsNewToggled);
}

QString SyncSidePanel::directory() const { return directory_->text(); }
// Unlike chooseDirectory(), this does not remember the folder as the side's last one. Setting the
// text already shown emits no signal, so the medium is not looked at again.
void SyncSidePanel::setDirectory(const QString& dir) { directory_->setText(dir); }
bool SyncSidePanel::isPortable() const { return portable_->isChecked(); }
void SyncSidePanel::setPortable(bool on) { portable_->setChecked(on); }
bool SyncSidePanel::addsNew() const { return addNew_->isChecked(); }
void SyncSidePanel::setAddsNew(bool on) { addNew_->setChecked(on); }
void SyncSidePanel::setAddNewEnabled(bool on) { addNew_->setEnabled(on); }

void SyncSidePanel::stopAddingNew() {
    selectDirectory_->setEnabled(false);
    portable_->setEnabled(false);
    portable_->setChecked(false);
    // Emptying the box runs directoryChanged(), which drops the noted medium and puts the
    // placeholders back.
    directory_->clear();
}

void SyncSidePanel::chooseDirectory(const QString& dir) {
    // An empty folder leaves both the directory and the remembered folder as they were.
    if (dir.isEmpty()) return;
    (target_ ? syncfolders().LastSyncTargetFolder : syncfolders().LastSyncSourceFolder) = dir;
    directory_->setText(dir);
}

void SyncSidePanel::selectDirectoryClick() {
    const QString start = target_ ? syncfolders().LastSyncTargetFolder : syncfolders().LastSyncSourceFolder;
    chooseDirectory(
        BrowseForFolder(selectDirectory_->toolTip(), true, false, window(), start, &LookThroughDoor));
    // Sent whatever the browser returned, so a receiver must not take it to mean that the folder
    // differs.
    emit changed();
}

// Reacts to the portable box, whether clicked or set by setPortable(). While pageShown is unset or
// answers false, the directory and its button are left alone and the change is just announced, so
// values can be set up without questions to the user.
void SyncSidePanel::portableClick() {
    if (pageShown && pageShown()) {
        if (portable_->isChecked()) {
            // Clearing first forces a textChanged even if the catalogue's folder is the one
            // already shown; setText() with equal text would emit nothing, and the fields would
            // keep what was read under the former portable state.
            directory_->clear();
            directory_->setText(parentFolderOf(databasePath ? databasePath() : QString()));
            // A portable catalogue's files go relative to its own folder, so there is nothing to
            // choose.
            selectDirectory_->setEnabled(false);
        } else {
            selectDirectory_->setEnabled(true);
            // Copied before the box is cleared below, since it is both shown in the question and
            // put back on OK.
            const QString dir = directory_->text();
            if (!dir.isEmpty() && addNew_->isChecked()) {
                const MsgResult answer =
                    MsgBox(QStringLiteral("Use ") + dir + QStringLiteral(" for new entries?"),
                           MsgButtons::OKCancel, MsgIcon::None, QString(), window());
                if (answer != MsgResult::OK) {
                    directory_->clear();
                    selectDirectory_->setFocus();
                    emit changed();
                    return;
                }
                // Cleared and set again for the same reason as above: the text is unchanged, but
                // the medium must now be read as for a side that is not portable.
                directory_->clear();
                directory_->setText(dir);
            } else {
                directory_->clear();
            }
        }
    }
    emit changed();
}

void SyncSidePanel::directoryChanged() {
    const QString dir = directory_->text();
    // The run writes to the medium the fields show, or to nothing. The medium is looked at through
    // the door; one that does not answer is said so and shows nothing, as no folder does.
    const std::optional<NotedMedium> noted =
        dir.isEmpty()
            ? std::optional<NotedMedium>(NotedMedium())
            : UnlessNotAnswering([&] { return ThroughDoor(dir, [dir] { return NoteMedium(dir); }); });
    // Replaced before the fields are touched and on every path, so values() never pairs a new
    // directory with the former one's medium. With no folder or no answer it becomes an empty
    // NotedMedium.
    medium_ = noted.value_or(NotedMedium());
    MediaFields fields = ReadMediaFields(volumeName_, label_);
    if (!noted) {
        showNoMedium(fields);
        return;
    }
    // A portable catalogue on a fixed disk takes its names from a label file in the folder, not
    // from the disk. If one is found, its names are shown and locked; if not, both fields show
    // placeholders and are open for typing, and writePortableLabel() later stores what was typed.
    if (!dir.isEmpty() && portable_->isChecked() && driveTypeOf(dir) == DriveType::Fixed) {
        VolNameAndLabel label;
        const bool found = label.InitializeKLVLabelInDir(dir);
        fields.volumeName.text = found ? label.VolumeName : QString(kVolNamePlaceholder);
        fields.label.text = found ? label.MediaLabel : QString(kLabelPlaceholder);
        fields.volumeName.enabled = !found;
        fields.label.enabled = !found;
        fields.focus = MediaFocus::Unchanged;
        ApplyMediaFields(fields, volumeName_, label_);
        return;
    }
    if (!dir.isEmpty()) {
        // When this returns false the widgets keep what they showed.
        if (ShowMediaVolumeInfo(dir, fields)) ApplyMediaFields(fields, volumeName_, label_);
        return;
    }
    showNoMedium(fields);
}

// Both fields are enabled again because the former folder may have locked them, and the label list
// is emptied because its entries belonged to that folder. The caller's fields are changed along
// the way.
void SyncSidePanel::showNoMedium(MediaFields& fields) {
    fields.volumeName.text = QString(kVolNamePlaceholder);
    fields.volumeName.enabled = true;
    fields.label.list.clear();
    fields.label.text = QString(kLabelPlaceholder);
    fields.label.enabled = true;
    fields.focus = MediaFocus::Unchanged;
    ApplyMediaFields(fields, volumeName_, label_);
}

// Judges without a message, so it can be asked at each change. A side that is disabled or adds
// nothing needs no directory and counts as valid; isEnabled() is also false while a parent widget
// is disabled, so ask while the page is enabled.
bool SyncSidePanel::valid() const {
    if (!addNew_->isChecked() || !isEnabled()) return true;
    if (directory_->text().isEmpty()) return false;
    // A label read from a label file is not checked again.
    if (!label_->isEnabled()) return true;
    const QString volume = volumeName_->text();
    const QString label = label_->currentText();
    // A fixed disk without a name of its own shows none and takes none: the label names it.
    const bool noName = volume.isEmpty() && volumeName_->isEnabled();
    return !(label == kLabelPlaceholder || volume == kVolNamePlaceholder || label.isEmpty() || noName);
}

// Stops at the first thing missing, tells the user and puts the focus on the field concerned. It
// looks for placeholders, while empty names are judged in valid(). Since it can write to the disk,
// it belongs right before going ahead, not in routine validation.
bool SyncSidePanel::check() {
    if (!isEnabled() || !addNew_->isChecked()) return true;
    if (directory_->text().isEmpty()) {
        MsgBox(target_ ? QStringLiteral(
                             "Please select a directory for new documents copied to the target database.")
                       : QStringLiteral(
                             "Please select a directory for new documents copied to the source database."),
               MsgButtons::OK, MsgIcon::None, QString(), window());
        selectDirectory_->setFocus();
        return false;
    }
    if (volumeName_->text() == kVolNamePlaceholder) {
        MsgBox(QStringLiteral("Please specify a volume name for the media.\r\n"
                              "If creating a portable database on a hard drive,\r\n"
                              "make sure to use the same volume name, when burning \r\n"
                              "to CD using CD burning software."),
               MsgButtons::OK, MsgIcon::Critical, QString(), window());
        volumeName_->setFocus();
        return false;
    }
    if (label_->currentText() == kLabelPlaceholder) {
        MsgBox(QStringLiteral("Please specify a voume label for the media."), MsgButtons::OK, MsgIcon::None,
               QString(), window());
        label_->setFocus();
        return false;
    }
    // Comes last, so no label file is written while a field still shows its placeholder.
    return writePortableLabel();
}

// Returns true when there is nothing to write, that is for a side that is not portable or a folder
// not on a fixed disk, and false only when the folder did not answer.
bool SyncSidePanel::writePortableLabel() {
    const QString dir = directory_->text();
    if (!portable_->isChecked() || driveTypeOf(dir) != DriveType::Fixed) return true;
    // One call through the door, on a copy of the medium: one given up may still write to its own.
    const std::optional<NotedMedium> noted = UnlessNotAnswering([&] {
        // The widget texts are read here and captured by value, so the work touches neither the
        // panel nor its widgets, even if it goes on after being given up.
        return ThroughDoor(dir, [dir, volumeName = volumeName_->text(), label = label_->currentText(),
                                 medium = medium_]() mutable {
            VolNameAndLabel file;
            // A label file already in the folder is kept as it is, and the medium goes back
            // unchanged.
            if (file.InitializeKLVLabelInDir(dir)) return medium;
            EndIfAsked();
            file.SetKlvVolAndlabelInDir(dir, volumeName, label, false);
            // A folder at the medium's root gave the medium itself that label.
            NoteLabelWritten(medium);
            return medium;
        });
    });
    if (!noted) return false;
    // Taken over only after an answer, so values() hands the run a medium that knows the label
    // just written. Without an answer the former one stays.
    medium_ = *noted;
    return true;
}

// Placeholders become empty strings here, so their texts never reach the run as names. The medium
// is the one noted by the last directory change or label writing, not looked at anew.
SyncSide SyncSidePanel::values(const QString& db) const {
    SyncSide side;
    side.databasePath = db;
    side.rootDirectory = directory_->text();
    side.volumeName = fieldText(volumeName_->text());
    side.label = fieldText(label_->currentText());
    side.portable = portable_->isChecked();
    // The same condition under which valid() and check() examine the fields, so a side passed over
    // there is handed on as not enabled.
    side.enabled = isEnabled() && addNew_->isChecked();
    side.medium = medium_;
    return side;
}

}  // namespace klv
