#include "app/storage/runs/RunMedia.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "app/common/HandlerGuard.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/media/MediaLabelFile.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "platform/error/NumberedError.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

bool rootStat(const QString& path, struct stat& st) {
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString goneText(const QString& root) {
    return root + QStringLiteral(" is no longer the medium this run began on: it was removed or replaced.");
}

// A look at the medium given up: one that does not answer is as good as gone, for this item and
// every later one.
FsoError didNotAnswer(const QString& path) {
    return FsoError(fsoerr::DeviceUnavailable, path + QStringLiteral(": the disk did not answer"));
}

// Whether the volume table alone answers for m: no mount or unmount since the last whole
// comparison, which found the folder (cleaned) on it.
bool seenUnchanged(const NotedMedium& m, const QString& clean) {
    return m.isNoted() && volumes::IsUnder(clean, m.root) && m.generation == volumes::Generation() &&
           m.foldersSeen.contains(clean);
}

}  // namespace

NotedMedium NoteMedium(const QString& folder) {
    NotedMedium m;
    if (folder.isEmpty()) return m;
    // Taken before the look: a mount meanwhile makes the next check look again in full.
    const quint64 generation = volumes::Generation();
    const QString clean = QDir::cleanPath(folder);
    const std::optional<Volume> volume = volumes::VolumeOf(clean);
    struct stat st {};
    if (!volume || !rootStat(volume->root, st)) return m;
    m.root = volume->root;
    m.device = volume->device;
    m.fsType = volume->fsType;
    m.name = volume->name;
    m.fileSystem = volumes::FileSystemId(*volume);
    m.dev = st.st_dev;
    m.labelFile = ReadLabelFile(volume->root);
    m.generation = generation;
    m.foldersSeen = {clean};
    return m;
}

QString CheckNotedMedium(NotedMedium& m, const QString& folder) {
    if (!m.isNoted()) return QStringLiteral("No medium was noted for ") + folder + QLatin1Char('.');
    const QString clean = QDir::cleanPath(folder);
    if (!volumes::IsUnder(clean, m.root)) return goneText(m.root);
    // The kernel reports every mount and unmount (one poll of the table kept open): while none
    // happened since the last whole comparison, the medium is as it was then, and a folder found
    // on it then still lies on it. A medium is only ever replaced by an unmount and a mount.
    const quint64 generation = volumes::Generation();
    const bool same = generation == m.generation;
    if (same && m.foldersSeen.contains(clean)) return QString();
    const std::optional<Volume> volume = volumes::VolumeOf(clean);
    if (!volume || volume->root != m.root) return goneText(m.root);
    if (!same) {
        struct stat st {};
        if (!rootStat(m.root, st) || st.st_dev != m.dev) return goneText(m.root);
        if (volume->device != m.device || volume->fsType != m.fsType || volume->name != m.name ||
            !volumes::IsReady(*volume))
            return goneText(m.root);
        // Another disk through the same device at the same point shares all of the above.
        if (volumes::FileSystemId(*volume) != m.fileSystem) return goneText(m.root);
        // Two media of one make (or a copy of one disk) share device, file system and name:
        // their label files tell them apart.
        if (ReadLabelFile(m.root) != m.labelFile) return goneText(m.root);
        m.generation = generation;
        m.foldersSeen.clear();
    }
    // A run over many folders keeps a bounded memory of them.
    if (m.foldersSeen.size() >= 1024) m.foldersSeen.clear();
    m.foldersSeen.insert(clean);
    return QString();
}

