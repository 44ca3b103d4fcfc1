#include "app/storage/media/MediaChecks.h"

#include <QDir>
#include <QFileInfo>

#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool isNetworkPath(const QString& path) {
    const StoredPathForm form = StoredPathOf(path).form;
    return form == StoredPathForm::Share || form == StoredPathForm::ComputerQualified;
}

// The volume of the path cannot be reached at all, or is a network volume that went away.
bool unreachable(const std::optional<Volume>& drive) {
    return !drive || (drive->type == DriveType::Network && !volumes::IsReady(*drive));
}

// The folder where removable media are mounted that a path lies in (/media, /run/media, /mnt)
// and the mount point a medium there has (/media/USER/NAME, /run/media/USER/NAME, /mnt/NAME).
bool usualMountArea(const QString& clean, QString* area, QString* mountPoint) {
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int depth = 0;
    if (parts.value(0) == QLatin1String("run") && parts.value(1) == QLatin1String("media")) {
        *area = QStringLiteral("/run/media");
        depth = 4;
    } else if (parts.value(0) == QLatin1String("media")) {
        *area = QStringLiteral("/media");
        depth = 3;
    } else if (parts.value(0) == QLatin1String("mnt")) {
        *area = QStringLiteral("/mnt");
        depth = 2;
    }
    const int areaDepth = int(area->count(QLatin1Char('/')));
    if (depth == 0 || parts.size() <= areaDepth) return false;
    *mountPoint =
        QLatin1Char('/') + parts.mid(0, qMin<qsizetype>(depth, parts.size())).join(QLatin1Char('/'));
    return true;
}

// A path in the removable media area that lies on a volume outside it: its medium is away and
// the folder it was mounted on (if any) lies on the volume above.
bool mediumAbsent(const QString& path, const Volume& drive) {
    QString area, mountPoint;
    if (!path.startsWith(QLatin1Char('/')) || !usualMountArea(QDir::cleanPath(path), &area, &mountPoint))
        return false;
    return !volumes::IsUnder(drive.root, area);
}

// The folders the medium of a path may have been mounted at when it was recorded: every folder
// above it but "/" (and the path itself when it may be a mount point), the highest first, so
// the longest matching rest is tried first and a same-named file higher up never wins.
QStringList possibleRoots(const QString& clean, bool includeSelf) {
    QStringList roots;
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int last = includeSelf ? int(parts.size()) : int(parts.size()) - 1;
    for (int depth = 1; depth <= last; ++depth)
        roots << QLatin1Char('/') + parts.mid(0, depth).join(QLatin1Char('/'));
    return roots;
}

bool identityMatches(const Volume& v, const QString& volName, const QString& label) {
    if (!volName.isEmpty() && !SameMediaName(MediumVolumeName(v), volName)) return false;
    if (label.isEmpty()) return true;
    VolNameAndLabel file;
    return file.InitializeKLVLabelInDir(v.root) && SameMediaName(file.MediaLabel, label);
}

QString mountPrompt(const QString& drive, const QString& label, const QString& volName, bool forFile) {
    QString text = QStringLiteral("Please mount media on Drive: ") + drive;
    if (label.isEmpty() && volName.isEmpty()) return text;
    text += forFile ? kCrLf
                    : QStringLiteral(" and") +
                          (label.isEmpty() || volName.isEmpty() ? QStringLiteral(" ") : kCrLf);
    if (!label.isEmpty()) text += QStringLiteral("Label Name: ") + label;
    if (!label.isEmpty() && !volName.isEmpty()) text += QStringLiteral(" and ");
    if (!volName.isEmpty()) text += QStringLiteral("Volume Name: ") + volName;
    return text;
}

// What a look at the volume of a path found, before anything is said or asked.
struct LabelLook {
    enum class Found { Unreachable, NotThere, There, Differs };
    Found found = Found::NotThere;
    bool network = false;  // Unreachable: a share or a network volume
    // Differs: the label file names the label asked for (its volume name differs), and what it holds.
    bool sameLabel = false;
    QString fileVolName, fileLabel;
};

// The disk's part of a label check: the volume's readiness, its name and its label file.
LabelLook lookAtLabel(const QString& path, const QString& volName, const QString& label) {
    LabelLook seen;
    const auto drive = DriveOf(path);
    if (unreachable(drive)) {
        seen.found = LabelLook::Found::Unreachable;
        seen.network = drive ? true : isNetworkPath(path);
        return seen;
    }
    if (!volumes::IsReady(*drive) || mediumAbsent(path, *drive)) return seen;
    seen.found = LabelLook::Found::There;
    if (volName.isEmpty()) return seen;
    if (!SameMediaName(MediumVolumeName(*drive), volName)) {
        seen.found = LabelLook::Found::NotThere;
        return seen;
    }
    if (label.isEmpty()) return seen;
    VolNameAndLabel file;
    if (!file.InitializeKLVLabelInDir(drive->root)) return seen;
    seen.sameLabel = SameMediaName(file.MediaLabel, label);
    if (seen.sameLabel && SameMediaName(file.VolumeName, volName)) return seen;
    seen.found = LabelLook::Found::Differs;
    seen.fileVolName = file.VolumeName;
    seen.fileLabel = file.MediaLabel;
    return seen;
}

