/*
 * Turns stored paths that name a host into local paths by matching host and remote path against
 * the mounted volumes. A path of this computer is answered at once; the others pass through
 * CleanRemotePath before they are joined to a mount's root. ResolveStoredPath settles on one path,
 * NamedPlace does so without looking for the file, and GetCandidatePaths lists what a user may
 * choose from.
 */
#include "app/storage/paths/Network.h"

#include <QDir>

#include "app/storage/files/StoredFiles.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

bool isThisComputer(const QString& host) {
    const QString me = volumes::HostName();
    return host.isEmpty() || (!me.isEmpty() && host.compare(me, Qt::CaseInsensitive) == 0);
}

// Both parts may bring a slash: "/mnt/d" and "/a.doc" give "/mnt/d//a.doc", which cleaning folds
// to "/mnt/d/a.doc".
QString join(const QString& root, const QString& rest) {
    return QDir::cleanPath(root + QLatin1Char('/') + rest);
}

// The path a mount gives a cleaned path on its server (CleanRemotePath): below the mount when
// the mount holds it, else under the mount as a whole (a share that holds the server's whole
// disk). Either way it stays inside the mount.
QString throughMount(const Volume& v, const QString& remote) {
    // With remotePath "/Docs" mounted at "/mnt/d", an smb path "/docs/a.doc" becomes
    // "/mnt/d/a.doc", and "/Other/a.doc" becomes "/mnt/d/Other/a.doc".
    const Qt::CaseSensitivity cs = v.scheme == QLatin1String("smb") ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (v.isShare() && volumes::IsUnder(remote, v.remotePath, cs))
        return join(v.root, remote.mid(v.remotePath.size()));
    return join(v.root, remote);
}

// A computer-qualified path does not say how its host is mounted, so both schemes are asked, smb
// first. The second half of the pair is the path below the mount's root.
std::optional<std::pair<Volume, QString>> shareOfHost(const QString& host, const QString& remote) {
    for (const char* scheme : {"smb", "nfs"}) {
        if (auto m = volumes::ShareMount(QLatin1String(scheme), host, remote)) return m;
    }
    return std::nullopt;
}

}  // namespace

QString ResolveStoredPath(const QString& stored) { return ResolveStoredPath(StoredPathOf(stored)); }

QString ResolveStoredPath(const StoredPath& sp) {
    if (sp.form == StoredPathForm::Relative || sp.form == StoredPathForm::Plain) return sp.text;
    if (sp.form == StoredPathForm::ComputerQualified && isThisComputer(sp.host)) return sp.path;
    // A path that climbs above its server's root reaches nothing, under no mount.
    const auto remote = volumes::CleanRemotePath(sp.path);
    if (!remote) return QString();
    if (sp.form == StoredPathForm::Share) {
        const auto m = volumes::ShareMount(sp.scheme, sp.host, *remote);
        // GetPathAfterDrive relies on the unchanged text to recognise a share that no mount
        // serves.
        return m ? join(m->first.root, m->second) : sp.text;
    }
    if (const auto m = shareOfHost(sp.host, *remote)) {
        const QString candidate = join(m->first.root, m->second);
        // The stored variant found may carry layer suffixes; it only proves the candidate, and the
        // plain path is returned.
        if (!FindStoredFile(candidate).isEmpty()) return candidate;
    }
    const auto all = volumes::Mounted();
    if (!all) return QString();
    // The last resort ignores the server's name: "/a/b.doc" is looked for as "/mnt/x/a/b.doc" on
    // every network volume, and the first hit in mount order wins.
    for (const Volume& v : *all) {
        if (v.type != DriveType::Network) continue;
        const QString candidate = join(v.root, *remote);
        if (!FindStoredFile(candidate).isEmpty()) return candidate;
    }
    return QString();
}

QString NamedPlace(const QString& dbPath, const StoredPath& sp) {
    switch (sp.form) {
        case StoredPathForm::Relative:
            // Unlike ResolvePath, this never turns to the root of the medium, because choosing
            // between the two places would need a look at the disk.
            return dbPath.isEmpty() ? sp.text : fso::BuildPath(fso::GetParentFolderName(dbPath), sp.text);
        case StoredPathForm::Share:
            return ResolveStoredPath(sp);
        case StoredPathForm::ComputerQualified:
            return isThisComputer(sp.host) ? sp.path : sp.text;
        case StoredPathForm::Plain:
            break;
    }
    return sp.text;
}

QStringList GetCandidatePaths(const QString& stored) {
    const StoredPath sp = StoredPathOf(stored);
    if (sp.form == StoredPathForm::Relative || sp.form == StoredPathForm::Plain) return {stored};
    if (sp.form == StoredPathForm::ComputerQualified && isThisComputer(sp.host)) return {sp.path};
    const auto remote = volumes::CleanRemotePath(sp.path);
    const auto all = volumes::Mounted();
    if (!remote || !all) return {};
    QStringList out;
    for (const Volume& v : *all) {
        if (v.type != DriveType::Network || v.server.compare(sp.host, Qt::CaseInsensitive) != 0) continue;
        if (sp.form == StoredPathForm::Share) {
            // Only a mount of that very share can reach a share path.
            if (v.scheme != sp.scheme) continue;
            const Qt::CaseSensitivity cs =
                v.scheme == QLatin1String("smb") ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (!volumes::IsUnder(*remote, v.remotePath, cs)) continue;
        }
        // Another computer's path was not matched against the mount's remotePath, so the entry may
        // be a guess below the mount's root.
        out << throughMount(v, *remote);
    }
    return out;
}

QString UncForDrive(const QString& drive) {
    const auto v = volumes::VolumeAt(drive);
    return v ? v->shareUrl() : QString();
}

}  // namespace klv
