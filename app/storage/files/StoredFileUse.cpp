#include "app/storage/files/StoredFileUse.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

#include "app/common/CurrentDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/QueryDef.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

bool climbs(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return text.split(separators).contains(QStringLiteral(".."));
}

// The plain name of a usable path, cleaned; the key two spellings of one document share.
QString plainKey(const QString& path) {
    if (path.isEmpty()) return QString();
    const QString plain = StoredFileNaming::WithoutLayers(path);
    return plain.startsWith(QLatin1Char('/')) ? QDir::cleanPath(plain) : plain;
}

QString nameOf(const QString& plain) { return plain.mid(plain.lastIndexOf(QLatin1Char('/')) + 1); }

using Inode = std::pair<dev_t, ino_t>;

// The files on disk under the document's names.
QList<Inode> inodesOf(const QString& plain) {
    QList<Inode> out;
    for (const QString& candidate : StoredFileNaming::Candidates(plain)) {
        struct stat st {};
        if (::stat(QFile::encodeName(candidate).constData(), &st) == 0 && S_ISREG(st.st_mode))
            out << Inode{st.st_dev, st.st_ino};
    }
    return out;
}

bool sameDocument(const QString& plainA, const QList<Inode>& inodesA, const QString& plainB) {
    if (plainA == plainB) return true;
    if (inodesA.isEmpty()) return false;
    const QList<Inode> inodesB = inodesOf(plainB);
    return std::any_of(inodesB.begin(), inodesB.end(), [&](const Inode& i) { return inodesA.contains(i); });
}

// Every stored form this catalogue may have written for the plain path.
QStringList storedForms(const QString& dbPath, const QString& plain) {
    QStringList forms{plain};
    for (const bool folderRelative : {false, true}) {
        QString p = plain;
        forms << MakeStoredPath(dbPath, p, folderRelative) << p;
    }
    const QString host = volumes::HostName();
    if (!host.isEmpty()) forms << QStringLiteral("file://") + host + plain;
    if (!dbPath.isEmpty()) {
        QStringList bases{QFileInfo(dbPath).absolutePath()};
        if (const auto medium = volumes::VolumeOf(QFileInfo(dbPath).absoluteFilePath()))
            bases << medium->root;
        for (const QString& base : bases) {
            const QString folder = fso::WithTrailingSeparator(QDir::cleanPath(base));
            if (plain.startsWith(folder)) forms << plain.mid(folder.size());
        }
    }
    forms.removeAll(QString());
    forms.removeDuplicates();
    return forms;
}

}  // namespace

QString VersionCopyStoredPath(const QString& destination, const QString& uniqueName, const QString& source) {
    QString name = uniqueName;
    if (name.isEmpty()) {
        const qsizetype cut =
            std::max(source.lastIndexOf(QLatin1Char('/')), source.lastIndexOf(QLatin1Char('\\')));
        name = source.mid(cut + 1);
    }
    QString folder = destination;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder + name;
}

QString ResolveStoredFileToDelete(const QString& dbPath, const QString& stored) {
    return ResolveStoredFileToDelete(dbPath, StoredPathOf(stored));
}

QString ResolveStoredFileToDelete(const QString& dbPath, const StoredPath& stored) {
    if (stored.text.isEmpty() || climbs(stored.text)) return QString();
    const QString resolved = ResolvePath(dbPath, stored);
    if (resolved.isEmpty() || climbs(resolved) || !resolved.startsWith(QLatin1Char('/'))) return QString();
    return QDir::cleanPath(resolved);
}

bool IsSameStoredDocument(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString plainA = plainKey(a);
    return sameDocument(plainA, inodesOf(plainA), plainKey(b));
}

QStringList CatalogueRoots() {
    const QString db = dbstate().CurrentDbPath;
    if (db.isEmpty()) return {};
    QStringList roots{QFileInfo(db).absolutePath()};
    if (const auto medium = volumes::VolumeOf(QFileInfo(db).absoluteFilePath());
        medium && medium->type == DriveType::Removable)
        roots << medium->root;
    return roots;
}

