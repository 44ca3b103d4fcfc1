#include "app/storage/files/StoredFileUse.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "app/common/CurrentDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/FileDoor.h"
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

// The files on disk under the document's names; *linked is set when one of them has further
// names (hard links) elsewhere.
QList<Inode> inodesOf(const QString& plain, bool* linked = nullptr) {
    QList<Inode> out;
    for (const QString& candidate : StoredFileNaming::Candidates(plain)) {
        struct stat st {};
        if (::stat(QFile::encodeName(candidate).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            out << Inode{st.st_dev, st.st_ino};
            if (linked && st.st_nlink > 1) *linked = true;
        }
    }
    return out;
}

// The key under which a place's rows are looked up by name: the plain file name, case-folded,
// as the catalogue compares names, and as a medium that ignores letter case finds files.
QString nameKey(const QString& plain) { return nameOf(plain).toCaseFolded(); }

// The directory entry a path reaches: its folder's real path and its name; empty when the
// folder is not there.
QString entryOf(const QString& plain) {
    const qsizetype cut = plain.lastIndexOf(QLatin1Char('/'));
    const QString folder = QFileInfo(cut > 0 ? plain.left(cut) : QStringLiteral("/")).canonicalFilePath();
    return folder.isEmpty() ? QString() : folder + plain.mid(cut);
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

// The texts as a JSON array, to bind to a parameter that json_each reads.
QString jsonTexts(const QStringList& texts) {
    QString out = QStringLiteral("[");
    for (const QString& text : texts) {
        if (out.size() > 1) out += QLatin1Char(',');
        out += QLatin1Char('"');
        const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
            return c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20;
        });
        if (plain) {
            out += text;
        } else {
            for (const QChar c : text) {
                if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
                    out += QLatin1Char('\\');
                    out += c;
                } else if (c.unicode() < 0x20) {
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                } else {
                    out += c;
                }
            }
        }
        out += QLatin1Char('"');
    }
    return out + QLatin1Char(']');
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

QStringList StoredFileUse::formsOf(const QString& plain) {
    const qsizetype cut = plain.lastIndexOf(QLatin1Char('/'));
    const QString folder = plain.left(cut);
    auto it = formsIn_.find(folder);
    if (it == formsIn_.end()) {
        // The forms of a folder's files differ in the name alone: worked out once for the folder,
        // with a name no form alters. A folder where that does not hold is worked out file by file.
        static const QString probe = QStringLiteral("\u0001");
        QStringList prefixes;
        for (const QString& form : storedForms(dbPath_, folder + QLatin1Char('/') + probe)) {
            if (!form.endsWith(probe)) {
                prefixes = {QString()};
                break;
            }
            prefixes << form.chopped(probe.size());
        }
        it = formsIn_.insert(folder, prefixes);
    }
    if (it->size() == 1 && it->front().isNull()) return storedForms(dbPath_, plain);
    const QString name = plain.mid(cut + 1);
    QStringList forms;
    forms.reserve(it->size());
    for (const QString& prefix : std::as_const(*it)) forms << prefix + name;
    return forms;
}

template <typename F>
auto StoredFileUse::fromCatalogue(F call) {
    return LookedAt(read_, dbPath_, std::move(call));
}

void StoredFileUse::readObjects() {
    ObjectsByName objects = fromCatalogue([db = db_] {
        ObjectsByName out;
        ReadComposed(db,
                     {QStringLiteral("select ObjectID, FilePath from Object where FilePath is not null and "
                                     "FilePath <> ''"),
                      {}},
                     [&](const dao::RowValues& row) {
                         const QString stored = row.Text(1);
                         const qsizetype cut = std::max(stored.lastIndexOf(QLatin1Char('/')),
                                                        stored.lastIndexOf(QLatin1Char('\\')));
                         const QString name =
                             StoredFileNaming::WithoutLayers(stored.mid(cut + 1)).toCaseFolded();
                         if (!name.isEmpty()) out[name].append({row.Int(0), stored, QString(), false});
                     });
        return out;
    });
    rows_->objects = std::move(objects);
    rows_->objectsRead = true;
}

