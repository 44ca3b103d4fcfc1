/*
 * Classifies stored paths, resolves them to usable ones and makes the stored form of a usable
 * path. The text overloads parse with StoredPathOf and forward to those taking a StoredPath.
 * Relative paths are resolved here against the database's folder and volume, while the other forms
 * go through ResolveStoredPath. MakeStoredPath works the other way and picks the form from the
 * volumes that hold the document and the database.
 */
#include "app/storage/paths/StoredPaths.h"

#include <QDir>

#include "app/common/CurrentDatabase.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/paths/Network.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

const QLatin1StringView kFileScheme{"file://"};

// Compares whole segments: "a..b/c" passes, while "a/../b" is refused even though it would end
// inside the base.
bool climbsOut(const QString& relative) {
    return relative.split(QLatin1Char('/')).contains(QLatin1String(".."));
}

// "smb://srv/Docs/a" -> scheme, server and "/Docs/a".
bool splitUrl(const QString& stored, QString* scheme, QString* host, QString* path) {
    const int sep = stored.indexOf(QLatin1String("://"));
    // A separator at the very start leaves no scheme, so "://x" is not taken for an address.
    if (sep <= 0) return false;
    *scheme = stored.left(sep).toLower();
    const QString rest = stored.mid(sep + 3);
    const int slash = rest.indexOf(QLatin1Char('/'));
    *host = slash < 0 ? rest : rest.left(slash);
    *path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
    return true;
}

}  // namespace

StoredPath StoredPathOf(const QString& stored) {
    StoredPath out;
    out.path = stored;
    out.text = stored;
    QString scheme, host, path;
    if (splitUrl(stored, &scheme, &host, &path)) {
        if (scheme == QLatin1String("file")) {
            out.form = StoredPathForm::ComputerQualified;
        } else if (scheme == QLatin1String("smb") || scheme == QLatin1String("nfs")) {
            out.form = StoredPathForm::Share;
            out.scheme = scheme;
        } else {
            // Host and scheme stay empty here, and path still holds the whole text.
            out.form = StoredPathForm::Plain;
            return out;
        }
        out.host = host;
        out.path = path;
        return out;
    }
    // Empty text counts as relative; ResolvePath answers it with nothing.
    out.form = stored.startsWith(QLatin1Char('/')) ? StoredPathForm::Plain : StoredPathForm::Relative;
    return out;
}

QString ResolvePath(const QString& dbPath, const QString& stored) {
    return ResolvePath(dbPath, StoredPathOf(stored));
}

QString ResolvePath(const QString& dbPath, const StoredPath& sp) {
    if (sp.form != StoredPathForm::Relative) return ResolveStoredPath(sp);
    const QString& stored = sp.text;
    // Checked before either join, so that neither place tried below can lie outside its base.
    if (dbPath.isEmpty() || stored.isEmpty() || climbsOut(stored)) return QString();
    const QString inFolder = fso::BuildPath(fso::GetParentFolderName(dbPath), stored);
    if (!FindStoredFile(inFolder).isEmpty()) return inFolder;
    // MakeStoredPath may have recorded the path from the volume's root. For a database in
    // "/media/usb/db", "Letters/a.doc" is tried as "/media/usb/db/Letters/a.doc", then as
    // "/media/usb/Letters/a.doc".
    const auto medium = volumes::VolumeOf(dbPath);
    if (!medium) return QString();
    const QString atRoot = fso::BuildPath(medium->root, stored);
    return FindStoredFile(atRoot).isEmpty() ? QString() : atRoot;
}

QString StoredPlace(const QString& dbPath, const QString& stored) {
    return StoredPlace(dbPath, StoredPathOf(stored));
}

QString StoredPlace(const QString& dbPath, const StoredPath& sp) {
    const QString resolved = ResolvePath(dbPath, sp);
    if (!resolved.isEmpty()) return resolved;
    if (sp.form == StoredPathForm::Relative && !dbPath.isEmpty())
        return fso::BuildPath(fso::GetParentFolderName(dbPath), sp.text);
    return sp.text;
}

QString GetDriveName(const QString& path) { return GetDriveName(StoredPathOf(path)); }

