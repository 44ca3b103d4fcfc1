#include "app/storage/media/MediaFields.h"

#include "app/common/CurrentDatabase.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/media/MediaLists.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

// It asks only for what can be typed: a medium with a name of its own, or one Klv never names
// (a fixed disk), takes only a label. A paragraph is one line that the box wraps at its own
// width: lines cut where the text was once laid out would end in a lone word.
QString notLabelledNotice(const QString& drive, bool nameTyped) {
    const QStringList lines{
        QStringLiteral("Media on selected drive: ") + drive + QStringLiteral(" is not labelled."),
        nameTyped ? QStringLiteral("Please assign a volume name and label to the media.  ")
                  : QStringLiteral("Please assign a label to the media.  "),
        QString(),
        QStringLiteral("Volume name and label are used to validate the correct media is "),
        QStringLiteral("available when accessing a file/document.  Both are required to "),
        QStringLiteral("uniquely identify each media, since in some cases the volume name "),
        QStringLiteral("may already be assigned, such as on a CD-ROM.  "),
        QString(),
        QStringLiteral("The label is used to uniquely identify each media and will aid you "),
        QStringLiteral("in locating the correct media, especially a removable media such as "),
        QStringLiteral("a CD-ROM, zip/jazz disks, flash memory sticks etc."),
    };
    // A line that ends in a blank goes on in the next one.
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text += lines[i];
        const bool goesOn = lines[i].endsWith(u' ') && i + 1 < lines.size() && !lines[i + 1].isEmpty();
        if (i + 1 < lines.size() && !goesOn) text += QStringLiteral("\r\n");
    }
    return text;
}

// The fields for a drive's own volume name: typed only where a removable medium (or, when
// discs may be named, a disc) has none.
void showOwnName(const Volume& drive, bool discsTyped, MediaFields& f) {
    f.volumeName.visible = f.label.visible = true;
    f.label.enabled = true;
    const bool typed = drive.type == DriveType::Removable || (discsTyped && drive.type == DriveType::CDRom);
    if (typed) {
        f.volumeName.enabled = drive.name.isEmpty();
        if (!drive.name.isEmpty()) f.volumeName.text = drive.name;
        f.focus = f.volumeName.enabled ? MediaFocus::VolumeName : MediaFocus::Label;
    } else {
        f.volumeName.enabled = false;
        f.volumeName.text = drive.name;
    }
}

// The label file's identity in the fields; only a placeholder label stays open for typing.
void showLabelFile(const VolNameAndLabel& file, MediaFields& f) {
    f.volumeName.text = file.VolumeName;
    f.label.text = file.MediaLabel;
    f.label.enabled = file.MediaLabel == kLabelPlaceholder;
    f.volumeName.enabled = false;
}

// The disk the system runs from, without a label file, shows the identity it is known by; a user
// can write no label file at its root. False for any other medium.
bool showSystemIdentity(const Volume& drive, MediaFields& f) {
    const std::optional<SystemDiskIdentity> identity = SystemDiskIdentityOf(drive);
    if (!identity) return false;
    f.volumeName.text = identity->volumeName;
    f.volumeName.enabled = false;
    f.label.text = identity->label;
    f.label.list = QStringList{identity->label};
    f.label.enabled = false;
    return true;
}

}  // namespace

bool showMediaVolumeInfo(const QString& drivePath, MediaFields& f);
bool selectTargetDrive(QString& drive, MediaFields& f);

// The medium may not answer (its root and label file are looked at through the FileDoor): its
// wait given up, or cancelled, is said once and leaves the fields as they were.
bool ShowMediaVolumeInfo(const QString& drivePath, MediaFields& fields) {
    MediaFields shown = fields;
    if (!UnlessNotAnswering([&] { return showMediaVolumeInfo(drivePath, shown); }).value_or(false))
        return false;
    fields = shown;
    return true;
}

bool SelectTargetDrive(QString& drive, MediaFields& fields) {
    MediaFields shown = fields;
    QString chosen = drive;
    if (!UnlessNotAnswering([&] { return selectTargetDrive(chosen, shown); }).value_or(false)) {
        drive = chosen == drive ? mediastate().LastGoodDrive : chosen;
        return false;
    }
    drive = chosen;
    fields = shown;
    return true;
}

MediaState& mediastate() {
    static MediaState state;
    return state;
}

void ResetMediaState() { mediastate() = MediaState(); }