std::optional<StoredFileUser> StoredFileUse::namingFile(ObjectsByName& objects, const QString& dbPath,
                                                        const QString& plain, const FileThere& file,
                                                        const QSet<qint32>& ignoredObjects, Same same) {
    // Without a file there, the rows' texts (compared without letter case, as the catalogue
    // compares them) were all there is to go by.
    if (file.inodes.isEmpty()) return std::nullopt;
    const QString entry = entryOf(plain);
    // Where identity does not join two spellings of one file (a medium that ignores letter case,
    // reached through a link, say), the places themselves are compared: links resolved, letter
    // case folded, as such a medium finds files.
    const QString foldedEntry = same == Same::File ? entry.toCaseFolded() : QString();
    const auto names = [&](ObjectFile& f) {
        if (ignoredObjects.contains(f.objectId)) return false;
        if (!f.resolved) {
            f.place = plainKey(StoredPlace(dbPath, f.stored));
            f.resolved = true;
        }
        if (f.place.isEmpty()) return false;
        if (same == Same::Entry) return !entry.isEmpty() && entryOf(f.place) == entry;
        if (sameDocument(plain, file.inodes, f.place)) return true;
        return !foldedEntry.isEmpty() && entryOf(f.place).toCaseFolded() == foldedEntry;
    };
    const auto found = [&](QList<ObjectFile>& files) -> std::optional<StoredFileUser> {
        for (ObjectFile& f : files)
            if (names(f)) return StoredFileUser{f.objectId, {}, {}};
        return std::nullopt;
    };
    if (const auto it = objects.find(nameKey(plain)); it != objects.end())
        if (auto user = found(*it)) return user;
    // A file with further names may be named by any of them: every row is asked.
    if (file.linked && same == Same::File)
        for (auto it = objects.begin(); it != objects.end(); ++it)
            if (auto user = found(*it)) return user;
    return std::nullopt;
}

void StoredFileUse::readVersions() {
    using Unplaced = QList<std::pair<StoredFileUser, QString>>;
    Unplaced unplaced = fromCatalogue([db = db_] {
        Unplaced out;
        ReadComposed(
            db,
            {QStringLiteral("select ObjectID, Type, Version, Destination, UniqueName, Source from Migration"),
             {}},
            [&](const dao::RowValues& row) {
                out.append({StoredFileUser{row.Int(0), row.Text(1), row.Text(2)},
                            VersionCopyStoredPath(row.Text(3), row.Text(4), row.Text(5))});
            });
        return out;
    });
    rows_->unplaced = std::move(unplaced);
    rows_->versionsRead = true;
}

std::optional<StoredFileUser> StoredFileUse::userOf(const QString& path, const QSet<qint32>& ignoredObjects) {
    return find(path, ignoredObjects, Same::File);
}

template <typename F>
auto StoredFileUse::throughDoorOverRows(const QString& path, F call) {
    try {
        if (!look_) return ThroughDoor(path, std::move(call));
        return LookedAt(look_, path, std::move(call));
    } catch (...) {
        rows_ = std::make_shared<Rows>();
        throw;
    }
}

std::optional<StoredFileUser> StoredFileUse::find(const QString& path, const QSet<qint32>& ignoredObjects,
                                                  Same same) {
    const QString plain = plainKey(path);
    if (plain.isEmpty()) return std::nullopt;
    std::optional<StoredFileUser> user;
    if (const auto it = ahead_.constFind(plain); it != ahead_.cend()) {
        for (const qint32 id : *it)
            if (!ignoredObjects.contains(id)) return StoredFileUser{id, {}, {}};
    } else {
        user = fromCatalogue([db = db_, forms = jsonTexts(formsOf(plain)), ignoredObjects] {
            std::optional<StoredFileUser> first;
            ReadComposed(
                db,
                {QStringLiteral("PARAMETERS [pForms] string;select ObjectID from Object where FilePath IN "
                                "(select value from json_each([pForms]))"),
                 {{QStringLiteral("pForms"), forms}}},
                [&](const dao::RowValues& row) {
                    if (!first && !ignoredObjects.contains(row.Int(0)))
                        first = StoredFileUser{row.Int(0), {}, {}};
                });
            return first;
        });
    }
    if (user) return user;
    // A place seen without a file when the batch was looked ahead at: answered then.
    if (emptyAhead_.contains(plain)) return emptyAhead_.take(plain);
    if (!rows_->versionsRead) readVersions();
    // One hand-over looks at the file and at the rows naming it, unless the Object rows are still
    // to be read for a file there.
    struct Look {
        FileThere file;
        std::optional<StoredFileUser> user;
        bool resolved = false;
    };
    const Look look =
        throughDoorOverRows(plain, [plain, ignoredObjects, same, dbPath = dbPath_, rows = rows_] {
            Look l;
            l.file.inodes = inodesOf(plain, &l.file.linked);
            if (!l.file.inodes.isEmpty() && !rows->objectsRead) return l;
            l.user = namingFile(rows->objects, dbPath, plain, l.file, ignoredObjects, same);
            if (!l.user) l.user = versionNaming(*rows, dbPath, plain, l.file);
            l.resolved = true;
            return l;
        });
    if (look.resolved) return look.user;
    return byIdentity({plain}, {look.file}, ignoredObjects, same).value(0);
}

