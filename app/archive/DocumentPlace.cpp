/*
 * Picks the path for a document's copy by asking two sources about each candidate: the catalogue
 * rows, through use, and the disk, through findStored. The first place is settled at once when no
 * row names it or the item's own row does; otherwise numbered names are tried from 2 upward.
 * Nothing is created or reserved here, so the answer holds only while rows and disk stay as they
 * were.
 */
#include "app/archive/DocumentPlace.h"

#include <sys/stat.h>

#include <QFile>

#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "platform/fso/Fso.h"

namespace klv {

QString NumberedPlace(const QString& path, int n) {
    const QString name = fso::GetFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 starts no extension: ".profile" gives ".profile (2)", while "a.tar.gz"
    // gives "a.tar (2).gz".
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    return fso::BuildPath(fso::GetParentFolderName(path), base + QStringLiteral(" (%1)").arg(n) + ext);
}

DocumentPlace ChooseDocumentPlace(StoredFileUse& use, const QString& place,
                                  const std::function<bool(const QString& stored)>& holdsCopy,
                                  const std::function<bool(const StoredFileUser& user)>& isOwn,
                                  const FileLook& look) {
    const auto findStored = [&](const QString& path) {
        return LookedAt(look, path, [path] { return FindStoredFile(path); });
    };
    DocumentPlace out;
    out.path = place;
    const QString there = findStored(place);
    const std::optional<StoredFileUser> user = use.userOf(place);
    // With an empty isOwn, a row that names the place counts as another item's.
    if (!user || (isOwn && isOwn(*user))) {
        out.own = user.has_value();
        if (!there.isEmpty()) {
            out.whole = holdsCopy(there);
            out.existing = there;
        }
        return out;
    }
    out.passedOver = place;
    out.passedOverFor = user->objectId;
    for (int n = 2;; ++n) {
        // Built from place each time, not from the last try, so "a (2).txt" is followed by "a
        // (3).txt".
        out.path = NumberedPlace(place, n);
        const QString taken = findStored(out.path);
        if (const std::optional<StoredFileUser> holder = use.userOf(out.path)) {
            // The item's own document, placed beside another's earlier: its place again.
            if (isOwn && isOwn(*holder)) {
                out.own = true;
                out.existing = taken;
                out.whole = !taken.isEmpty() && holdsCopy(taken);
                return out;
            }
            continue;
        }
        if (taken.isEmpty()) {
            // Whatever else has the name keeps it: a folder, a link, a device.
            const bool named = LookedAt(look, out.path, [path = out.path] {
                // lstat does not follow links, so a link whose target is gone still counts as a
                // name in use.
                struct stat st {};
                return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
            });
            if (named) continue;
            return out;
        }
        if (holdsCopy(taken)) {
            out.existing = taken;
            out.whole = true;
            return out;
        }
    }
}

}  // namespace klv
