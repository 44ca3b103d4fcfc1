// Media checks and mount prompts: is the recorded medium there, and asking for it when not.
#pragma once

// A medium is recorded as a volume name and a label (either may be empty: nothing to compare).
// Where the Windows program walked drive letters, these walk the mounted volumes: a medium
// mounted at another mount point than the recorded path names is recognised by its volume name
// and label file, and the path is re-based onto where it is now. Prompts name the mount point
// the path expects, since there are no drive letters to name.
//
// The medium may not answer: from the window's thread these look at it through the FileDoor (their
// questions asked on the window's), and a wait given up at its limit or at the user's Cancel is said
// once ("<path>: the disk did not answer") and counts as the medium not being there.

#include <QString>
#include <QStringList>
#include <optional>

#include "app/storage/files/FileDoor.h"

namespace klv {

struct StoredPath;

// Whether the volume of a path can be used now: it cannot be reached at all (a share no mount
// serves, a network volume that went away), it is there but not ready (a removable medium that
// is not mounted where the path expects it), or it is ready.
enum class DriveState { Unreachable, NotReady, Ready };
DriveState DriveStateOf(const QString& path);

// True when the volume of the path holds the recorded medium, when nothing is recorded, or when
// the user accepts a medium whose label file differs (the question names what differs). A
// volume that cannot be reached gives False and, unless silent, "Network Media - ... - is
// inaccessible." for a share or network volume, "Media - ... - is inaccessible." for anything
// else; a volume that is not ready gives False quietly. Never throws.
bool CheckMediaLabel(const QString& path, const QString& volName, const QString& label, bool silent);

// Asks until the volume of the path holds the medium: True when it does, or when the medium
// turns up at another mount point (path then names the same place there); False on Abort or
// Ignore, or for a volume that cannot be reached. One prompt per round, so nothing spins.
bool AskMountMedia(QString& path, const QString& label, const QString& volName);

// The same for one document: True at once when its stored file exists under any stored name;
// after a prompt, when the medium check passes and the stored file exists, or when the medium
// holding it turns up elsewhere (path is then re-based onto it).
bool MountMediaForFile(QString& path, const QString& label, const QString& volName);

// What AskMountMedia (forFile: MountMediaForFile) finds before it asks anything: True when the
// medium is there, or turned up at another mount point (path then names the same place there).
// Asks nothing and says nothing; a label file that differs is no match.
bool MediaMounted(QString& path, const QString& label, const QString& volName, bool forFile);

// A row's document on this computer: the place its stored path names (on its medium where that
// turned up at another mount point) and the stored file found there, empty when there is none.
struct RowDocument {
    QString place;
    QString found;
};
// Finds the document of a row of the catalogue at dbPath. One on a removable medium that does not
// hold the recorded one is asked for first; nothing when the user gave up. Each look at the disk
// (the place, beside the catalogue for a relative one; the medium's label; the medium elsewhere)
// goes through look, which a run gives its watch (WatchedLook), and throws as it throws; empty,
// the looks are made at once. What is said and asked is said and asked here, between the looks.
std::optional<RowDocument> FindRowDocument(const QString& dbPath, const StoredPath& stored,
                                           const QString& volName, const QString& label,
                                           const FileLook& look = {});

// Where the medium of a path would be mounted: a usual removable mount point the path lies
// under (/media/USER/NAME, /run/media/USER/NAME, /media/NAME, /mnt/NAME), else the mount point
// of the volume holding it.
QString ExpectedMountPoint(const QString& path);

// The path re-based onto a mounted volume that carries the recorded identity (ready, volume
// name and label file matching what is recorded; at least one of them recorded), where the
// re-based place exists (a stored file for documents, else a file or folder). Nothing when no
// such medium is mounted.
std::optional<QString> FindMediumElsewhere(const QString& path, const QString& volName, const QString& label,
                                           bool document);

}  // namespace klv