bool IsInsideCatalogueRoots(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const QStringList roots = CatalogueRoots();
    return std::any_of(roots.begin(), roots.end(),
                       [&](const QString& root) { return volumes::IsUnder(clean, root); });
}

StoredFileUse::StoredFileUse(dao::DatabasePtr db, QString dbPath)
    : db_(std::move(db)), dbPath_(std::move(dbPath)) {}

void StoredFileUse::readVersions() {
    versionsRead_ = true;
    ReadComposed(
        db_,
        {QStringLiteral("select ObjectID, Type, Version, Destination, UniqueName, Source from Migration"),
         {}},
        [&](const dao::RowValues& row) {
            const QString stored = VersionCopyStoredPath(row.Text(3), row.Text(4), row.Text(5));
            // Where the copy would lie, also while its medium is away: a version whose copy
            // is not reachable still names that place.
            const QString place = plainKey(StoredPlace(dbPath_, stored));
            if (place.isEmpty()) return;
            versionsByName_[nameOf(place)].append(
                {StoredFileUser{row.Int(0), row.Text(1), row.Text(2)}, place});
        });
}

std::optional<StoredFileUser> StoredFileUse::userOf(const QString& path, const QSet<qint32>& ignoredObjects) {
    const QString plain = plainKey(path);
    if (plain.isEmpty()) return std::nullopt;
    const QList<Inode> inodes = inodesOf(plain);

    QJsonArray forms;
    for (const QString& form : storedForms(dbPath_, plain)) forms.append(form);
    std::optional<StoredFileUser> user;
    ReadComposed(db_,
                 {QStringLiteral("PARAMETERS [pForms] string;select ObjectID from Object where FilePath IN "
                                 "(select value from json_each([pForms]))"),
                  {{QStringLiteral("pForms"),
                    QString::fromUtf8(QJsonDocument(forms).toJson(QJsonDocument::Compact))}}},
                 [&](const dao::RowValues& row) {
                     if (!user && !ignoredObjects.contains(row.Int(0)))
                         user = StoredFileUser{row.Int(0), {}, {}};
                 });
    if (user) return user;

    if (!versionsRead_) readVersions();
    for (const VersionCopy& copy : versionsByName_.value(nameOf(plain))) {
        if (sameDocument(plain, inodes, copy.place)) return copy.user;
    }
    return std::nullopt;
}

QList<bool> StoredFileUse::stillUsedEach(const QStringList& paths) {
    QList<bool> used(paths.size(), false);
    QStringList plains;
    QHash<QString, QList<qsizetype>> byForm;
    QJsonArray forms;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        plains << plainKey(paths[i]);
        if (plains.back().isEmpty()) continue;
        for (const QString& form : storedForms(dbPath_, plains.back())) {
            QList<qsizetype>& at = byForm[form];
            if (at.isEmpty()) forms.append(form);
            at << i;
        }
    }
    if (!forms.isEmpty()) {
        // The forms themselves come back, so each is matched to its paths exactly, whatever
        // collation the column compares with.
        ReadComposed(
            db_,
            {QStringLiteral("PARAMETERS [pForms] string;select f.value from json_each([pForms]) as f "
                            "where exists (select 1 from Object where FilePath = f.value)"),
             {{QStringLiteral("pForms"),
               QString::fromUtf8(QJsonDocument(forms).toJson(QJsonDocument::Compact))}}},
            [&](const dao::RowValues& row) {
                for (qsizetype i : byForm.value(row.Text(0))) used[i] = true;
            });
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (used[i] || plains[i].isEmpty()) continue;
        if (!versionsRead_) readVersions();
        const auto copies = versionsByName_.constFind(nameOf(plains[i]));
        if (copies == versionsByName_.cend()) continue;
        const QList<Inode> inodes = inodesOf(plains[i]);
        used[i] = std::any_of(copies->begin(), copies->end(), [&](const VersionCopy& copy) {
            return sameDocument(plains[i], inodes, copy.place);
        });
    }
    return used;
}

bool IsStoredFileStillUsed(const dao::DatabasePtr& db, const QString& dbPath, const QString& path,
                           const QSet<qint32>& ignoredObjects) {
    return StoredFileUse(db, dbPath).stillUsed(path, ignoredObjects);
}

}  // namespace klv