QString GetDriveName(const StoredPath& sp) {
    if (sp.form == StoredPathForm::Share) {
        const auto remote = volumes::CleanRemotePath(sp.path);
        if (!remote) return QString();
        return sp.scheme + QStringLiteral("://") + sp.host + QLatin1Char('/') +
               remote->section(QLatin1Char('/'), 1, 1);
    }
    // Web addresses are plain too; the test for a leading slash keeps them away from the volume
    // lookup.
    if (sp.form != StoredPathForm::Plain || !sp.text.startsWith(QLatin1Char('/'))) return QString();
    const auto v = volumes::VolumeOf(sp.text);
    // Every absolute path lies on the root file system at least.
    return v ? v->root : QStringLiteral("/");
}

std::optional<Volume> DriveOf(const QString& path) { return DriveOf(StoredPathOf(path)); }

std::optional<Volume> DriveOf(const StoredPath& sp) {
    if (sp.form == StoredPathForm::Share) {
        const auto m = volumes::ShareMount(sp.scheme, sp.host, sp.path);
        return m ? std::optional<Volume>(m->first) : std::nullopt;
    }
    if (sp.form == StoredPathForm::ComputerQualified) {
        const QString local = ResolveStoredPath(sp);
        // Resolving may have given empty text, which has no volume to ask for.
        return local.startsWith(QLatin1Char('/')) ? volumes::VolumeOf(local) : std::nullopt;
    }
    return volumes::VolumeOf(sp.text);
}

QString GetPathAfterDrive(const QString& stored) { return GetPathAfterDrive(StoredPathOf(stored)); }

QString GetPathAfterDrive(const StoredPath& stored) {
    const QString local = ResolveStoredPath(stored);
    // Parsed again only when resolving gave another path.
    const StoredPath sp = local == stored.text ? stored : StoredPathOf(local);
    QString rest;
    if (sp.form == StoredPathForm::Share) {
        // A share no mount serves: what lies below the share, from the cleaned path, so that
        // doubled separators cannot make the rest absolute.
        const auto remote = volumes::CleanRemotePath(sp.path);
        if (!remote) return QString();
        rest = remote->section(QLatin1Char('/'), 2);
    } else {
        StoredPath clean = sp;
        // An absolute path is plain, and stays so cleaned.
        if (sp.text.startsWith(QLatin1Char('/'))) clean.text = clean.path = QDir::cleanPath(sp.text);
        // The drive "/mnt/d" leaves "/L/a.doc", whose slash goes next; the drive "/" takes the
        // slash with it. A relative path has an empty drive and stays whole.
        rest = clean.text.mid(GetDriveName(clean).size());
        if (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    }
    if (climbsOut(rest)) return QString();
    return rest;
}

QString MakeStoredPath(const QString& dbPath, QString& path, bool folderRelative) {
    // Text that is not absolute, such as a path already in stored form or a web address, is passed
    // through.
    if (!path.startsWith(QLatin1Char('/'))) return path;
    const QString local = QDir::cleanPath(path);
    const auto here = volumes::VolumeOf(local);
    if (!dbPath.isEmpty() && here) {
        const auto medium = volumes::VolumeOf(dbPath);
        // Being on the same volume is not enough: on a fixed disk or a share the document still
        // gets its full form, since only a removable medium carries both along.
        if (medium && medium->root == here->root && medium->type == DriveType::Removable) {
            QString relative;
            if (folderRelative) {
                const QString folder =
                    fso::WithTrailingSeparator(fso::GetParentFolderName(QDir::cleanPath(dbPath)));
                // The trailing separator keeps a neighbour out: "/media/usb/db2/a.doc" does not
                // start with "/media/usb/db/".
                if (!local.startsWith(folder)) return QString();
                relative = local.mid(folder.size());
            } else {
                relative = local.mid(medium->root.size());
            }
            // Cutting off a root such as "/media/usb" leaves a slash, which would make the stored
            // path read as absolute.
            if (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
            return relative;
        }
    }
    if (here && here->isShare()) {
        QString rest = local.mid(here->root.size());
        // A root of "/" took the path's leading slash with it; it is put back so that the share's
        // address and the rest stay separated.
        if (here->root == QLatin1String("/")) rest.prepend(QLatin1Char('/'));
        path = here->shareUrl() + rest;
        return path;
    }
    const QString host = volumes::HostName();
    // StoredPathOf reads this bare absolute path back as plain.
    if (host.isEmpty()) return local;
    return kFileScheme + host + local;
}

QString MakeStoredPath(QString& path, bool folderRelative) {
    return MakeStoredPath(dbstate().CurrentDbPath, path, folderRelative);
}

}  // namespace klv
