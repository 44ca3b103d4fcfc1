// Describing a document file: its drive's type word, its type name, its details, its size as text.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include "platform/volumes/Volumes.h"

class QFileInfo;

namespace klv {

// What registration collects for a file before it adds a row. Sizes are 64-bit.
struct FileDetails {
    QString Name;
    QDateTime DateCreated;
    QDateTime DateLastAccessed;
    QDateTime DateLastModified;
    QString TypeName;
    qint64 Size = 0;
    QString OriginalPath;  // the path without its stored-file suffixes
};

// A date that was not read: 30 December 1899, 00:00.
QDateTime ZeroDate();

// The word recorded in column StoreType for a drive type: "Unknown", "Removable", "Fixed",
// "Network", "CD-ROM", "RAM Disk".
QString StoreTypeName(DriveType type);

// The StoreTypeName of the drive that holds a stored path of the database at dbPath (the
// current database without it). Throws FsoError 68 when the path resolves to no drive.
QString GetDriveTypeName(const QString& dbPath, const QString& stored);
QString GetDriveTypeName(const QString& stored);

// The file's type as the shared MIME database describes it; "Unknown" for a file that does not
// exist or a type without a description.
QString GetFileTypeName(const QString& path);

// GetFileTypeName for many files: a type that the file's name alone decides (one MIME type
// matches its extension) is looked up once per extension; other files are looked at each.
class FileTypeNames {
public:
    QString of(const QString& path);

private:
    QHash<QString, QString> bySuffix_;
};

// Fills the details of an existing file from what info has read of it (one look at the file,
// as a folder listing gives it), with the type name given. For walks over many files.
void FileDetailsOf(FileDetails& details, const QFileInfo& info, const QString& typeName);

// Fills the details of a usable path (resolved against the current database). A path at which
// no file exists keeps only OriginalPath (the given path) and TypeName; fields that cannot be
// read keep their cleared values. Never throws.
void GetFileDetails(FileDetails& details, const QString& path);

// A size as text: below 1024 in " Bytes", then " KB", " MB" and " GB" rounded to the nearest
// whole number (halves to even). The size itself is never changed.
QString FormatFileSize(qint64 size);

}  // namespace klv
