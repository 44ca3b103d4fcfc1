#include "app/archive/publish/Publish.h"

#include <QDir>
#include <QFileInfo>

#include "app/archive/VerifiedCopy.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/LongOperation.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/itemops/CopyItems.h"
#include "app/storage/files/FileDetails.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/VersionFiles.h"
#include "app/storage/layers/LayerChecks.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

using namespace publishresult;

const QString kCrLf = QStringLiteral("\r\n");

bool plainIsStored(const QString& path) { return FindStoredFile(path) == path; }

// The container row of one level in db: a cabinet (no container) or a folder below parent.
dao::RecordsetPtr containerRow(const dao::DatabasePtr& db, const QString& parent, const QString& name) {
    if (parent.isEmpty()) {
        // A cabinet has no container.
        const dao::RecordsetPtr rs =
            QueryObjectsByNameAndType(db, name, QLatin1String(objtype::Cabinet), QString());
        for (; !rs->IsEOF(); rs->MoveNext())
            if (rs->Field(QStringLiteral("ObjectContainer")).toString().isEmpty()) return rs;
        return nullptr;
    }
    const dao::RecordsetPtr rs = QueryObjectsByContainerAndName(db, parent, name, QString());
    for (; !rs->IsEOF(); rs->MoveNext())
        if (rs->Field(QStringLiteral("ObjectType")).toString() == QLatin1String(objtype::Folder)) return rs;
    return nullptr;
}

}  // namespace

void AddContainerChain(const dao::DatabasePtr& source, const dao::DatabasePtr& target,
                       const QString& container, const QString& targetPath) {
    const QStringList levels = container.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString parent;
    for (const QString& name : levels) {
        if (!containerRow(target, parent, name)) {
            const dao::RecordsetPtr from = containerRow(source, parent, name);
            const qint32 id = GetNextObjectID(target);
            if (id == 0) throw NumberedError(3021, QStringLiteral("No new item number could be read."));
            const dao::RecordsetPtr rs = OpenTable(target, QStringLiteral("Object"));
            rs->AddNew();
            rs->SetField(QStringLiteral("ObjectID"), id);
            rs->SetField(QStringLiteral("masterID"), id);
            rs->SetField(QStringLiteral("ObjectName"), name);
            rs->SetField(QStringLiteral("ObjectType"),
                         QString::fromLatin1(parent.isEmpty() ? objtype::Cabinet : objtype::Folder));
            if (!parent.isEmpty()) rs->SetField(QStringLiteral("ObjectContainer"), parent);
            rs->SetField(QStringLiteral("StoreType"),
                         StoreTypeName(DriveOf(targetPath) ? DriveOf(targetPath)->type : DriveType::Unknown));
            if (from) {
                for (const char* column : {"Creator", "Description", "Password", "RegisteredOn"})
                    rs->SetField(QLatin1String(column), from->Field(QLatin1String(column)));
            } else {
                rs->SetField(QStringLiteral("RegisteredOn"), QDateTime(Clock::today(), QTime(0, 0)));
                rs->SetField(QStringLiteral("Description"), QString(QLatin1String("")));
            }
            rs->Update();
        }
        parent += name + QLatin1Char('\\');
    }
}

qint64 PublishSpaceEstimate(const QList<qint32>& ids) {
    qint64 need = 81920 + 256 * qint64(ids.size());
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return need;
    for (qint32 id : ids) {
        const std::optional<ObjectRecord> row = ReadObjectByID(db, id);
        if (!row || row->ObjectType != QLatin1String(objtype::ElectronicFiles)) continue;
        const QString source = ResolvePath(dbstate().CurrentDbPath, row->FilePath);
        const QString found = source.isEmpty() ? QString() : FindStoredFile(source);
        if (found.isEmpty()) {
            need += 20480;
            continue;
        }
        const qint64 stored = QFileInfo(found).size();
        if (found == source) {
            need += stored;
            continue;
        }
        const bool encrypted = found.endsWith(QLatin1String(".kle"), Qt::CaseInsensitive);
        const bool compressed = found.contains(QLatin1String(".klc"), Qt::CaseInsensitive);
        qint64 plain = 4 * stored;
        if (encrypted && !compressed) {
            const EncryptedFileFacts facts = ReadEncryptedFileFacts(found);
            if (facts.valid) plain = facts.plainLength;
        } else if (compressed && !encrypted) {
            // gzip records the plain length (modulo 4 GiB) in its last four bytes.
            QFile file(found);
            if (stored >= 18 && file.open(QIODevice::ReadOnly) && file.seek(stored - 4)) {
                const QByteArray tail = file.read(4);
                if (tail.size() == 4)
                    plain = std::max<qint64>(stored, quint32(uchar(tail[0])) | quint32(uchar(tail[1])) << 8 |
                                                         quint32(uchar(tail[2])) << 16 |
                                                         quint32(uchar(tail[3])) << 24);
            }
        }
        need += plain;
    }
    return need;
}

QString PublishResultText(int code) {
    switch (code) {
        case InvalidObject:
            return QStringLiteral("Invalid Object");
        case Cancelled:
            return QStringLiteral("Operation Cancelled.");
        case NotAccessible:
            return QStringLiteral("File not Accessible.");
        case 4:
            return QStringLiteral("Insufficient disk space or permission denied.");
        case CannotPublish:
            return QStringLiteral("Cannot Publish");
        case RestoreFirst:
            return QStringLiteral(" does not exist. You may need to restore it.");
        default:
            return QString();
    }
}

