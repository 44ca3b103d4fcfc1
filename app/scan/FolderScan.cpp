#include "app/scan/FolderScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/QueryStrings.h"
#include "app/scan/FileTimes.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/CEInterface.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

const QString kElectronicFiles = QString::fromLatin1(objtype::ElectronicFiles);

// Where a stored or found path's folder part ends: after its last "/" (0 without one).
qsizetype FolderTextEnd(const QString& path) { return path.lastIndexOf(QLatin1Char('/')) + 1; }

class NewFileWalk {
public:
    NewFileWalk(const QString& dbPath, bool subFolders, const KnownFilePaths& known,
                QList<ScanCandidate>& out, PaceKeeper& pace)
        : dbPath_(dbPath), subFolders_(subFolders), known_(known), out_(out), pace_(pace) {}

    void walk(const QString& folder) {
        if (!pace_.check()) return;
        QString folderPath = QDir::cleanPath(folder);
        const QString prefix = fso::WithTrailingSeparator(folderPath);
        QStringList subFolders;
        QStringList files;
        list(prefix, subFolders, files);
        for (const QString& sub : subFolders) {
            if (pace_.stopped()) return;
            walk(prefix + sub);
        }
        // Each folder is looked up once, under its stored form and as found; its files then
        // only by name.
        const KnownFilePaths::Names* storedNames =
            known_.namesIn(StoredPathInFolder(MakeStoredPath(dbPath_, folderPath, false), QString()));
        const KnownFilePaths::Names* foundNames = known_.namesIn(prefix);
        for (const QString& name : files) {
            if (!pace_.step()) break;
            if (storedNames && storedNames->contains(layers_.CEGetFileName(name).toCaseFolded())) continue;
            if (foundNames && foundNames->contains(name.toCaseFolded())) continue;
            out_.append(ScanCandidate{prefix + name, 0, QDate()});
        }
    }

private:
    // The folder's entries by the types its listing gives, so the walk looks at no file on its
    // own; only a link, or an entry of a file system that gives no type, is looked at. Hidden
    // entries (the program's own temporaries and locks among them) are no documents; linked
    // folders are not followed, so a link to a folder above cannot loop.
    void list(const QString& prefix, QStringList& subFolders, QStringList& files) const {
        const int fd = ::open(QFile::encodeName(prefix).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.' || entry->d_name[0] == '\0') continue;
            // A name the file system's encoding does not give back names no file once decoded:
            // only entries that can be found again are listed.
            const QString name = QFile::decodeName(entry->d_name);
            if (QFile::encodeName(name) != QByteArrayView(entry->d_name)) continue;
            // A medium's label file is the program's own, never a document to register.
            if (!WhyNotADocumentName(name).isEmpty()) continue;
            unsigned char type = entry->d_type;
            struct stat st {};
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISLNK(st.st_mode)   ? DT_LNK
                       : S_ISDIR(st.st_mode) ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : 0;
            }
            if (type == DT_LNK) {
                // A link counts as the file it leads to; a link to a folder is passed over.
                if (::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) files.append(name);
            } else if (type == DT_DIR) {
                if (subFolders_) subFolders.append(name);
            } else if (type == DT_REG) {
                files.append(name);
            }
        }
        ::closedir(dir);
    }

    const QString& dbPath_;
    bool subFolders_;
    const KnownFilePaths& known_;
    QList<ScanCandidate>& out_;
    PaceKeeper& pace_;
    CEInterface layers_;
};

// Whether the file system holding the folder keeps "Docs" and "docs" as two folders. Only those
// known to do so say yes: elsewhere (FAT media, shares) names compare without case, as the
// database compares them.
bool TellsCaseApart(const QString& folder) {
    const auto v = volumes::VolumeOf(folder);
    if (!v) return false;
    static const QStringList kExact{QStringLiteral("ext2"), QStringLiteral("ext3"),  QStringLiteral("ext4"),
                                    QStringLiteral("xfs"),  QStringLiteral("btrfs"), QStringLiteral("tmpfs"),
                                    QStringLiteral("f2fs"), QStringLiteral("zfs")};
    return kExact.contains(v->fsType, Qt::CaseInsensitive);
}

// The electronic-file rows a Modified scan looks at, read from the catalogue on the window's thread.
struct ModifiedRows {
    struct Row {
        qint32 id;
        QString filePath;
        QDateTime recorded;
    };
    QList<Row> rows;
    bool relativeOnly = false;  // the folder is the root of the database's own medium
    // Where the file system tells case apart: the stored folder the rows must lie in once resolved.
    QString withinStored;
};

