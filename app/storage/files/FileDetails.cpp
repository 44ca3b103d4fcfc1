#include "app/storage/files/FileDetails.h"

#include <QMimeDatabase>

#include "app/common/CurrentDatabase.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fso/Fso.h"

namespace klv {

QDateTime ZeroDate() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

QString StoreTypeName(DriveType type) {
    switch (type) {
        case DriveType::Unknown:
            return QStringLiteral("Unknown");
        case DriveType::Removable:
            return QStringLiteral("Removable");
        case DriveType::Fixed:
            return QStringLiteral("Fixed");
        case DriveType::Network:
            return QStringLiteral("Network");
        case DriveType::CDRom:
            return QStringLiteral("CD-ROM");
        case DriveType::RamDisk:
            return QStringLiteral("RAM Disk");
    }
    return QString();
}

QString GetDriveTypeName(const QString& dbPath, const QString& stored) {
    const auto drive = DriveOf(ResolvePath(dbPath, stored));
    if (!drive) FsoStatus::error(fsoerr::DeviceUnavailable).check();
    return StoreTypeName(drive->type);
}

QString GetDriveTypeName(const QString& stored) { return GetDriveTypeName(dbstate().CurrentDbPath, stored); }

QString GetFileTypeName(const QString& path) {
    if (!fso::FileExists(path)) return QStringLiteral("Unknown");
    const QString comment = QMimeDatabase().mimeTypeForFile(path).comment().trimmed();
    return comment.isEmpty() ? QStringLiteral("Unknown") : comment;
}

void GetFileDetails(FileDetails& d, const QString& path) {
    d = FileDetails();
    d.DateCreated = d.DateLastAccessed = d.DateLastModified = ZeroDate();
    d.OriginalPath = path;
    d.TypeName = GetFileTypeName(path);
    if (!fso::FileExists(ResolvePath(dbstate().CurrentDbPath, path))) return;
    d.Name = fso::GetFileName(path);
    const qint64 size = fso::FileSize(path);
    if (size >= 0) d.Size = size;
    for (auto [field, value] : {std::pair{&d.DateCreated, fso::DateCreated(path)},
                                std::pair{&d.DateLastModified, fso::DateLastModified(path)},
                                std::pair{&d.DateLastAccessed, fso::DateLastAccessed(path)}}) {
        if (value.isValid()) *field = value;
    }
    d.OriginalPath = StoredFileNaming::WithoutLayers(path);
}

QString FormatFileSize(qint64 size) {
    struct Unit {
        qint64 bytes;
        const char* text;
    };
    static const Unit units[] = {
        {qint64(1) << 30, " GB"}, {qint64(1) << 20, " MB"}, {qint64(1) << 10, " KB"}};
    for (const Unit& u : units) {
        if (size < u.bytes) continue;
        qint64 whole = size / u.bytes;
        const qint64 twice = (size % u.bytes) * 2;
        if (twice > u.bytes || (twice == u.bytes && whole % 2 == 1)) ++whole;
        return QString::number(whole) + QLatin1String(u.text);
    }
    return QString::number(size) + QStringLiteral(" Bytes");
}

}  // namespace klv