bool showMediaVolumeInfo(const QString& drivePath, MediaFields& f) {
    const auto drive = DriveOf(drivePath);
    if (!drive) return false;
    // The medium may not answer: its root is looked at through the door.
    while (!ThroughDoor(drive->root, [volume = *drive] { return volumes::IsReady(volume); })) {
        if (MsgBox(QStringLiteral("Drive is not ready."), MsgButtons::RetryCancel, MsgIcon::Critical) !=
            MsgResult::Retry)
            return false;
    }
    showOwnName(*drive, true, f);
    VolNameAndLabel file;
    if (file.InitializeKLVLabel(drive->root)) {
        showLabelFile(file, f);
    } else if (!showSystemIdentity(*drive, f)) {
        MsgBox(notLabelledNotice(drive->root, f.volumeName.enabled), MsgButtons::OK, MsgIcon::Information,
               QStringLiteral("Assign volume name and label"));
        if (f.volumeName.enabled) {
            f.volumeName.text = kVolNamePlaceholder;
            f.focus = MediaFocus::VolumeName;
        }
        f.label.text = kLabelPlaceholder;
        f.label.list << kLabelPlaceholder;
    }
    if (f.label.text == kLabelPlaceholder) {
        f.selectLabelText = true;
        f.focus = MediaFocus::Label;
    }
    FillLabelComboForVolume(f);
    return true;
}

void ShowNotedMediumInfo(const NotedMedium& medium, MediaFields& f) {
    f.volumeName.visible = f.label.visible = true;
    VolNameAndLabel file;
    if (medium.labelFile && file.SplitVolumeNameAndLabel(*medium.labelFile)) {
        showLabelFile(file, f);
        return;
    }
    f.volumeName.text = medium.name;
    f.volumeName.enabled = false;
    f.label.enabled = true;
    f.label.text = kLabelPlaceholder;
    f.focus = MediaFocus::Label;
}

void FillLabelComboForVolume(MediaFields& f) {
    // Labels are proposed only for the medium they were recorded on: no name names none.
    if (f.volumeName.text == kVolNamePlaceholder || f.volumeName.text.isEmpty()) return;
    if (!f.label.enabled || f.label.text != kLabelPlaceholder) return;
    const QStringList labels = GetMediaLabels(dbstate().CurrentDbPath, f.volumeName.text);
    if (labels.isEmpty()) return;
    if (labels.size() == 1) {
        f.label.list = labels;
        f.label.text = labels.first();
    } else {
        f.label.list << labels;
    }
}

bool selectTargetDrive(QString& drive, MediaFields& f) {
    const auto volume = DriveOf(drive);
    if (!volume || !CheckMediaLabel(volume->root, QString(), QString(), false)) {
        MsgBox(QStringLiteral("Drive Not Ready"), MsgButtons::OK, MsgIcon::Critical);
        drive = mediastate().LastGoodDrive;
        return false;
    }
    mediastate().LastGoodDrive = volume->root;
    drive = volume->root;
    showOwnName(*volume, false, f);
    VolNameAndLabel file;
    if (file.InitializeKLVLabel(volume->root)) {
        showLabelFile(file, f);
    } else if (!showSystemIdentity(*volume, f)) {
        if (f.volumeName.enabled) {
            f.volumeName.text = kVolNamePlaceholder;
            f.focus = MediaFocus::VolumeName;
        }
        f.label.text = kLabelPlaceholder;
    }
    return true;
}

void FillLabelCombo(MediaFields& f) {
    if (!f.label.enabled) return;
    const QString db = dbstate().CurrentDbPath;
    const QStringList all = GetMediaLabels(db, QStringLiteral("*"));
    f.label.list = all;
    if (all.isEmpty()) {
        f.label.text = kLabelPlaceholder;
        return;
    }
    const QStringList forVolume =
        f.volumeName.text.isEmpty() ? QStringList() : GetMediaLabels(db, f.volumeName.text);
    // Another medium's label is no proposal for this one.
    f.label.text = forVolume.isEmpty() ? QString(kLabelPlaceholder) : forVolume.first();
}

bool UpdateMediaOkButton(const MediaFields& f) {
    if (f.volumeName.enabled && f.volumeName.text == kVolNamePlaceholder) return false;
    if (f.label.text == kLabelPlaceholder) return false;
    return !f.label.text.isEmpty();
}

void SetLabelPlaceholder(MediaField& label) {
    if (label.text.isEmpty()) label.text = kLabelPlaceholder;
}

bool GetVolInfoOkAllowed(const MediaFields& f) {
    if (!f.label.enabled) return true;
    if (f.label.text == kLabelPlaceholder || f.volumeName.text == kVolNamePlaceholder) return false;
    if (f.label.text.isEmpty()) return false;
    return !f.volumeName.text.isEmpty() || !f.volumeName.enabled;
}

}  // namespace klv