// The user's part: what is said of a volume that cannot be reached, the question about a label
// file that differs.
bool settleLabel(const LabelLook& seen, const QString& volName, const QString& label, bool silent,
                 bool askAboutLabel) {
    switch (seen.found) {
        case LabelLook::Found::Unreachable:
            if (!silent)
                MsgBox((seen.network ? QStringLiteral("Network Media - ") : QStringLiteral("Media - ")) +
                       volName + QStringLiteral("::") + label + QStringLiteral(" - is inaccessible."));
            return false;
        case LabelLook::Found::NotThere:
            return false;
        case LabelLook::Found::There:
            return true;
        case LabelLook::Found::Differs:
            break;
    }
    if (!askAboutLabel) return false;
    const QString question = seen.sameLabel
                                 ? QStringLiteral("Internal volume name: '") + seen.fileVolName +
                                       QStringLiteral("' differs from ") + kCrLf +
                                       QStringLiteral("requested volume name '") + volName + QLatin1Char('\'')
                                 : QStringLiteral("Internal label: '") + seen.fileLabel +
                                       QStringLiteral("' differs from ") + kCrLf +
                                       QStringLiteral("requested label '") + label + QLatin1Char('\'');
    return MsgBox(question + kCrLf + QStringLiteral("Press \"OK\" to continue."), MsgButtons::OKCancel) ==
           MsgResult::OK;
}

// The routines below make their looks at the disk through look (at once when it is empty) and say
// and ask what they do on the caller's thread, between the looks: a run hands its looks to its
// watch and keeps its questions on the window's thread.

LabelLook lookedAtLabel(const FileLook& look, const QString& path, const QString& volName,
                        const QString& label) {
    return LookedAt(look, path, [=] { return lookAtLabel(path, volName, label); });
}

bool checkMediaLabel(const FileLook& look, const QString& path, const QString& volName, const QString& label,
                     bool silent, bool askAboutLabel = true) {
    return settleLabel(lookedAtLabel(look, path, volName, label), volName, label, silent, askAboutLabel);
}

std::optional<QString> findMediumElsewhere(const QString& path, const QString& volName, const QString& label,
                                           bool document);

// The rounds of both prompting routines: check, look elsewhere, ask.
bool askUntilMounted(const FileLook& look, QString& path, const QString& label, const QString& volName,
                     bool forFile) {
    for (;;) {
        struct Seen {
            LabelLook medium;
            bool stored = false;
        };
        const Seen seen = LookedAt(look, path, [=] {
            Seen s;
            s.medium = lookAtLabel(path, volName, label);
            const bool mayBeHere =
                s.medium.found == LabelLook::Found::There || s.medium.found == LabelLook::Found::Differs;
            s.stored = forFile && mayBeHere && !FindStoredFile(path).isEmpty();
            return s;
        });
        const bool here = settleLabel(seen.medium, volName, label, false, true);
        if (here && (!forFile || seen.stored)) return true;
        if (const auto moved =
                LookedAt(look, path, [=] { return findMediumElsewhere(path, volName, label, forFile); })) {
            path = *moved;
            return true;
        }
        const MsgResult r = MsgBox(mountPrompt(ExpectedMountPoint(path), label, volName, forFile),
                                   MsgButtons::AbortRetryIgnore, MsgIcon::Information);
        if (r != MsgResult::Retry) return false;
    }
}

DriveState driveStateOf(const QString& path) {
    const auto drive = DriveOf(path);
    if (unreachable(drive)) return DriveState::Unreachable;
    if (!volumes::IsReady(*drive) || mediumAbsent(path, *drive)) return DriveState::NotReady;
    return DriveState::Ready;
}

bool askMountMedia(const FileLook& look, QString& path, const QString& label, const QString& volName) {
    const LabelLook seen = lookedAtLabel(look, path, volName, label);
    if (settleLabel(seen, volName, label, false, true)) return true;
    if (seen.found == LabelLook::Found::Unreachable) return false;
    return askUntilMounted(look, path, label, volName, false);
}

bool mountMediaForFile(const FileLook& look, QString& path, const QString& label, const QString& volName) {
    struct Seen {
        bool stored = false;
        LabelLook medium;
    };
    const Seen seen = LookedAt(look, path, [=] {
        Seen s;
        s.stored = !FindStoredFile(path).isEmpty();
        if (!s.stored) s.medium = lookAtLabel(path, volName, label);
        return s;
    });
    if (seen.stored || settleLabel(seen.medium, volName, label, false, true)) return true;
    if (seen.medium.found == LabelLook::Found::Unreachable) return false;
    return askUntilMounted(look, path, label, volName, true);
}