ModifiedRows readModified(const dao::DatabasePtr& db, const QString& dbPath, const QString& folder,
                          PaceKeeper& pace) {
    ModifiedRows out;
    QString local = QDir::cleanPath(folder);
    const QString storedFolder = MakeStoredPath(dbPath, local, false);
    dao::RecordsetPtr rs;
    if (storedFolder.isEmpty()) {
        // The root of the database's own medium: every path recorded relative to it.
        rs = RunParamQuery(
            db, QStringLiteral("PARAMETERS [pType] string;select * from Object where ObjectType = [pType]"),
            {kElectronicFiles});
        out.relativeOnly = true;
    } else {
        // The folder's own files and those of its sub-folders, never those of a sibling whose
        // name merely begins with the folder's.
        rs = RunParamQuery(
            db,
            QStringLiteral("PARAMETERS [pType] string, [pPath] string;select * from Object where "
                           "ObjectType = [pType] and FilePath LIKE [pPath]"),
            {kElectronicFiles, LikeLiteral(fso::WithTrailingSeparator(storedFolder)) + QLatin1Char('*')});
    }
    // The engine's LIKE does not tell letter case apart: where the file system does, a row under
    // a folder spelled otherwise lies in another folder and is passed over.
    if (!storedFolder.isEmpty() && TellsCaseApart(local)) out.withinStored = storedFolder;
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (!pace.check()) break;
        const ObjectRecord row = columns.read(*rs);
        out.rows.append({row.ObjectID, row.FilePath, row.ObjDate1});
    }
    return out;
}

// The rows whose stored file's time differs from the recorded one: off the window's thread.
void collectModified(const QString& dbPath, const ModifiedRows& rows, QList<ScanCandidate>& out,
                     PaceKeeper& pace) {
    const QString within = rows.withinStored.isEmpty() ? QString() : ResolvePath(dbPath, rows.withinStored);
    for (const ModifiedRows::Row& row : rows.rows) {
        if (!pace.step()) return;
        if (rows.relativeOnly && StoredPathOf(row.filePath).form != StoredPathForm::Relative) continue;
        const QString resolved = ResolvePath(dbPath, row.filePath);
        if (!within.isEmpty() && !volumes::IsUnder(resolved, within)) continue;
        const QString found = FindStoredFile(resolved);
        if (found.isEmpty()) continue;
        // The layers keep the document's time, so a compressed or encrypted file is compared
        // through its stored form.
        const QDateTime onDisk = fso::DateLastModified(found);
        if (SameFileTime(row.recorded, onDisk, HasFatTimes(found))) continue;
        out.append(ScanCandidate{found, row.id, onDisk.date()});
    }
}

// How often the steps of a walk off the window's thread say they move and ask whether to stop.
constexpr int kStepsPerTurn = 16;

}  // namespace

KnownFilePaths KnownFilePaths::read(const dao::DatabasePtr& db) {
    KnownFilePaths known;
    const dao::RecordsetPtr rs = OpenQuery(db, QStringLiteral("select FilePath from Object"));
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const QVariant v = rs->Field(0);
        if (v.isValid()) known.insert(v.toString());
    }
    return known;
}

void KnownFilePaths::insert(const QString& filePath) {
    const QString folded = filePath.toCaseFolded();
    const qsizetype cut = FolderTextEnd(folded);
    Names& names = byFolder_[folded.left(cut)];
    const qsizetype before = names.size();
    names.insert(folded.mid(cut));
    size_ += names.size() - before;
}

bool KnownFilePaths::contains(const QString& filePath) const {
    const QString folded = filePath.toCaseFolded();
    const qsizetype cut = FolderTextEnd(folded);
    const Names* names = namesIn(folded.left(cut));
    return names && names->contains(folded.mid(cut));
}

const KnownFilePaths::Names* KnownFilePaths::namesIn(const QString& folderText) const {
    const auto it = byFolder_.constFind(folderText.toCaseFolded());
    return it == byFolder_.cend() ? nullptr : &it.value();
}

QString StoredPathInFolder(const QString& storedFolder, const QString& name) {
    if (storedFolder.isEmpty()) return name;
    if (storedFolder.endsWith(QLatin1Char('/'))) return storedFolder + name;
    return storedFolder + QLatin1Char('/') + name;
}

bool CollectCandidateFiles(const dao::DatabasePtr& db, const QString& dbPath, const ScanRequest& request,
                           QList<ScanCandidate>& out, const WorkPace& pace) {
    PaceKeeper keeper(pace);
    // The catalogue is read here; the disk is walked through the door, its pace kept here.
    using Found = std::pair<QList<ScanCandidate>, bool>;
    Found found;
    if (request.mode == ScanMode::Modified) {
        const ModifiedRows rows = readModified(db, dbPath, request.folder, keeper);
        if (keeper.stopped()) return false;
        found = PacedThroughDoor(request.folder, pace, [dbPath, rows](const WorkPace& inner) {
            Found f;
            PaceKeeper walking(inner, kStepsPerTurn);
            collectModified(dbPath, rows, f.first, walking);
            f.second = !walking.stopped();
            return f;
        });
    } else {
        const KnownFilePaths known = KnownFilePaths::read(db);
        if (!keeper.check()) return false;
        found = PacedThroughDoor(request.folder, pace, [dbPath, request, known](const WorkPace& inner) {
            Found f;
            PaceKeeper walking(inner, kStepsPerTurn);
            NewFileWalk(dbPath, request.subFolders, known, f.first, walking).walk(request.folder);
            f.second = !walking.stopped();
            return f;
        });
    }
    out += found.first;
    return found.second;
}

}  // namespace klv