bool RememberedMediumThere(NotedMedium medium, const QString& folder, QObject* owner, bool* answered) {
    for (;;) {
        // Looked at off the window's thread; a medium that does not answer is not there (said).
        const std::optional<QString> why = UnlessNotAnswering(
            [&] {
                return ThroughDoor(folder,
                                   [medium, folder]() mutable { return CheckNotedMedium(medium, folder); });
            },
            [&](const DiskDidNotAnswer&) {
                if (answered) *answered = false;
                ReportCurrentException(QString());
            });
        if (!why) return false;
        if (why->isEmpty()) return true;
        const QString text = QStringLiteral("Drive is not ready.\r\nThe medium that held ") + folder +
                             QStringLiteral(" is not there: it was removed or replaced.");
        if (MsgBox(text, MsgButtons::RetryCancel, MsgIcon::Critical, QString(), owner) != MsgResult::Retry)
            return false;
    }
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

NotedMedium RunMedia::lookAt(const QString& folder) {
    if (!watch_) return NoteMedium(folder);
    try {
        return RunWatchedCall(folder, *watch_, [folder] { return NoteMedium(folder); });
    } catch (const NumberedError&) {
        throw didNotAnswer(folder);
    }
}

QString RunMedia::check(NotedMedium& m, const QString& folder) {
    if (!watch_ || seenUnchanged(m, QDir::cleanPath(folder))) return CheckNotedMedium(m, folder);
    try {
        // Compared on a copy: a look given up may still write to its own.
        const auto [why, after] = RunWatchedCall(folder, *watch_, [m, folder]() mutable {
            const QString why = CheckNotedMedium(m, folder);
            return std::pair{why, m};
        });
        m = after;
        return why;
    } catch (const NumberedError&) {
        return didNotAnswer(m.root).description();
    }
}

void RunMedia::note(const QString& folder) {
    if (folder.isEmpty()) return;
    if (const NotedMedium* m = noted(folder)) {
        // A folder on a medium mounted inside the one noted lies on that inner medium, which is
        // noted too: a document on the system disk and the next on a stick mounted below it are
        // both the run's. Not one met on the outer medium before: a mount over it since is what
        // the check tells.
        const QString clean = QDir::cleanPath(folder);
        const std::optional<Volume> volume = volumes::VolumeOf(clean);
        if (!volume || volume->root == m->root || !volumes::IsUnder(volume->root, m->root) ||
            m->foldersSeen.contains(clean))
            return;
    }
    note(lookAt(folder));
}

void RunMedia::noteConfirmed(const QString& folder) {
    const NotedMedium now = lookAt(folder);
    if (!now.isNoted()) return;
    media_.removeIf([&](const NotedMedium& m) { return m.root == now.root; });
    media_ << now;
}

QString RunMedia::checkOrNote(const QString& folder) {
    NotedMedium* m = noted(folder);
    if (!m) {
        try {
            note(folder);
        } catch (const NumberedError& e) {
            return e.description();
        }
        return QString();
    }
    return check(*m, folder);
}

QString RunMedia::whyGone() {
    for (NotedMedium& m : media_)
        if (const QString why = check(m, m.root); !why.isEmpty()) return why;
    return QString();
}

NotedMedium RunMedia::notedFor(const QString& folder) {
    const NotedMedium* m = noted(folder);
    return m ? *m : NotedMedium();
}

void RunMedia::requireOrNote(const QString& folder) {
    if (const QString why = checkOrNote(folder); !why.isEmpty())
        throw NumberedError(fsoerr::DeviceUnavailable, why);
}

void NoteLabelWritten(NotedMedium& medium) {
    if (!medium.isNoted()) return;
    struct stat st {};
    if (!rootStat(medium.root, st) || st.st_dev != medium.dev) return;
    const std::optional<Volume> volume = volumes::VolumeOf(medium.root);
    if (!volume || volume->root != medium.root || volume->device != medium.device ||
        volumes::FileSystemId(*volume) != medium.fileSystem)
        return;
    medium.labelFile = ReadLabelFile(medium.root);
}

void RunMedia::labelWritten(const QString& folder) {
    if (NotedMedium* m = noted(folder)) NoteLabelWritten(*m);
}

bool StopsTheRun(int errorNumber) {
    return errorNumber == fsoerr::DiskFull || errorNumber == fsoerr::DeviceUnavailable;
}

QString RunStoppedMessage(const QString& why, int notDone) {
    return why + QStringLiteral("\r\n") +
           (notDone == 1 ? QStringLiteral("The run stopped: 1 item was not done.")
                         : QStringLiteral("The run stopped: %1 items were not done.").arg(notDone));
}

bool MediumThereThroughDoor(RunMedia& media, const QString& folder, bool ready) {
    const auto [there, after] = ThroughDoor(folder, [media, folder, ready]() mutable {
        const bool there =
            media.checkOrNote(folder).isEmpty() &&
            (!ready || CheckMediaLabel(folder + QLatin1Char('/'), QString(), QString(), false));
        return std::pair(there, media);
    });
    media = after;
    return there;
}

bool LabelNotedMedium(RunMedia& media, const QString& folder, const QString& volumeName,
                      const QString& label) {
    // On a copy: a call given up may still write to its own.
    const auto [named, after] = ThroughDoor(folder, [media, folder, volumeName, label]() mutable {
        if (!media.checkOrNote(folder).isEmpty()) return std::pair(false, media);
        const std::optional<Volume> volume = volumes::VolumeOf(QDir::cleanPath(folder));
        if (!volume) return std::pair(false, media);
        EndIfAsked();
        const bool named = VolNameAndLabel().SetKlvVolAndlabel(volume->root, volumeName, label, false);
        media.labelWritten(folder);
        return std::pair(named, media);
    });
    media = after;
    return named;
}

}  // namespace klv
