#include "app/scan/FolderScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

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
        QList<QFileInfo> files;
        // Hidden entries (the program's own temporaries and locks among them) are no documents;
        // linked folders are not followed, so a link to a folder above cannot loop.
        QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            if (info.isDir()) {
                if (subFolders_ && !info.isSymLink()) subFolders.append(info.filePath());
            } else {
                files.append(info);
            }
        }
        for (const QString& sub : subFolders) {
            if (pace_.stopped()) return;
            walk(sub);
        }
        QString folderPath = QDir::cleanPath(folder);
        const QString storedFolder = MakeStoredPath(dbPath_, folderPath, false);
        for (const QFileInfo& file : files) {
            if (!pace_.step()) return;
            const QString plainName = layers_.CEGetFileName(file.fileName());
            const QString found = file.filePath();
            if (known_.contains(StoredPathInFolder(storedFolder, plainName)) || known_.contains(found))
                continue;
            out_.append(ScanCandidate{file.fileName(), found, 0});
        }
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
        if (SameFileTime(row.ObjDate1, fso::DateLastModified(found), HasFatTimes(found))) continue;
        out.append(ScanCandidate{fso::GetFileName(found), found, row.ObjectID});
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
