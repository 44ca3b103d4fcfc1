#include "app/scan/FolderScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>

#include <QFile>
#include <filesystem>
#include <system_error>

#include "app/database/ObjectRecord.h"
#include "app/database/QueryStrings.h"
#include "app/scan/FileTimes.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/CEInterface.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

const QString kElectronicFiles = QStringLiteral("Electronic Files");

class NewFileWalk {
public:
    NewFileWalk(const QString& dbPath, bool subFolders, const KnownFilePaths& known,
                QList<ScanCandidate>& out, PaceKeeper& pace)
        : dbPath_(dbPath), subFolders_(subFolders), known_(known), out_(out), pace_(pace) {}

    void walk(const QString& folder) {
        if (!pace_.check()) return;
        QStringList subFolders;
        QStringList files;
        // The entries' types come with the listing, so the walk looks at no file on its own.
        // Hidden entries (the program's own temporaries and locks among them) are no documents;
        // linked folders are not followed, so a link to a folder above cannot loop.
        std::error_code error;
        for (std::filesystem::directory_iterator it(QFile::encodeName(folder).toStdString(), error), end;
             !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().native();
            if (name.empty() || name.front() == '.') continue;
            std::error_code typeError;
            if (it->is_symlink(typeError)) {
                if (it->is_regular_file(typeError)) files.append(QFile::decodeName(name.c_str()));
            } else if (it->is_directory(typeError)) {
                if (subFolders_) subFolders.append(QFile::decodeName(it->path().c_str()));
            } else if (it->is_regular_file(typeError)) {
                files.append(QFile::decodeName(name.c_str()));
            }
        }
        for (const QString& sub : subFolders) {
            if (pace_.stopped()) return;
            walk(sub);
        }
        QString folderPath = QDir::cleanPath(folder);
        const QString storedFolder = MakeStoredPath(dbPath_, folderPath, false);
        const QString prefix = fso::WithTrailingSeparator(QDir::cleanPath(folder));
        // The time of a new file is read beside its folder, as the list shows it: a short lookup
        // instead of a walk down its whole path.
        const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const QString& name : files) {
            if (!pace_.step()) break;
            const QString found = prefix + name;
            if (known_.contains(StoredPathInFolder(storedFolder, layers_.CEGetFileName(name))) ||
                known_.contains(found))
                continue;
            struct stat st {};
            QDate modified;
            if (dirFd >= 0 && ::fstatat(dirFd, QFile::encodeName(name).constData(), &st, 0) == 0)
                modified = LocalFileDate(st.st_mtim.tv_sec);
            out_.append(ScanCandidate{name, found, 0, modified});
        }
        if (dirFd >= 0) ::close(dirFd);
    }

private:
    const QString& dbPath_;
    bool subFolders_;
    const KnownFilePaths& known_;
    QList<ScanCandidate>& out_;
    PaceKeeper& pace_;
    CEInterface layers_;
};

void collectModified(const dao::DatabasePtr& db, const QString& dbPath, const QString& folder,
                     QList<ScanCandidate>& out, PaceKeeper& pace) {
    QString local = QDir::cleanPath(folder);
    const QString storedFolder = MakeStoredPath(dbPath, local, false);
    dao::RecordsetPtr rs;
    if (storedFolder.isEmpty()) {
        // The root of the database's own medium: every path recorded relative to it.
        rs = RunParamQuery(
            db, QStringLiteral("PARAMETERS [pType] string;select * from Object where ObjectType = [pType]"),
            {kElectronicFiles});
    } else {
        // The folder's own files and those of its sub-folders, never those of a sibling whose
        // name merely begins with the folder's.
        rs = RunParamQuery(
            db,
            QStringLiteral("PARAMETERS [pType] string, [pPath] string;select * from Object where "
                           "ObjectType = [pType] and FilePath LIKE [pPath]"),
            {kElectronicFiles, LikeLiteral(fso::WithTrailingSeparator(storedFolder)) + QLatin1Char('*')});
    }
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (!pace.step()) return;
        const ObjectRecord row = columns.read(*rs);
        if (storedFolder.isEmpty() && StoredPathOf(row.FilePath).form != StoredPathForm::Relative) continue;
        const QString found = FindStoredFile(ResolvePath(dbPath, row.FilePath));
        if (found.isEmpty()) continue;
        // The layers keep the document's time, so a compressed or encrypted file is compared
        // through its stored form.
        const QDateTime onDisk = fso::DateLastModified(found);
        if (SameFileTime(row.ObjDate1, onDisk, HasFatTimes(found))) continue;
        out.append(ScanCandidate{fso::GetFileName(found), found, row.ObjectID, onDisk.date()});
    }
}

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

QString StoredPathInFolder(const QString& storedFolder, const QString& name) {
    if (storedFolder.isEmpty()) return name;
    if (storedFolder.endsWith(QLatin1Char('/'))) return storedFolder + name;
    return storedFolder + QLatin1Char('/') + name;
}

bool CollectCandidateFiles(const dao::DatabasePtr& db, const QString& dbPath, const ScanRequest& request,
                           QList<ScanCandidate>& out, const WorkPace& pace) {
    PaceKeeper keeper(pace);
    if (request.mode == ScanMode::Modified) {
        collectModified(db, dbPath, request.folder, out, keeper);
    } else {
        const KnownFilePaths known = KnownFilePaths::read(db);
        if (!keeper.check()) return false;
        NewFileWalk(dbPath, request.subFolders, known, out, keeper).walk(request.folder);
    }
    return !keeper.stopped();
}

}  // namespace klv
