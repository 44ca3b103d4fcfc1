#include "app/storage/layers/TransformStoredFile.h"
#include "app/common/BusyPointer.h"
#include "app/database/ObjectTypes.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/SeenFile.h"
#include "app/database/DbHost.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/CEInterface.h"
#include "app/storage/layers/VeDesInt.h"
#include "app/storage/layers/ZlibInt.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kStatusMigrated = 2;
constexpr int kStatusArchived = 4;

void ShowLayerInTheWay(const QString& name, const QString& what, const QString& first) {
    MsgBox(QStringLiteral("File: ") + name + QStringLiteral(" is ") + what + QStringLiteral(".") + kCrLf +
           first + QStringLiteral(" it first."));
}

// Applies or removes the layers of kind on the stored file F, in place. False when the file
// was left short of what was asked: a layer stood in the way (a message said so) or the key
// prompt was cancelled; true when it is now as asked, also when it was so already.
bool TransformInPlace(QString f, const QString& name, TransformOperation operation, LayerKind kind) {
    const bool apply = operation == TransformOperation::ApplyLayers;
    if (!apply && kind == LayerKind::Both) {
        QString key;
        return !CEInterface().CEGetOriginalFile(f, key).isEmpty();
    }
    bool complete = true;
    const bool compression = kind == LayerKind::Compression || (apply && kind == LayerKind::Both);
    const bool encryption = kind == LayerKind::Encryption || (apply && kind == LayerKind::Both);
    if (!apply && compression) {
        if (ZlibInt::IsCompressed(f)) {
            ZlibInt().GetOriginalFileDecompressed(f);
        } else if (VeDesInt::IsEncrypted(f)) {
            ShowLayerInTheWay(name, QStringLiteral("encrypted"), QStringLiteral("Decrypt"));
            complete = false;
        }
    }
    if (apply && compression && !ZlibInt::IsCompressed(f)) {
        // A file that carries compression under its encryption is left alone.
        if (!VeDesInt::IsEncrypted(f) || !ZlibInt::IsCompressed(VeDesInt::GetDeCryptedFileName(f)))
            f = ZlibInt().GetOriginalFileCompressed(f);
    }
    if (!apply && encryption) {
        if (VeDesInt::IsEncrypted(f)) {
            QString key;
            VeDesInt().GetOriginalFileDecrypted(f, key);
            complete = !key.isEmpty();
        } else if (ZlibInt::IsCompressed(f)) {
            ShowLayerInTheWay(name, QStringLiteral("compressed"), QStringLiteral("Decompress"));
            complete = false;
        }
    }
    if (apply && encryption && !VeDesInt::IsEncrypted(f)) {
        if (!ZlibInt::IsCompressed(f) || !VeDesInt::IsEncrypted(ZlibInt::GetDecompressedFileName(f)))
            complete = fso::FileExists(VeDesInt().GetOriginalFileEncrypted(f));
    }
    return complete;
}

}  // namespace

RestoreOffer::~RestoreOffer() = default;

namespace {

// What the file part of a transform came to.
enum class Transformed { Nothing, MissingWithVersion, Stamp };

// The file part of a transform, from the stored path on: off the window's thread (FileDoor.h),
// so it reaches no catalogue; its questions go to the window.
Transformed TransformDocument(const QString& dbPath, const ObjectRecord& record, TransformOperation operation,
                              LayerKind kind, const TransformServices& services) {
    QString path = ResolvePath(dbPath, record.FilePath);
    if (path.isEmpty()) {
        MsgBox(QStringLiteral("File not Accessible."), MsgButtons::OK, MsgIcon::Critical);
        return Transformed::Nothing;
    }
    if (FindStoredFile(path).isEmpty()) {
        if (record.Status & (kStatusArchived | kStatusMigrated)) return Transformed::MissingWithVersion;
        if (!services.mountMediaForFile || !services.mountMediaForFile(path, record.Label, record.VolName))
            return Transformed::Nothing;
    }
    const QString found = FindStoredFile(path);
    if (found.isEmpty()) return Transformed::Nothing;
    // The file found must lie on the medium the item was recorded on: a medium whose label
    // file names another holds another document under that path.
    if (!CheckMediaLabel(found, record.VolName, record.Label, false)) {
        MsgBox(QStringLiteral("Incorrect Volume Name and label."));
        return Transformed::Nothing;
    }

    QString current;
    bool complete = false;
    EndIfAsked();
    {
        // For the whole run, so no other process changes the document between two layers. A
        // folder that takes no lock file takes no layer either: nothing here is changed there.
        StoredFileLock lock(found, StoredFileLock::IfUnwritable::GoOn);
        // Found again under the lock: another process may have changed it meanwhile.
        current = FindStoredFile(path);
        if (current.isEmpty()) return Transformed::Nothing;
        try {
            complete = TransformInPlace(current, record.ObjectName, operation, kind);
        } catch (const ChangedSinceJudged& e) {
            // A save made meanwhile: the document stays as the user left it, and nothing is wrong.
            MsgBox(e.description());
            return Transformed::Nothing;
        }
    }
    // Stamped when the file was reached and the command did its work (there may have been
    // nothing to do); not when it was left as it was.
    if (!complete && FindStoredFile(path) == current) return Transformed::Nothing;
    return Transformed::Stamp;
}

}  // namespace

OpenObjectResult TransformStoredFile(qint32 objectId, TransformOperation operation, LayerKind kind,
                                     const TransformServices& services) {
    const DbState& state = dbstate();
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return kOpenDone;
    const dao::RecordsetPtr row = QueryObjectByID(db, objectId);
    if (row->IsEOF()) return kOpenDone;
    const ObjectRecord record = ReadObjectRecord(*row);
    const QString& type = record.ObjectType;
    if (type == QLatin1String(objtype::Memo) || type == QLatin1String(objtype::InternetLinks))
        return kOpenNothingToOpen;
    if (type != QLatin1String(objtype::ElectronicFiles)) return kOpenDone;

    const QString dbPath = state.CurrentDbPath;
    const Transformed done = ThroughDoor(NamedPlace(dbPath, StoredPathOf(record.FilePath)), [=] {
        return TransformDocument(dbPath, record, operation, kind, services);
    });
    if (done == Transformed::MissingWithVersion) return kOpenFileMissingWithVersion;
    if (done == Transformed::Nothing) return kOpenDone;
    row->Edit();
    row->SetField(QStringLiteral("LastAccessed"), Clock::now());
    row->Update();
    return kOpenDone;
}

void TransformSelectedDocuments(const QList<ListRow>& rows, TransformOperation operation, LayerKind kind,
                                const TransformServices& services) {
    QList<qint32> toRestore;
    BusyPointer busy;
    for (const ListRow& row : rows) {
        if (!row.selected) continue;
        if (TransformStoredFile(row.objectId, operation, kind, services) != kOpenFileMissingWithVersion)
            continue;
        if (!services.restore) {
            MsgBox(row.text + QStringLiteral(" does not exist."));
            continue;
        }
        if (MsgBox(row.text + QStringLiteral(" does not exist.") + kCrLf +
                       QStringLiteral("Do you wish to restore it?"),
                   MsgButtons::YesNo) == MsgResult::Yes)
            toRestore << row.objectId;
    }
    if (toRestore.isEmpty()) return;
    services.restore->ShowRestoreDialog(toRestore);
    for (qint32 id : toRestore) TransformStoredFile(id, operation, kind, services);
}

}  // namespace klv
