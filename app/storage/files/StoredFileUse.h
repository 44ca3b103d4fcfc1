// Whether a stored file may be deleted: the one answer every deletion of a document or of a
// version's copy asks first ("is this stored file still used?"), and the resolver it trusts.
#pragma once

// A path read from the catalogue is data another process or program may have written. A
// deletion therefore resolves it through ResolvePath only (never the raw text), refuses "..",
// asks whether any row still names the file, and leaves the current catalogue alone
// (IsCatalogueFile). Item deletion, Remove Version, relocation and whatever later removes
// originals, restores, publishes or synchronises go through here.
//
// A stored document is one file under any of its layered names (a.doc, a.doc.klc, a.doc.kle,
// ...): deleting it deletes every variant, so two paths name the same stored file when their
// plain names (layers taken off) are one path, or when an existing variant of one is the same
// file on disk (device and inode) as an existing variant of the other.

#include <sys/types.h>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#include "app/storage/files/FileDoor.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

struct StoredPath;

// A file on disk: its device and inode.
using Inode = std::pair<dev_t, ino_t>;

// The stored path of a version's copy: its Destination folder joined with its UniqueName or,
// when that is empty, with the file name of its Source (the text after the last "/" or "\").
QString VersionCopyStoredPath(const QString& destination, const QString& uniqueName, const QString& source);

// The usable path of a stored path for deleting or replacing what lies there: ResolvePath's
// answer, cleaned; empty when the stored text or that answer climbs with "..", or nothing
// resolves (a relative path whose file is nowhere). Never the raw stored text.
QString ResolveStoredFileToDelete(const QString& dbPath, const QString& stored);
QString ResolveStoredFileToDelete(const QString& dbPath, const StoredPath& stored);

// True when two usable paths name the same stored document (see above).
bool IsSameStoredDocument(const QString& a, const QString& b);

// The folders whose documents may be deleted without showing them to the user first: the
// current catalogue's folder and, when it lies on a removable medium, that medium's root.
QStringList CatalogueRoots();
bool IsInsideCatalogueRoots(const QString& path);

// Who still names a stored file, for the reason a file was kept.
struct StoredFileUser {
    qint32 objectId = 0;  // the Object row, or the master of the version
    QString versionType;  // "A" or "M" for a version's copy; empty for an Object row
    QString version;
};

// The rows of one catalogue that name stored files, read once and asked for many files: a
// command that deletes many documents makes one and asks it for each. Make it inside the write
// transaction that removed the command's own rows, so what it reads is what the commit leaves
// (another process cannot add a row naming the file meanwhile); ask again after the commit,
// right before deleting, with a fresh one.
//
// Object rows (masters and references) are found by every stored form this catalogue writes
// for the path (relative, this computer's, a share's, plain), through the FilePath index, which
// compares texts without letter case; then, as the versions are, by what the file is: a row whose
// resolved file is the file there (device and inode, links followed), however its text reaches
// it (a symlinked folder; for a place, a hard link of the same name or, when the file has further
// names, of any), or, for a place a copy would take, whose place is the same with links resolved
// and letter case folded. The rows are read for that once, and only when a file lies at the place. A
// version's copy is found by its place, compared without letter case too, or by what its file is.
class StoredFileUse {
public:
    StoredFileUse(dao::DatabasePtr db, QString dbPath);

    // Its looks at the files go through look (a run's, under its watch) instead of the door; the
    // catalogue is read on the caller's thread all the same, unless readWith says otherwise.
    void lookWith(FileLook look) { look_ = std::move(look); }
    // Its reads of the catalogue go through read (a run's, on a reading thread under its watch,
    // for a catalogue on a share that may stop answering); each holds by value what it uses and
    // gives back what it read. Errors, and a read given up, go to the caller.
    void readWith(FileLook read) { read_ = std::move(read); }