QString PublishTargetProblem(const QString& path) {
    if (!QFileInfo(path).fileName().endsWith(QLatin1String(".klv"), Qt::CaseInsensitive) ||
        QFileInfo(path).fileName().size() <= 4)
        return QStringLiteral("The published catalogue's name must end in \".klv\".");
    if (!QDir::isAbsolutePath(path)) return QStringLiteral("Give the published catalogue's full path.");
    if (IsCatalogueFile(path))
        return path + QStringLiteral(" is the open catalogue: publish into another one.");
    const QFileInfo file(path);
    if (file.exists() ? !fso::IsWritable(path) || fso::IsReadOnly(path) || !file.isWritable()
                      : !fso::IsWritable(fso::GetParentFolderName(path)))
        return path + QStringLiteral(" cannot be written.");
    return QString();
}

int PublishDocumentFile(qint32 objectId, const QString& publishedDbPath) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return Done;
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    if (!row) return InvalidObject;
    if (row->ObjectType != QLatin1String(objtype::ElectronicFiles)) return Done;
    QString source = ResolvePath(dbstate().CurrentDbPath, row->FilePath);
    if (source.isEmpty()) source = StoredPlace(dbstate().CurrentDbPath, row->FilePath);
    QString found = FindStoredFile(source);
    if (found.isEmpty()) {
        const auto drive = DriveOf(source);
        if (drive && drive->type == DriveType::Removable &&
            !CheckMediaLabel(GetDriveName(source), row->VolName, row->Label, false) &&
            !MountMediaForFile(source, row->Label, row->VolName))
            return Cancelled;
        found = FindStoredFile(source);
        if (found.isEmpty())
            return row->Status & (statusbit::Archived | statusbit::Migrated) ? RestoreFirst : NotAccessible;
    }
    try {
        if (IsCatalogueFile(publishedDbPath)) return CannotPublish;
        const QString publishDir = fso::GetParentFolderName(QDir::cleanPath(publishedDbPath));
        const QString tail = GetPathAfterDrive(source);
        if (tail.isEmpty()) return CannotPublish;
        const QString target = fso::BuildPath(publishDir, tail);
        // The document goes below the publish folder, whatever its stored path holds.
        if (!StaysUnder(target, publishDir) || IsCatalogueFile(target) || IsSameFile(target, found))
            return CannotPublish;
        if (CreateDirectoryPath(fso::GetParentFolderName(target), &LongOperation::pump).isEmpty())
            return CannotPublish;
        const QString there = FindStoredFile(target);
        bool replacing = false;
        if (!there.isEmpty()) {
            // Only plain files on both sides can be compared by time.
            if (!plainIsStored(target) || found != source) return CannotPublish;
            const QDateTime theirs = QFileInfo(target).lastModified();
            const QDateTime ours = QFileInfo(source).lastModified();
            const MsgResult answer = theirs > ours
                                         ? MsgBox(target + QStringLiteral(" is newer, replace it?"),
                                                  MsgButtons::OKCancel, MsgIcon::None)
                                         : MsgBox(target + QStringLiteral(" already exists.") + kCrLf +
                                                      QStringLiteral("Replace existing file?"),
                                                  MsgButtons::OKCancel, MsgIcon::Information);
            if (answer != MsgResult::OK) return Declined;
            replacing = true;
        }
        QString key;
        VerifiedCopyRequest request;
        request.source = found;
        request.target = target;
        request.key = &key;
        request.mustBeFree = !replacing;
        request.pump = &LongOperation::pump;
        const VerifiedCopyResult copy = CopyVerified(request);
        WipeText(key);
        if (!copy.done || copy.taken || !plainIsStored(target)) return CannotPublish;
        return Done;
    } catch (...) {
        return CannotPublish;
    }
}

int PublishObject(qint32 objectId, const QString& publishedDbPath, const QString& connect,
                  const QString& volName, const QString& label) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return Done;
    const auto standardError = [](const NumberedError& e) {
        MsgBox(QStringLiteral("Error #%1 . ").arg(e.number()) + e.description() +
                   QStringLiteral(" . reported by PublishObject"),
               MsgButtons::OK, MsgIcon::None);
    };
    try {
        if (IsCatalogueFile(publishedDbPath)) {
            MsgBox(publishedDbPath + QStringLiteral(" is the open catalogue: publish into another one."),
                   MsgButtons::OK, MsgIcon::Critical);
            return RecordFailed;
        }
        const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
        if (!row) return RecordFailed;
        if (row->ObjectType == QLatin1String(objtype::Folder) ||
            row->ObjectType == QLatin1String(objtype::Cabinet))
            return Done;
        const std::optional<ObjectRecord> master = ReadObjectByID(db, row->masterID);
        {
            const dao::DatabasePtr target =
                dao::DBEngine::OpenDatabase(publishedDbPath, false, false, connect);
            if (!target) return RecordFailed;
            InWriteTransaction(target,
                               [&] { AddContainerChain(db, target, row->ObjectContainer, publishedDbPath); });
        }
        CopyObjectTree(objectId, master ? master->ObjectType : row->ObjectType, true, QString(),
                       publishedDbPath, connect, volName, label);
        // Marked only once its row is in the published catalogue.
        InWriteTransaction(db, [&] {
            const dao::RecordsetPtr rs = QueryObjectByID(db, row->masterID);
            if (rs->IsEOF()) return;
            const int status = rs->Field(QStringLiteral("Status")).toInt();
            rs->Edit();
            rs->SetField(QStringLiteral("Published"), QStringLiteral("Yes"));
            rs->SetField(QStringLiteral("Status"), status | statusbit::Published);
            rs->Update();
        });
        AnnounceObjects({row->masterID}, ItemChange::Changed);
        dbstate().RefreshNeeded = true;
        return Done;
    } catch (const NumberedError& e) {
        standardError(e);
        return RecordFailed;
    }
}

}  // namespace klv
