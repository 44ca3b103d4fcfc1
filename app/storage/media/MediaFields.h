// The two medium fields of the dialogs (volume name box, label box): logic only, on plain values.
#pragma once

// Every dialog that places documents on a medium shows a volume-name box and a label box. The
// routines here fill and judge a plain MediaFields; the windows copy it to and from their
// widgets (app/storage/ui/MediaFieldsBinding) and call these from their handlers.

#include <QString>
#include <QStringList>

#include "platform/volumes/NotedMedium.h"

namespace klv {

inline constexpr QLatin1StringView kVolNamePlaceholder{"<Vol. Name>"};
inline constexpr QLatin1StringView kLabelPlaceholder{"<Enter Label>"};

struct MediaField {
    QString text;
    bool enabled = true;
    bool visible = true;
    QStringList list;  // the label box's drop-down entries
};

enum class MediaFocus { Unchanged, VolumeName, Label };

struct MediaFields {
    MediaField volumeName;
    MediaField label;
    MediaFocus focus = MediaFocus::Unchanged;
    bool selectLabelText = false;  // the whole label text is selected for overtyping
};

// The process-wide values of the media dialogs.
struct MediaState {
    QString LastGoodDrive;   // the drive SelectTargetDrive last accepted
    QString EnteredVolName;  // what the volume information prompt was confirmed with
    QString EnteredVolLabel;
};
MediaState& mediastate();
void ResetMediaState();

// Fills the fields for the drive of a path: its volume name (to be typed where a removable
// medium or disc has none), then its label file; without one the notice "Assign volume name
// and label" and the placeholders. A drive that is not ready asks "Drive is not ready." (Retry,
// Cancel). False, with the fields as they were, when the path lies on no drive or the user
// cancelled; the path is never replaced by another place.
bool ShowMediaVolumeInfo(const QString& drivePath, MediaFields& fields);

// Fills the fields with the identity of a medium noted earlier that is not there now: its label
// file's, else its own volume name and a label to type. Nothing is read from whatever lies at
// its mount point now.
void ShowNotedMediumInfo(const NotedMedium& medium, MediaFields& fields);

// With a typed volume name and the label placeholder: the labels recorded for that name in
// the current database: one is shown, several are offered in the list.
void FillLabelComboForVolume(MediaFields& fields);

// A drive chosen in a target-drive list (a mount point from TargetDrives). True when it is
// ready: it becomes LastGoodDrive and the fields show its identity. Otherwise "Drive Not
// Ready", drive is set back to LastGoodDrive and nothing else runs (the window sets its list
// back without running this again).
bool SelectTargetDrive(QString& drive, MediaFields& fields);

// With the label box enabled: every recorded label in its list, showing the first one recorded
// for the typed volume name, else the first of all; "<Enter Label>" when the volume name has
// none recorded or nothing is recorded at all.
void FillLabelCombo(MediaFields& fields);

// Whether an OK (or Add) button may be pressed: never on a placeholder, else exactly when a
// label is given. A disabled volume-name box passes whatever it shows.
bool UpdateMediaOkButton(const MediaFields& fields);

// An empty label box shows "<Enter Label>".
void SetLabelPlaceholder(MediaField& label);

// The volume information prompt's OK rule, applied on every change: with the label box enabled,
// OK needs a real label and a real volume name (or a disabled volume-name box); with the label
// box disabled the fields show a recorded identity and OK stays allowed.
bool GetVolInfoOkAllowed(const MediaFields& fields);

}  // namespace klv
