// A medium's identity: its volume name and the label kept in its label file.
#pragma once

// One instance per use; it holds only its four texts. Volume names are never set on Linux
// (that needs privileges the program does not ask for): where a medium has no volume name of
// its own, the volume name in its label file stands for it (see MediumVolumeName).

#include <QString>
#include <optional>

#include "platform/volumes/Volumes.h"

namespace klv {

// The volume name that identifies a medium: its file-system label, or, when it has none, the
// volume name written in the label file at its root (empty when there is neither).
QString MediumVolumeName(const Volume& volume);

// The identity of the disk the system runs from (Volume::system), which takes no label file: its
// own volume name and, as its label, its file system's identity ("uuid:…", else "fsid:…").
// Nothing for any other medium, or when that identity cannot be read.
struct SystemDiskIdentity {
    QString volumeName;
    QString label;
};
std::optional<SystemDiskIdentity> SystemDiskIdentityOf(const Volume& volume);

// Volume names and labels compare on upper-cased copies, without trimming.
bool SameMediaName(const QString& a, const QString& b);

class VolNameAndLabel {
public:
    QString drivePath;  // kept for the caller; nothing here reads it
    QString VolumeName;
    QString MediaLabel;
    QString VolumeNameAndMediaLabel;  // the raw content of the label file last read
    // SetKlvVolAndlabel meant to write the label file and the medium did not take it.
    bool LabelWriteFailed = false;

    // Reads the label file at the root of the volume that holds the path. True when one with a
    // ":" was read; a missing, unreadable or malformed file reads as none and changes nothing.
    bool InitializeKLVLabel(const QString& path);
    // The same for the label file in a folder.
    bool InitializeKLVLabelInDir(const QString& dir);

    // Gives the volume of the path the identity volumeName/mediaLabel unless its label file
    // names another (then the conflict message, False; forceReset writes over it). The label
    // file is written where the volume's own name equals volumeName (not on a disc), or where
    // the volume has no name and is a fixed or removable one: the volume itself is never
    // renamed, the user is told so, and the label file carries the name. True only when the
    // label file now holds the identity (or already did). The disk the system runs from takes no
    // label file: it is known by its own identity, and True. VolumeName ends as the medium's
    // volume name (MediumVolumeName).
    bool SetKlvVolAndlabel(const QString& path, const QString& volumeName, const QString& mediaLabel,
                           bool forceReset);
    // The same for a folder used as a medium: its label file alone.
    bool SetKlvVolAndlabelInDir(const QString& dir, const QString& volumeName, const QString& mediaLabel,
                                bool forceReset);

    // Takes a label file's content ("NAME:Label"); False, changing nothing, without a ":".
    bool SplitVolumeNameAndLabel(const QString& content);

private:
    bool readFrom(const QString& folder);
    bool matchesOrConflicts(const QString& volumeName, const QString& mediaLabel);
};

}  // namespace klv
