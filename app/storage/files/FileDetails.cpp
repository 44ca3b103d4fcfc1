/*
 * Collects a file's metadata into FileDetails and puts drive types, file types and sizes into
 * words. GetFileDetails handles a single path: it sets defaults, checks that the file exists, then
 * leaves the filling to FileDetailsOf. A walk over many files can call FileDetailsOf directly,
 * with type names from one FileTypeNames object, which remembers its answers by extension and
 * turns to GetFileTypeName when the name does not decide.
 */
#include "app/storage/files/FileDetails.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include "app/common/CurrentDatabase.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fso/Fso.h"

namespace klv {

// This is a valid QDateTime, so isValid() does not tell it from a date that was read; compare with
// ZeroDate() for that.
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
    // Reached only by a value outside the cases above; an enumerator added without its own case
    // would give an empty word here.
    return QString();
}

QString GetDriveTypeName(const QString& dbPath, const QString& stored) {
    const auto drive = DriveOf(ResolvePath(dbPath, stored));
    // check() throws here, so drive is dereferenced only when it holds a value.
    if (!drive) FsoStatus::error(fsoerr::DeviceUnavailable).check();
    return StoreTypeName(drive->type);
}

QString GetDriveTypeName(const QString& stored) { return GetDriveTypeName(dbstate().CurrentDbPath, stored); }

QString GetFileTypeName(const QString& path) {
    if (!fso::FileExists(path)) return QStringLiteral("Unknown");
    const QString comment = QMimeDatabase().mimeTypeForFile(path).comment().trimmed();
    return comment.isEmpty() ? QStringLiteral("Unknown") : comment;
}

QString FileTypeNames::of(const QString& path) {
    const QString name = fso::GetFileName(path);
    // The search starts at index 1, so a leading dot begins no extension: ".profile" has none,
    // while "a.tar.gz" gives ".tar.gz" and "v1.2.pdf" gives ".2.pdf".
    const int dot = name.indexOf(QLatin1Char('.'), 1);
    if (dot < 0) return GetFileTypeName(path);
    // Patterns may name more than the last extension ("*.tar.gz"): the whole of it is the key.
    const QString suffix = name.mid(dot);
    // An entry with text is the answer; an empty one records that the extension does not decide,
    // so the file itself is looked at without repeating the search by name.
    const auto known = bySuffix_.constFind(suffix);
    if (known != bySuffix_.constEnd()) return known->isEmpty() ? GetFileTypeName(path) : *known;
    // What a file of another name with this extension would match: the extension alone decides
    // only when exactly one type claims it.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x") + suffix);
    QString typeName;
    if (types.size() == 1) {
        typeName = types.first().comment().trimmed();
        // Stored as a word because an empty entry already means undecided.
        if (typeName.isEmpty()) typeName = QStringLiteral("Unknown");
    }
    bySuffix_.insert(suffix, typeName);
    return typeName.isEmpty() ? GetFileTypeName(path) : typeName;
}

void FileDetailsOf(FileDetails& d, const QFileInfo& info, const QString& typeName) {
    d = FileDetails();
    const QString path = info.filePath();
    d.TypeName = typeName;
    d.Name = info.fileName();
    d.Size = info.size();
    const QDateTime born = info.birthTime();
    // Not every file system records a birth time. The metadata change time stands in for it, and
    // it also moves on a rename or a change of permissions, so it can be later than the last
    // modification.
    d.DateCreated = born.isValid() ? born : info.metadataChangeTime();
    d.DateLastModified = info.lastModified();
    d.DateLastAccessed = info.lastRead();
    for (QDateTime* field : {&d.DateCreated, &d.DateLastModified, &d.DateLastAccessed}) {
        if (!field->isValid()) *field = ZeroDate();
    }
    d.OriginalPath = StoredFileNaming::WithoutLayers(path);
}

void GetFileDetails(FileDetails& d, const QString& path) {
    d = FileDetails();
    d.DateCreated = d.DateLastAccessed = d.DateLastModified = ZeroDate();
    d.OriginalPath = path;
    d.TypeName = GetFileTypeName(path);
    if (!fso::FileExists(ResolvePath(dbstate().CurrentDbPath, path))) return;
    const QFileInfo info(path);
    if (!info.exists()) return;
    // A copy: FileDetailsOf clears d before it sets the name given.
    const QString typeName = d.TypeName;
    FileDetailsOf(d, info, typeName);
}

QString FormatFileSize(qint64 size) {
    struct Unit {
        qint64 bytes;
        const char* text;
    };
    // Largest first, because the loop takes the first unit that fits.
    static const Unit units[] = {
        {qint64(1) << 30, " GB"}, {qint64(1) << 20, " MB"}, {qint64(1) << 10, " KB"}};
    for (const Unit& u : units) {
        if (size < u.bytes) continue;
        qint64 whole = size / u.bytes;
        const qint64 twice = (size % u.bytes) * 2;
        // Doubling the remainder compares it with half a unit in whole numbers. 2560 bytes leave 2
        // and exactly half, so 2 stays: "2 KB"; 3584 leave 3 and half, so it becomes "4 KB". The
        // unit is chosen before rounding, so 1048575 gives "1024 KB".
        if (twice > u.bytes || (twice == u.bytes && whole % 2 == 1)) ++whole;
        return QString::number(whole) + QLatin1String(u.text);
    }
    return QString::number(size) + QStringLiteral(" Bytes");
}

}  // namespace klv
