/*
 * Records what identifies each medium a run writes to and compares it later with what is mounted.
 * NoteMedium takes the record from the volume table, the root's device number and the label file;
 * check() finds the record for a folder and goes through the same facts again. note() and
 * noteConfirmed() keep one record to a root. A label written during the run changes one of those
 * facts, so labelWritten() has to follow it.
 */
#include "app/archive/RunMedia.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "app/storage/media/MediaLabelFile.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "platform/error/NumberedError.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

bool deviceOf(const QString& path, dev_t& dev) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    dev = st.st_dev;
    return true;
}

}  // namespace

NotedMedium NoteMedium(const QString& folder) {
    NotedMedium m;
    if (folder.isEmpty()) return m;
    const std::optional<Volume> volume = volumes::VolumeOf(QDir::cleanPath(folder));
    // The fields are filled only after both looks succeed, so a failed one returns a record
    // without a root.
    if (!volume || !deviceOf(volume->root, m.dev)) return m;
    m.root = volume->root;
    m.device = volume->device;
    m.fsType = volume->fsType;
    m.name = volume->name;
    m.labelFile = ReadLabelFile(volume->root);
    return m;
}

NotedMedium* RunMedia::noted(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    NotedMedium* best = nullptr;
    for (NotedMedium& m : media_)
        if (volumes::IsUnder(clean, m.root) && (!best || m.root.size() > best->root.size())) best = &m;
    return best;
}

void RunMedia::note(const NotedMedium& chosen) {
    if (!chosen.isNoted()) return;
    for (const NotedMedium& m : media_)
        if (m.root == chosen.root) return;
    media_ << chosen;
}

void RunMedia::note(const QString& folder) {
    if (folder.isEmpty() || noted(folder)) return;
    note(NoteMedium(folder));
}

void RunMedia::noteConfirmed(const QString& folder) {
    const NotedMedium now = NoteMedium(folder);
    if (!now.isNoted()) return;
    // The old record has to go first: of two with the same root, noted() would keep returning the
    // earlier one.
    media_.removeIf([&](const NotedMedium& m) { return m.root == now.root; });
    media_ << now;
}

QString RunMedia::check(const QString& folder) {
    const NotedMedium* m = noted(folder);
    if (!m) {
        note(folder);
        return QString();
    }
    const QString gone = m->root + QStringLiteral(
                                       " is no longer the medium this run began on: it was removed "
                                       "or replaced.");
    // The kernel's word first: it is never held from an earlier look.
    dev_t dev = 0;
    if (!deviceOf(m->root, dev) || dev != m->dev) return gone;
    const std::optional<Volume> volume = volumes::VolumeOf(QDir::cleanPath(folder));
    // Looked up from folder, not from the root, so a medium mounted since on a folder below the
    // root shows up by its different root.
    if (!volume || volume->root != m->root || volume->device != m->device || volume->fsType != m->fsType ||
        volume->name != m->name || !volumes::IsReady(*volume))
        return gone;
    // Two media of one make share device, file system and name: their label files tell them apart.
    if (ReadLabelFile(m->root) != m->labelFile) return gone;
    return QString();
}

void RunMedia::require(const QString& folder) {
    if (const QString why = check(folder); !why.isEmpty())
        throw NumberedError(fsoerr::DeviceUnavailable, why);
}

// Takes the label file as it now stands into the record, else check() would call the medium gone.
// The device number, root and device must still match, so another medium's label is not taken up.
void NoteLabelWritten(NotedMedium& medium) {
    if (!medium.isNoted()) return;
    dev_t dev = 0;
    if (!deviceOf(medium.root, dev) || dev != medium.dev) return;
    const std::optional<Volume> volume = volumes::VolumeOf(medium.root);
    if (!volume || volume->root != medium.root || volume->device != medium.device) return;
    medium.labelFile = ReadLabelFile(medium.root);
}

void RunMedia::labelWritten(const QString& folder) {
    if (NotedMedium* m = noted(folder)) NoteLabelWritten(*m);
}

bool StopsTheRun(int errorNumber) {
    return errorNumber == fsoerr::DiskFull || errorNumber == fsoerr::DeviceUnavailable;
}

QString RunStoppedMessage(const QString& why, int notDone) {
    // Only 1 takes the singular; 0 reads "0 items were not done." arg() sees the literal alone, so
    // a percent sign in why stays as it is.
    return why + QStringLiteral("\r\n") +
           (notDone == 1 ? QStringLiteral("The run stopped: 1 item was not done.")
                         : QStringLiteral("The run stopped: %1 items were not done.").arg(notDone));
}

bool LabelNotedMedium(RunMedia& media, const QString& folder, const QString& volumeName,
                      const QString& label) {
    if (!media.check(folder).isEmpty()) return false;
    const std::optional<Volume> volume = volumes::VolumeOf(QDir::cleanPath(folder));
    if (!volume) return false;
    const bool named = VolNameAndLabel().SetKlvVolAndlabel(volume->root, volumeName, label, false);
    // Done even when named is false, so that the record follows whatever the attempt left in the
    // label file.
    media.labelWritten(folder);
    return named;
}

}  // namespace klv