    // The first row, other than the Object rows in ignoredObjects, that names the stored
    // document at the usable path, as a place a copy would take: any row that reaches the file
    // there, under any of its names. Nothing when none does. Engine errors go to the caller.
    std::optional<StoredFileUser> userOf(const QString& path, const QSet<qint32>& ignoredObjects = {});
    // Whether the document's name at the usable path may not be deleted: a row reaches that very
    // name (a symlinked folder included). Another name of the file (a hard link) keeps its
    // content when this one goes, so a row naming only that one does not count.
    bool stillUsed(const QString& path, const QSet<qint32>& ignoredObjects = {}) {
        return find(path, ignoredObjects, Same::Entry).has_value();
    }
    // stillUsed for each of many usable paths, the Object rows asked once for them all.
    QList<bool> stillUsedEach(const QStringList& paths);
    // Reads the Object rows that name any of these usable paths in one query, and looks at the
    // places in one call through the door: asked about one of them later, this answers from what
    // it read (a run's batch asks about the places of its items, which its own writes do not
    // change until it settles, and then it makes a new one), and from what it saw for a place
    // where no file lay. Engine errors and a call given up go to the caller.
    void lookAhead(const QStringList& paths);
    // lookAhead in its two halves, for a catalogue read on another thread than the one that looks
    // at the places: the rows read (engine errors go to the caller), then the places those paths
    // name looked at through the door (a call given up goes to the caller).
    void readRowsAhead(const QStringList& paths);
    void lookAtPlacesAhead();

private:
    struct VersionCopy {
        StoredFileUser user;
        QString place;  // plain usable path, cleaned
    };
    struct ObjectFile {
        qint32 objectId = 0;
        QString stored;  // FilePath as the row has it
        QString place;   // plain usable path, cleaned, once resolved
        bool resolved = false;
    };
    // What makes a row's file the one asked about: the file itself (its device and inode, under
    // any name), or the directory entry (its folder's real path and its name).
    enum class Same { File, Entry };
    using ObjectsByName = QHash<QString, QList<ObjectFile>>;
    using VersionsByName = QHash<QString, QList<VersionCopy>>;
    // The rows read for the look-ups by identity, shared with the call through the door that
    // resolves their places; a call given up keeps them, and the next look-up reads afresh.
    struct Rows {
        bool objectsRead = false;
        ObjectsByName objects;  // keyed by the plain file name, case-folded
        bool versionsRead = false;
        QList<std::pair<StoredFileUser, QString>> unplaced;  // versions' copies, as stored
        VersionsByName versions;                             // keyed as objects
    };
    // The file at the plain path: its inodes under its names, and whether one has further names.
    struct FileThere {
        QList<Inode> inodes;
        bool linked = false;
    };
    // call through the door at path, resolving places in rows_; given up, it may still be at work
    // on them, so they become its own and the next look-up reads afresh.
    template <typename F>
    auto throughDoorOverRows(const QString& path, F call);
    std::optional<StoredFileUser> find(const QString& path, const QSet<qint32>& ignoredObjects, Same same);
    // The rows that name each file by what it is, not by their text; the rows are read here, the
    // files and the rows' places looked at on disk through the FileDoor.
    QList<std::optional<StoredFileUser>> byIdentity(const QStringList& plains, const QList<FileThere>& files,
                                                    const QSet<qint32>& ignoredObjects, Same same);
    // A row naming the same file as plain, not by its text: see the class. The places of objects
    // are resolved as they are needed.
    static std::optional<StoredFileUser> namingFile(ObjectsByName& objects, const QString& dbPath,
                                                    const QString& plain, const FileThere& file,
                                                    const QSet<qint32>& ignoredObjects, Same same);
    static std::optional<StoredFileUser> versionNaming(Rows& rows, const QString& dbPath,
                                                       const QString& plain, const FileThere& file);
    // Every stored form this catalogue may have written for the plain path.
    QStringList formsOf(const QString& plain);
    void readVersions();
    void readObjects();
    // What call reads of the catalogue, through read_ (at once when there is none).
    template <typename F>
    auto fromCatalogue(F call);

    dao::DatabasePtr db_;
    QString dbPath_;
    FileLook look_;  // empty: through the door
    FileLook read_;  // empty: the catalogue is read on the caller's thread
    std::shared_ptr<Rows> rows_ = std::make_shared<Rows>();
    QHash<QString, QList<qint32>> ahead_;  // by plain path: the Object rows naming it
    // By plain path: the places looked ahead at where no file lay, with the version naming each;
    // each answers once, a second question looks afresh.
    QHash<QString, std::optional<StoredFileUser>> emptyAhead_;
    QHash<QString, QStringList> formsIn_;  // by folder: the forms of its files but for their names
    QStringList placesAhead_;              // read ahead, not looked at yet
};

// One question, one answer: whether any row of the catalogue at dbPath still names the stored
// document at the usable path. Engine errors go to the caller.
bool IsStoredFileStillUsed(const dao::DatabasePtr& db, const QString& dbPath, const QString& path,
                           const QSet<qint32>& ignoredObjects = {});

}  // namespace klv