QList<std::optional<StoredFileUser>> StoredFileUse::byIdentity(const QStringList& plains,
                                                               const QList<FileThere>& files,
                                                               const QSet<qint32>& ignoredObjects,
                                                               Same same) {
    // The Object rows are read only when a file lies at one of the places.
    const bool anyFile =
        std::any_of(files.begin(), files.end(), [](const FileThere& f) { return !f.inodes.isEmpty(); });
    if (anyFile && !rows_->objectsRead) readObjects();
    if (!rows_->versionsRead) readVersions();
    return throughDoorOverRows(
        plains.value(0), [plains, files, ignoredObjects, same, dbPath = dbPath_, rows = rows_] {
            QList<std::optional<StoredFileUser>> found;
            for (qsizetype i = 0; i < plains.size(); ++i) {
                if (i > 0) DoorAt(plains[i]);
                auto user = namingFile(rows->objects, dbPath, plains[i], files[i], ignoredObjects, same);
                if (!user) user = versionNaming(*rows, dbPath, plains[i], files[i]);
                found << user;
            }
            return found;
        });
}

std::optional<StoredFileUser> StoredFileUse::versionNaming(Rows& rows, const QString& dbPath,
                                                           const QString& plain, const FileThere& file) {
    // Where a copy would lie, also while its medium is away: a version whose copy is not
    // reachable still names that place.
    for (const auto& [user, stored] : std::as_const(rows.unplaced)) {
        const QString place = plainKey(StoredPlace(dbPath, stored));
        if (!place.isEmpty()) rows.versions[nameKey(place)].append({user, place});
    }
    rows.unplaced.clear();
    // As the catalogue compares the rows' texts: without letter case.
    const auto names = [&](const VersionCopy& copy) {
        return copy.place.compare(plain, Qt::CaseInsensitive) == 0 ||
               sameDocument(plain, file.inodes, copy.place);
    };
    for (const VersionCopy& copy : rows.versions.value(nameKey(plain)))
        if (names(copy)) return copy.user;
    if (file.linked)
        for (const QList<VersionCopy>& copies : std::as_const(rows.versions))
            for (const VersionCopy& copy : copies)
                if (names(copy)) return copy.user;
    return std::nullopt;
}

