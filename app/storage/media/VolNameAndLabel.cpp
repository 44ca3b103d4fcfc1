/*
 * Reads, compares and writes the "NAME:Label" text that identifies a medium. Every read goes
 * through readFrom, which fills the instance's texts only when the content has a colon. The two
 * setters read first: an existing identity is compared with the requested one unless a reset is
 * forced, otherwise the new one is written. The texts are shared working state, so after a call
 * they may hold what was read or what was asked for.
 */
#include "app/storage/media/VolNameAndLabel.h"

#include "app/storage/files/FileDoor.h"
#include "app/storage/media/MediaLabelFile.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

QString MediumVolumeName(const Volume& volume) {
    if (!volume.name.isEmpty()) return volume.name;
    // A separate instance does the reading, so a caller that is itself a VolNameAndLabel keeps its
    // own texts.
    VolNameAndLabel file;
    return file.InitializeKLVLabelInDir(volume.root) ? file.VolumeName : QString();
}

std::optional<SystemDiskIdentity> SystemDiskIdentityOf(const Volume& volume) {
    if (!volume.system) return std::nullopt;
    const QString id = volumes::FileSystemId(volume);
    // The file system's identity is required, while the volume name may be empty.
    if (id.isEmpty()) return std::nullopt;
    return SystemDiskIdentity{volume.name, id};
}

bool SameMediaName(const QString& a, const QString& b) { return a.toUpper() == b.toUpper(); }

bool VolNameAndLabel::SplitVolumeNameAndLabel(const QString& content) {
    // The first colon divides the text: "DATA:Disk:2" gives "DATA" and "Disk:2", and ":Disk2"
    // gives an empty volume name. A label may therefore contain a colon, but a volume name may
    // not.
    const int colon = content.indexOf(QLatin1Char(':'));
    if (colon < 0) return false;
    VolumeName = content.left(colon);
    MediaLabel = content.mid(colon + 1);
    return true;
}

bool VolNameAndLabel::readFrom(const QString& folder) {
    const std::optional<QString> content = ReadLabelFile(folder);
    // Content without ":" names nothing; taking it as found would keep stale names.
    if (!content || !content->contains(QLatin1Char(':'))) return false;
    VolumeNameAndMediaLabel = *content;
    return SplitVolumeNameAndLabel(*content);
}

bool VolNameAndLabel::InitializeKLVLabel(const QString& path) {
    const auto drive = DriveOf(path);
    return drive && readFrom(drive->root);
}

bool VolNameAndLabel::InitializeKLVLabelInDir(const QString& dir) { return !dir.isEmpty() && readFrom(dir); }

// With a label file read: True when it names the requested identity, else the conflict message.
bool VolNameAndLabel::matchesOrConflicts(const QString& volumeName, const QString& mediaLabel) {
    // The members hold what the file says and the parameters what was asked for. Both parts must
    // agree, ignoring case, so "data:disk1" satisfies "DATA" and "Disk1".
    if (SameMediaName(MediaLabel, mediaLabel) && SameMediaName(VolumeName, volumeName)) return true;
    MsgBox(QStringLiteral("Error: Media has a KLV Label.") + kCrLf + QStringLiteral("Volume Name: ") +
           VolumeName + kCrLf + QStringLiteral("Label: ") + MediaLabel);
    return false;
}

bool VolNameAndLabel::SetKlvVolAndlabel(const QString& path, const QString& volumeName,
                                        const QString& mediaLabel, bool forceReset) {
    const auto drive = DriveOf(path);
    if (!drive) return false;
    const bool found = readFrom(drive->root);
    bool result = false;
    if (forceReset || !found) {
        // Set before the choice below, so MediaLabel holds the requested label even when no file
        // gets written.
        VolumeName = volumeName;
        MediaLabel = mediaLabel;
        if (drive->system) {
            // The disk the system runs from is known by its own identity: its root is no place
            // for a user's file.
            result = true;
        } else if (mediaLabel.isEmpty()) {
            // No label is no identity to write.
        } else if (ThroughDoor(drive->root, [volume = *drive] { return volumes::IsReady(volume); })) {
            const QString own = drive->name;
            // Two empty names also match, so an unnamed volume asked to carry no name is written
            // here, without a notice. A named volume asked for a different name matches neither
            // branch and the result stays false.
            if (SameMediaName(volumeName, own)) {
                if (drive->type != DriveType::CDRom) {
                    result = WriteLabelFile(drive->root, VolumeName, MediaLabel);
                    LabelWriteFailed = !result;
                }
            } else if (own.isEmpty() &&
                       (drive->type == DriveType::Fixed || drive->type == DriveType::Removable)) {
                result = WriteLabelFile(drive->root, VolumeName, MediaLabel);
                LabelWriteFailed = !result;
                // A fixed volume gets its file silently; only a removable one brings up the
                // notice.
                if (result && drive->type == DriveType::Removable) {
                    MsgBox(QStringLiteral("Media at ") + drive->root +
                               QStringLiteral(" has no volume name of its own.") + kCrLf +
                               QStringLiteral("The volume is not renamed; the volume name \"") + volumeName +
                               QStringLiteral("\" is kept in its KLV label file."),
                           MsgButtons::OK, MsgIcon::Information);
                }
            }
        }
    } else {
        result = matchesOrConflicts(volumeName, mediaLabel);
    }
    // Taken from the medium again after any write: a named volume reports its own name instead of
    // the requested one, and an unnamed one reports what its label file now says.
    VolumeName = MediumVolumeName(*drive);
    return result;
}

bool VolNameAndLabel::SetKlvVolAndlabelInDir(const QString& dir, const QString& volumeName,
                                             const QString& mediaLabel, bool forceReset) {
    const bool found = InitializeKLVLabelInDir(dir);
    if (found && !forceReset) return matchesOrConflicts(volumeName, mediaLabel);
    VolumeName = volumeName;
    MediaLabel = mediaLabel;
    if (!WriteLabelFile(dir, volumeName, mediaLabel)) return false;
    // Reading the file back fills the texts from what was stored and confirms that it can be read
    // as an identity.
    return InitializeKLVLabelInDir(dir);
}

}  // namespace klv
