// Bulk registration of files: collecting documents into the pending list, leaving out those
// registered already, and storing the pending ones as electronic-file items.
#pragma once

// A collection (InitRegister, AddFileNameToRegister or AddFilesInFolder per chosen path,
// DisplayPreRegisteredFileList) fills FilesToRegister; the Register dialog's Add stores it
// with RegisterFilesInDatabase through any instance. Collecting asks the database once per
// folder for the stored paths it holds (KnownStoredPaths), never once per file. Storing is one
// write transaction: either every row of the pass is written or, on an engine error, none, and
// the files stay pending. Each medium the files lie on gets its own volume name and label.

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/registration/KnownStoredPaths.h"
#include "app/storage/files/FileDetails.h"
#include "platform/dao/DaoTypes.h"

class QObject;

namespace klv {

// The process-wide pending list: the documents a collection chose, which the Register dialog
// shows, stores and empties.
QList<FileDetails>& FilesToRegister();

// The identity a medium is registered with.
struct MediumIdentity {
    QString volumeName;
    QString label;
};

// Asks for the identity of a further medium that pending files lie on and that carries no label
// file; nothing when the user declined, and that medium's files then stay pending. drivePath
// names a file on the medium.
using MediumQuestion = std::function<std::optional<MediumIdentity>(const QString& drivePath)>;

struct RegisterRequest {
    QString dblocation;  // the container path the files go into
    QString Comments;
    QString Keywords;
    // In: the identity typed for the first file's medium. Out: what the label step left on it.
    QString VolName;
    QString VolLabel;
    bool addtofav = false;
    bool AutoCreateFolders = false;
    bool AsTemplate = false;
};

struct RegisterOutcome {
    bool opened = false;         // the database opened and the pass ran
    QList<qint32> added;         // the items added, in the order of the pending list
    QList<qint32> foldersAdded;  // the folders made for AutoCreateFolders, parents first
    int skipped = 0;             // registered already under that name and stored path
    QString lastContainer;       // where the last item went; empty when none was added
    QStringList notStored;       // "name: why" of every file left pending
    QString error;               // what undid the whole pass; empty when it was written
};

class clsRegister {
public:
    // The names found registered already since InitRegister, in the order found.
    QStringList RegisteredNames;
    // The folders a walk could not read, "Error # 70: ..." each.
    QStringList WalkErrors;

    // Empties FilesToRegister and this instance's findings.
    void InitRegister();
    // Examines one path: a document in any stored form, or a folder (whose files are appended
    // after a question whether its subfolders count too). True only when exactly this file was
    // appended; already registered files are noted in RegisteredNames. The disk is looked at
    // through the FileDoor: a disk that does not answer is a walk error naming the path, a wait
    // the user cancelled ends the collection.
    bool AddFileNameToRegister(const QString& strFileName);
    // Appends every file of the folder (and with Recurse of every folder below it, deepest
    // first, never following a symbolic link to a folder); true when every file directly in
    // it was appended.
    bool AddFilesInFolder(const QString& folder, bool Recurse);
    // Stores every pending file in request.dblocation. Files left pending (a medium whose
    // identity was declined, an unreadable file, a folder name that cannot be a container)
    // stay in FilesToRegister; every file stored or skipped leaves it. Never throws.
    RegisterOutcome RegisterFilesInDatabase(RegisterRequest& request, const MediumQuestion& askMedium = {});
    // The names of the pending files joined with ", ".
    QString GetFileNamesAsString() const;
    // Tells which names were left out as registered already; nothing when none were.
    void DisplayPreRegisteredFileList(QObject* owner = nullptr) const;
    // Tells which folders the walks could not read; nothing when none.
    void DisplayWalkErrors(QObject* owner = nullptr) const;

private:
    // The document of an existing stored file as its details were read, unless its plain path is
    // registered already.
    bool addStored(const dao::DatabasePtr& db, const FileDetails& details, const QString& storedPath,
                   const QString& givenName);
    bool walk(const dao::DatabasePtr& db, const QString& folder, bool recurse);
    // Reads the stored paths under a folder before it is walked.
    void preload(const dao::DatabasePtr& db, const QString& folder);

    std::optional<KnownStoredPaths> known_;
    std::optional<StoredFormCache> forms_;
};

// Tells that a medium did not take its label file: its documents are registered all the same,
// with the volume name and label given.
void TellLabelNotWritten(const QString& path, QObject* owner = nullptr);

// The one message that names the files left out because they are registered already; the
// names are listed in a box that scrolls when they are many. Nothing for no names.
void ShowAlreadyRegistered(const QStringList& names, QObject* owner = nullptr);

// The name box's text for the pending names: every name joined with ", ", or for very many the
// first of them and how many there are, so the box never holds a text of megabytes.
QString PendingNamesText(const QList<FileDetails>& files);

}  // namespace klv
