#pragma once

// The file-system operations the program uses: existence, copy, move, delete,
// folders, attributes, dates, sizes, temporary names and text files. A thin layer
// over QFile/QDir/QFileInfo/QSaveFile. Failures come back as an FsoStatus with the
// run-time error number and description the program's error boxes show.
//
// File attributes go through an injectable FileAttributes interface: the real
// one maps read-only to the write permission bits and asks the system whether a
// place may be written, tests install a FakeFileAttributes table (tests run as
// root, which ignores permission bits).

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/error/NumberedError.h"

class QSaveFile;

namespace klv {

// Error numbers of the run-time library, as the error boxes show them.
namespace fsoerr {
inline constexpr int FileNotFound = 53;
inline constexpr int FileAlreadyExists = 58;
inline constexpr int DeviceIOError = 57;
inline constexpr int DiskFull = 61;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
}  // namespace fsoerr

// The outcome of an operation: ok, or an error number with its description.
class [[nodiscard]] FsoStatus {
public:
    FsoStatus() = default;
    FsoStatus(int number, QString description) : number_(number), description_(std::move(description)) {}
    static FsoStatus error(int number);  // with the standard description of the number

    bool ok() const { return number_ == 0; }
    explicit operator bool() const { return ok(); }
    int number() const { return number_; }
    const QString& description() const { return description_; }
    // Throws FsoError when the status is an error.
    void check() const;

private:
    int number_ = 0;
    QString description_;
};

// A file-system error with the file-system object's number (53 file not found, 70 permission denied, ...).
class FsoError : public klv::NumberedError {
public:
    FsoError(int number, const QString& description)
        : NumberedError(number, description, QStringLiteral("Scripting.FileSystemObject")) {}
};

// A call on path given up because its disk did not answer (a share that stopped answering, for
// as long as the limit, or until the user cancelled the wait): 57, "<path>: the disk did not
// answer". Its text is the whole message the user gets.
class DiskDidNotAnswer : public FsoError {
public:
    explicit DiskDidNotAnswer(const QString& path)
        : FsoError(fsoerr::DeviceIOError, path + QStringLiteral(": the disk did not answer")) {}
};

// The error of a failed system call (its errno) on path: 61 for a full device, 70 for no
// permission or a read-only medium, 76 for a missing path, 68 for a device that went away,
// else 57; the description is the system's text and the path.
FsoError FsoErrorFromErrno(int error, const QString& path);

// Attribute bits with their file-system object values.
namespace attr {
inline constexpr int Normal = 0;
inline constexpr int ReadOnly = 1;
inline constexpr int Hidden = 2;
inline constexpr int System = 4;
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;
// The bits a caller may change; the others describe the entry.
inline constexpr int Settable = ReadOnly | Hidden | System | Archive;
}  // namespace attr

class FileAttributes {
public:
    virtual ~FileAttributes();
    // The attribute bits of an existing file or folder; -1 when it does not exist.
    virtual int get(const QString& path) = 0;
    // Changes the settable bits; false when the entry is missing or cannot be changed.
    virtual bool set(const QString& path, int attributes) = 0;
    // Told when an entry (and everything under it) has been deleted or moved away,
    // so a table of attributes does not hand them to a new entry of that name.
    virtual void forget(const QString& path);
    // Whether the system lets this process change an existing file, or add and remove
    // entries of an existing folder: false on a read-only file system, without
    // permission, and for a missing entry. The read-only attribute plays no part.
    virtual bool writable(const QString& path);
};

// The real attributes: ReadOnly is "no write permission bit set"; Hidden is a
// name starting with "."; Directory as the entry is. Setting ReadOnly clears
// every write bit, clearing it gives the owner write permission back. Hidden,
// System and Archive cannot be set and are ignored.
class SystemFileAttributes : public FileAttributes {
public:
    int get(const QString& path) override;
    bool set(const QString& path, int attributes) override;
};

// A table of attributes for tests. Entries that the table holds report its bits
// (plus Directory for folders); others fall back to the real attributes without
// ReadOnly, so a test states every read-only entry itself. A place marked
// unwritable is so with everything under it, as on a read-only mount; elsewhere
// the system answers. Paths are compared after cleaning ("a//b/../c" is "a/c").
class FakeFileAttributes : public FileAttributes {
public:
    void setAttributes(const QString& path, int attributes);
    void clear(const QString& path);
    void setUnwritable(const QString& place, bool unwritable = true);
    int get(const QString& path) override;
    bool set(const QString& path, int attributes) override;
    void forget(const QString& path) override;
    bool writable(const QString& path) override;

private:
    QHash<QString, int> table_;
    QSet<QString> unwritable_;
};

namespace fso {

// The attribute interface in use (the real one unless a test installed another).
FileAttributes& attributes();
// Installs an interface (not owned; nullptr restores the real one); returns the previous.
FileAttributes* installAttributes(FileAttributes* a);

// Installs attributes for the lifetime of the guard.
class ScopedAttributes {
public:
    explicit ScopedAttributes(FileAttributes& a) : previous_(installAttributes(&a)) {}
    ~ScopedAttributes() { installAttributes(previous_); }
    ScopedAttributes(const ScopedAttributes&) = delete;
    ScopedAttributes& operator=(const ScopedAttributes&) = delete;

private:
    FileAttributes* previous_;
};

bool FileExists(const QString& path);    // a file (not a folder)
bool FolderExists(const QString& path);  // a folder

// Copies one file. An existing target is replaced only with overwrite (error 58
// otherwise) and only when it is not read-only (error 70). The copy goes to a
// temporary file beside the target first, so a failed copy leaves the old target.
FsoStatus CopyFile(const QString& source, const QString& target, bool overwrite = true);
// Deletes one file; a read-only file only with force (error 70 otherwise).
FsoStatus DeleteFile(const QString& path, bool force = false);
// Deletes a folder with everything in it; with read-only entries only with force.
FsoStatus DeleteFolder(const QString& path, bool force = false);
// Moves or renames a file or folder. The target must not exist (error 58); a
// move across file systems copies and then deletes the source.
FsoStatus MoveFile(const QString& source, const QString& target);
// Gives an entry another name on its own file system in one system call that never replaces
// anything of the target's name (error 58, a dangling link there too) and never falls back to a
// copy: on failure the entry is as it was.
FsoStatus RenameEntry(const QString& source, const QString& target);
// Creates a folder and any missing parents. A folder that exists already is
// fine; a file in its place is error 58.
FsoStatus CreateFolder(const QString& path);

int GetAttributes(const QString& path);  // -1 when missing
FsoStatus SetAttributes(const QString& path, int attributes);
bool IsReadOnly(const QString& path);
// Whether the system lets this process write an existing file or folder (see FileAttributes::writable).
bool IsWritable(const QString& path);

// Dates of a file or folder (invalid when it does not exist). Where the file
// system keeps no creation time, the time of the last status change stands in.
QDateTime DateCreated(const QString& path);
QDateTime DateLastModified(const QString& path);
QDateTime DateLastAccessed(const QString& path);
// Size of a file in bytes; -1 when missing.
qint64 FileSize(const QString& path);

// A random file name ("rad" and five letters or digits, ".tmp") that names no
// file yet; nothing is created.
QString GetTempName();
// The program's private temporary folder (mode 0700, created on first use) under
// the system temporary folder, with no trailing separator.
QString PrivateTempFolder();
// Creates a new empty file with a unique name in the private temporary folder
// (mode 0600) and returns its path; empty on failure.
QString CreateTempFile(const QString& prefix = QStringLiteral("klv"),
                       const QString& suffix = QStringLiteral(".tmp"));

// Reads a whole UTF-8 text file.
FsoStatus ReadTextFile(const QString& path, QString* text);
// Writes a whole UTF-8 text file atomically: the old content stays when anything fails.
FsoStatus WriteTextFile(const QString& path, const QString& text);
// The same into an opened-or-not save file (tests hand in a failing device).
FsoStatus WriteTextFile(QSaveFile& file, const QString& text);
// Appends a line (with "\n") to a text file, creating it when missing.
FsoStatus AppendTextLine(const QString& path, const QString& line);

// Path parts, with "/" as the separator. Trailing separators are ignored.
QString GetParentFolderName(const QString& path);  // "/a/b/c.txt" -> "/a/b"
QString GetFileName(const QString& path);          // "/a/b/c.txt" -> "c.txt"
QString GetBaseName(const QString& path);          // "/a/b/c.tar.gz" -> "c.tar"
QString GetExtensionName(const QString& path);     // "/a/b/c.tar.gz" -> "gz"; "" when none
QString BuildPath(const QString& folder, const QString& name);
// The path with a trailing "/" (folders as the program keeps them).
QString WithTrailingSeparator(const QString& path);

}  // namespace fso
}  // namespace klv