QList<bool> StoredFileUse::stillUsedEach(const QStringList& paths) {
    QList<bool> used(paths.size(), false);
    QStringList plains;
    QHash<QString, QList<qsizetype>> byForm;
    QStringList forms;
    const volumes::HeldTable held;  // the forms of many paths ask the mounted volumes once
    for (qsizetype i = 0; i < paths.size(); ++i) {
        plains << plainKey(paths[i]);
        if (plains.back().isEmpty()) continue;
        for (const QString& form : formsOf(plains.back())) {
            QList<qsizetype>& at = byForm[form];
            if (at.isEmpty()) forms << form;
            at << i;
        }
    }
    if (!forms.isEmpty()) {
        // The forms themselves come back, so each is matched to its paths exactly, whatever
        // collation the column compares with.
        const QStringList named = fromCatalogue([db = db_, texts = jsonTexts(forms)] {
            QStringList out;
            ReadComposed(
                db,
                {QStringLiteral("PARAMETERS [pForms] string;select f.value from json_each([pForms]) as f "
                                "where exists (select 1 from Object where FilePath = f.value)"),
                 {{QStringLiteral("pForms"), texts}}},
                [&](const dao::RowValues& row) { out << row.Text(0); });
            return out;
        });
        for (const QString& form : named)
            for (qsizetype i : byForm.value(form)) used[i] = true;
    }
    QStringList left;
    QList<qsizetype> at;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (used[i] || plains[i].isEmpty()) continue;
        left << plains[i];
        at << i;
    }
    if (left.isEmpty()) return used;
    const auto lookAtFiles = [left] {
        QList<FileThere> there;
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (i > 0) DoorAt(left[i]);
            FileThere f;
            f.inodes = inodesOf(left[i], &f.linked);
            there << f;
        }
        return there;
    };
    const QList<FileThere> files =
        look_ ? LookedAt(look_, left.first(), lookAtFiles) : ThroughDoor(left.first(), lookAtFiles);
    const QList<std::optional<StoredFileUser>> users = byIdentity(left, files, {}, Same::Entry);
    for (qsizetype k = 0; k < at.size(); ++k) used[at[k]] = users.value(k).has_value();
    return used;
}

void StoredFileUse::lookAhead(const QStringList& paths) {
    readRowsAhead(paths);
    lookAtPlacesAhead();
}

void StoredFileUse::readRowsAhead(const QStringList& paths) {
    placesAhead_.clear();
    // The forms of many paths ask the mounted volumes once.
    const volumes::HeldTable held;
    QHash<QString, QStringList> plainsByForm;
    QStringList forms;
    QStringList plains;
    for (const QString& path : paths) {
        const QString plain = plainKey(path);
        if (plain.isEmpty() || ahead_.contains(plain)) continue;
        ahead_.insert(plain, {});
        plains << plain;
        for (const QString& form : formsOf(plain)) {
            QStringList& of = plainsByForm[form];
            if (of.isEmpty()) forms << form;
            of << plain;
        }
    }
    if (forms.isEmpty()) return;
    // The forms come back with their rows, so each is matched to its paths exactly, whatever
    // collation the column compares with.
    using Named = QList<std::pair<QString, qint32>>;
    const Named named = fromCatalogue([db = db_, texts = jsonTexts(forms)] {
        Named out;
        ReadComposed(
            db,
            {QStringLiteral("PARAMETERS [pForms] string;select f.value, o.ObjectID from json_each([pForms]) "
                            "as f, Object as o where o.FilePath = f.value"),
             {{QStringLiteral("pForms"), texts}}},
            [&](const dao::RowValues& row) {
                out.append({row.Text(0), row.Int(1)});
            });
        return out;
    });
    for (const auto& [form, id] : named) {
        for (const QString& plain : plainsByForm.value(form)) {
            QList<qint32>& users = ahead_[plain];
            if (!users.contains(id)) users << id;
        }
    }
    if (!rows_->versionsRead) readVersions();
    placesAhead_ = plains;
}

void StoredFileUse::lookAtPlacesAhead() {
    const QStringList plains = std::exchange(placesAhead_, {});
    if (plains.isEmpty()) return;
    // The places themselves are looked at in one call through the door rather than one each.
    // Where no file lies, no row reaches the place by what it is, so the versions' copies named
    // there are the whole answer. A file that turns up there later is met where the copy is put,
    // which never replaces what it did not judge.
    using Empty = QList<std::pair<QString, std::optional<StoredFileUser>>>;
    const Empty empty = throughDoorOverRows(plains.first(), [plains, dbPath = dbPath_, rows = rows_] {
        Empty found;
        for (qsizetype i = 0; i < plains.size(); ++i) {
            if (i > 0) DoorAt(plains[i]);
            const FileThere none;
            if (inodesOf(plains[i]).isEmpty())
                found.append({plains[i], versionNaming(*rows, dbPath, plains[i], none)});
        }
        return found;
    });
    for (const auto& [plain, user] : empty) emptyAhead_.insert(plain, user);
}

bool IsStoredFileStillUsed(const dao::DatabasePtr& db, const QString& dbPath, const QString& path,
                           const QSet<qint32>& ignoredObjects) {
    return StoredFileUse(db, dbPath).stillUsed(path, ignoredObjects);
}

}  // namespace klv
