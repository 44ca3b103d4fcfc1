#include "app/storage/layers/TransformStoredFile.h"
#include "app/common/BusyPointer.h"

#include "app/common/CurrentDatabase.h"
#include "app/database/DbHost.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/CEInterface.h"
#include "app/storage/layers/VeDesInt.h"
#include "app/storage/layers/ZlibInt.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Recordset.h"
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

// Applies or removes the layers of kind on the stored file F, in place.
void TransformInPlace(QString f, const QString& name, TransformOperation operation, LayerKind kind) {
    const bool apply = operation == TransformOperation::ApplyLayers;
    if (!apply && kind == LayerKind::Both) {
        QString key;
        CEInterface().CEGetOriginalFile(f, key);
        return;
    }
    const bool compression = kind == LayerKind::Compression || (apply && kind == LayerKind::Both);
    const bool encryption = kind == LayerKind::Encryption || (apply && kind == LayerKind::Both);
    if (!apply && compression) {
        if (ZlibInt::IsCompressed(f))
            ZlibInt().GetOriginalFileDecompressed(f);
        else if (VeDesInt::IsEncrypted(f))
            ShowLayerInTheWay(name, QStringLiteral("encrypted"), QStringLiteral("Decrypt"));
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
        } else if (ZlibInt::IsCompressed(f)) {
            ShowLayerInTheWay(name, QStringLiteral("compressed"), QStringLiteral("Decompress"));
        }
    }
    // An empty name: the compression before wrote nothing, so there is nothing to encrypt.
    if (apply && encryption && !f.isEmpty() && !VeDesInt::IsEncrypted(f)) {
        if (!ZlibInt::IsCompressed(f) || !VeDesInt::IsEncrypted(ZlibInt::GetDecompressedFileName(f)))
            VeDesInt().GetOriginalFileEncrypted(f);
    }
}

}  // namespace

RestoreOffer::~RestoreOffer() = default;

OpenObjectResult TransformStoredFile(qint32 objectId, TransformOperation operation, LayerKind kind,
                                     const TransformServices& services) {
    DbState& state = dbstate();
    state.RefreshNeeded = false;
    const dao::DatabasePtr db = OpenKlvDatabase(state.CurrentDbPath);
    if (!db) return kOpenDone;
    const dao::RecordsetPtr row = QueryObjectByID(db, objectId);
    if (row->IsEOF()) return kOpenDone;
    const ObjectRecord record = ReadObjectRecord(*row);
    const QString& type = record.ObjectType;
    if (type == QLatin1String("Memo") || type == QLatin1String("Internet Links")) return kOpenNothingToOpen;
    if (type != QLatin1String("Electronic Files")) return kOpenDone;

    const QString path = ResolvePath(state.CurrentDbPath, record.FilePath);
    if (path.isEmpty()) {
        MsgBox(QStringLiteral("File not Accessible."), MsgButtons::OK, MsgIcon::Critical);
        return kOpenDone;
    }
    if (FindStoredFile(path).isEmpty()) {
        if (record.Status & (kStatusArchived | kStatusMigrated)) return kOpenFileMissingWithVersion;
        if (!services.mountMediaForFile || !services.mountMediaForFile(path, record.Label, record.VolName))
            return kOpenDone;
    }
    const QString found = FindStoredFile(path);
    if (found.isEmpty()) return kOpenDone;

    TransformInPlace(found, record.ObjectName, operation, kind);

    // Stamped whenever the file was reached, whether or not a layer changed.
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
