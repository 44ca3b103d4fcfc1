// Stored paths: the forms a document's path takes in the database, made and resolved.
#pragma once

// A stored path (column FilePath) stays valid when the database travels on removable media,
// is opened from another computer, or the share that holds it is mounted elsewhere. Forms:
//   relative            "Letters/2004/a.doc": on the database's removable medium; read against
//                       the database's folder first, then the medium's root
//   computer-qualified  "file://HOST/abs/path": a local path on HOST
//   share               "smb://server/share/rest", "nfs://server/export/rest": through the mount
//                       that serves it
//   plain               "/abs/path": only when the host name cannot be read; used unchanged
// The forms are told apart by StoredPathOf alone; a caller that asks several questions of one
// stored path parses it once and passes the StoredPath to the overloads below. A relative path
// that climbs out of its base (".."), and a share or another computer's path that climbs above
// its server's root, are refused, so a foreign database cannot point outside the medium's
// folders or a mount.

#include <QString>
#include <optional>

#include "platform/volumes/Volumes.h"

namespace klv {

enum class StoredPathForm { Relative, ComputerQualified, Share, Plain };

struct StoredPath {
    StoredPathForm form = StoredPathForm::Relative;
    QString host;    // computer-qualified: the computer; share: the server
    QString scheme;  // share: "smb" or "nfs"
    QString path;    // computer-qualified and share: the absolute path on the host; else the text
    QString text;    // the stored path as written
};

// Classifies a stored path. Anything else with "://" (a web address) is plain: used unchanged.
StoredPath StoredPathOf(const QString& stored);

// The usable path of a stored path of the database at dbPath; empty when a relative path
// exists in neither place or ResolveStoredPath gives nothing. Existence is judged with
// FindStoredFile, but the plain path is returned.
QString ResolvePath(const QString& dbPath, const QString& stored);
QString ResolvePath(const QString& dbPath, const StoredPath& stored);

// The place a stored path names on this computer, also while nothing is there: ResolvePath's
// answer, else a relative path beside the database (on whose medium it was recorded), else the
// stored text itself. For asking for a medium or telling where a document was.
QString StoredPlace(const QString& dbPath, const QString& stored);
QString StoredPlace(const QString& dbPath, const StoredPath& stored);

// The "drive" of a usable path: the mount point of the volume that holds an absolute path,
// "smb://server/share" for a share path no mount serves, empty for a relative path.
QString GetDriveName(const QString& path);
QString GetDriveName(const StoredPath& path);

// The volume a usable path lies on: the one holding an absolute path (or this computer's
// path), the mount serving a share path (another computer's path is resolved first). Nothing
// for a relative path, or a share or computer no mount reaches.
std::optional<Volume> DriveOf(const QString& path);
std::optional<Volume> DriveOf(const StoredPath& path);

// The part of ResolveStoredPath's result below its drive, without a leading "/": joined to
// another folder it places a copy at the same relative place. Empty when nothing is left or
// the rest would climb out of that folder ("..").
QString GetPathAfterDrive(const QString& stored);
QString GetPathAfterDrive(const StoredPath& stored);

// The stored form of a usable path, for the database at dbPath. A path on the same removable
// volume as the database becomes relative (to the database's folder with folderRelative, where
// a path outside that folder gives empty text; else to the volume's root). A path on a mounted
// share becomes its share form, which is also written back into path. Other local paths get
// this computer's name, or stay plain when it cannot be read.
QString MakeStoredPath(const QString& dbPath, QString& path, bool folderRelative);
// The same for the current database.
QString MakeStoredPath(QString& path, bool folderRelative);

}  // namespace klv