bool mediaMounted(QString& path, const QString& label, const QString& volName, bool forFile) {
    if (forFile && !FindStoredFile(path).isEmpty()) return true;
    if (checkMediaLabel({}, path, volName, label, true, false)) return true;
    if (unreachable(DriveOf(path))) return false;
    if (const auto moved = findMediumElsewhere(path, volName, label, forFile)) {
        path = *moved;
        return true;
    }
    return false;
}

// Off the window's thread (FileDoor.h): the medium may not answer. Its wait given up, or cancelled,
// is said once and counts as the medium not being there.
template <typename T, typename Call>
T throughDoorOr(const QString& path, T notThere, Call call) {
    return UnlessNotAnswering([&] { return ThroughDoor(path, std::move(call)); })
        .value_or(std::move(notThere));
}

}  // namespace

DriveState DriveStateOf(const QString& path) {
    return throughDoorOr(path, DriveState::Unreachable, [path] { return driveStateOf(path); });
}

bool CheckMediaLabel(const QString& path, const QString& volName, const QString& label, bool silent) {
    return throughDoorOr(path, false, [=] { return checkMediaLabel({}, path, volName, label, silent); });
}

bool AskMountMedia(QString& path, const QString& label, const QString& volName) {
    const auto [there, place] = throughDoorOr(path, std::pair(false, path), [=]() mutable {
        const bool ok = askMountMedia({}, path, label, volName);
        return std::pair(ok, path);
    });
    path = place;
    return there;
}

bool MountMediaForFile(QString& path, const QString& label, const QString& volName) {
    const auto [there, place] = throughDoorOr(path, std::pair(false, path), [=]() mutable {
        const bool ok = mountMediaForFile({}, path, label, volName);
        return std::pair(ok, path);
    });
    path = place;
    return there;
}

bool MediaMounted(QString& path, const QString& label, const QString& volName, bool forFile) {
    const auto [there, place] = throughDoorOr(path, std::pair(false, path), [=]() mutable {
        const bool ok = mediaMounted(path, label, volName, forFile);
        return std::pair(ok, path);
    });
    path = place;
    return there;
}

std::optional<RowDocument> FindRowDocument(const QString& dbPath, const StoredPath& stored,
                                           const QString& volName, const QString& label,
                                           const FileLook& look) {
    // Named beside the catalogue, a document is looked for there first: a look at that folder.
    RowDocument doc = LookedAt(look, NamedPlace(dbPath, stored), [dbPath, stored] {
        RowDocument d;
        d.place = StoredPlace(dbPath, stored);
        d.found = FindStoredFile(d.place);
        return d;
    });
    if (!doc.found.isEmpty()) return doc;
    // Every look names the document: a medium that does not answer is said not to there.
    FileLook lookAtIt;
    if (look)
        lookAtIt = [look, place = doc.place](const QString&, std::function<void()> call) {
            look(place, std::move(call));
        };
    const auto drive = DriveOf(doc.place);
    if (drive && drive->type == DriveType::Removable &&
        !checkMediaLabel(lookAtIt, GetDriveName(doc.place), volName, label, false) &&
        !mountMediaForFile(lookAtIt, doc.place, label, volName))
        return std::nullopt;
    doc.found = LookedAt(lookAtIt, doc.place, [place = doc.place] { return FindStoredFile(place); });
    return doc;
}

QString ExpectedMountPoint(const QString& path) {
    const auto v = DriveOf(path);
    if (v && mediumAbsent(path, *v)) {
        QString area, mountPoint;
        usualMountArea(QDir::cleanPath(path), &area, &mountPoint);
        return mountPoint;
    }
    return v ? v->root : GetDriveName(path);
}

namespace {

std::optional<QString> findMediumElsewhere(const QString& path, const QString& volName, const QString& label,
                                           bool document) {
    if (volName.isEmpty() && label.isEmpty()) return std::nullopt;
    if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    const QStringList roots = possibleRoots(clean, !document);
    const auto all = volumes::Mounted();
    if (!all) return std::nullopt;
    for (const Volume& v : *all) {
        if (v.root == QLatin1String("/") || !volumes::IsUserVolume(v)) continue;
        if (!volumes::IsReady(v) || !identityMatches(v, volName, label)) continue;
        for (const QString& root : roots) {
            if (root == v.root) continue;
            const QString moved = QDir::cleanPath(v.root + clean.mid(root.size()));
            const bool there = document ? !FindStoredFile(moved).isEmpty() : QFileInfo::exists(moved);
            if (there) return moved;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> FindMediumElsewhere(const QString& path, const QString& volName, const QString& label,
                                           bool document) {
    return throughDoorOr(path, std::optional<QString>(),
                         [=] { return findMediumElsewhere(path, volName, label, document); });
}

}  // namespace klv
