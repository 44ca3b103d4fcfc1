// Comparing the selected items of the current catalogue with another catalogue: each side's
// rows and annotations are read once, items are matched by container path and name, and one
// entry per item tells which side is newer in its record, its document file and annotations.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/sync/SyncDifferences.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// The columns of an Object row that the comparison reads, kept compact: numbers as numbers and
// texts as the engine's UTF-8 bytes (held by the snapshot), made into strings only for the rows
// a difference shows.
struct CatalogueRow {
    enum class Kind : quint8 { Other, Cabinet, Folder, Document };
    qint32 ObjectID = 0;
    qint32 masterID = 0;
    Kind kind = Kind::Other;
    bool namesake = false;      // another row of the snapshot has the same container and name
    int container = 0;          // ObjectContainer as the row spells it, kept by the snapshot
    std::string_view name;      // ObjectName
    std::string_view folded;    // ObjectName folded as the engine ignores case
    std::string_view filePath;  // FilePath
    std::string_view modified;  // Modified as the engine keeps it; empty: Null
    // The next row of the same container and name: masters first, each group in ObjectID order.
    const CatalogueRow* nextNamed = nullptr;

    bool isReference() const { return masterID != ObjectID; }
    bool isContainer() const { return kind == Kind::Cabinet || kind == Kind::Folder; }
};

struct AnnotationRecord {
    qint32 ObjectID = 0;
    qint32 AnnoID = 0;
    QDateTime AnnoCreation;
    QDateTime AnnoModification;
    QString body;  // as stored; its plain-text preview is made only for the annotations compared
};

// The Object and Annotation rows of one catalogue, with lookups by ObjectID, by container path
// and name and by the container a row lies in; paths and names are looked up folded, as the
// engine compares text without regard to case. Either every row is read at once (read), or only
// the parts a comparison names (part, then readIds and readBelow): a lookup beyond them reads
// what it needs through the connection, so every lookup answers as if the whole catalogue had
// been read. dbFile is the file the rows were read from; document paths resolve against it.
// Rows keep their place in memory while the snapshot lives. Engine errors go to the caller.
class CatalogueSnapshot {
public:
    static CatalogueSnapshot read(const dao::DatabasePtr& db, const QString& dbFile);
    // Nothing read yet; db must stay open until release().
    static CatalogueSnapshot part(const dao::DatabasePtr& db, const QString& dbFile);
    CatalogueSnapshot();
    ~CatalogueSnapshot();
    CatalogueSnapshot(CatalogueSnapshot&&) noexcept;
    CatalogueSnapshot& operator=(CatalogueSnapshot&&) noexcept;

    // The rows of these ids, and the masters of those that are references.
    void readIds(const QList<qint32>& ids);
    // Every row inside the container paths and their sub-folders, and in the containers of
    // exactly these paths; then the masters of the references among them and the annotations
    // of the items.
    void readBelow(const QStringList& subtrees, const QStringList& containers);
    // Lets the connection go; lookups then answer from what was read.
    void release();

    const QString& dbFile() const;
    const CatalogueRow* byId(qint32 id);
    // The row's master; nullptr when the master row no longer exists.
    const CatalogueRow* masterOf(const CatalogueRow& row);
    // The first row of this folded container path and folded name; the others follow it
    // through nextNamed.
    const CatalogueRow* named(std::string_view container, std::string_view name);
    // The rows directly inside a folded container path, in ObjectID order.
    std::vector<const CatalogueRow*> inside(std::string_view containerPath);
    QList<const CatalogueRow*> cabinets() const;  // ordered by name; only of a whole read
    QList<AnnotationRecord> annotationsOf(qint32 masterId);

    // The row's texts.
    const QString& containerOf(const CatalogueRow& row) const;     // ObjectContainer as stored
    std::string_view containerKey(const CatalogueRow& row) const;  // folded
    // The folded path of the rows inside the row: its container, its name and "\".
    std::string insideKey(const CatalogueRow& row) const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

// Text folded as the engine compares it, case ignored.
std::string FoldedUtf8(std::string_view text);
inline std::string_view Utf8View(QByteArrayView bytes) { return {bytes.data(), std::size_t(bytes.size())}; }
QString TextOf(std::string_view utf8);

struct CompareOptions {
    bool addNewToSource = true;   // list items only the target holds
    bool addNewToTarget = true;   // list items only the source holds
    bool synchronizeAll = false;  // every cabinet instead of the selection
};

struct CompareResult {
    QList<SyncEntry> entries;  // in the order the items were reached
    QStringList messages;      // rows passed over and ambiguous names, one line each
};

struct SyncComparison {
    bool opened = false;
    QString refusal;  // why the target could not be compared; shown once
    CompareResult result;
};

// Compares the selected items (ObjectIDs of the source, containers by their own IDs) of the
// current catalogue with the catalogue at targetPath in both directions, in steps, so a window
// can run it piece by piece and show how far it got: everything the source holds below the
// selection, then what only the target holds inside the selected containers. Step 0 opens the
// target (on a connection of its own, only read, kept until the last step), step 1 reads what
// the selection needs of both sides, then one step per selected item forwards and one
// backwards. A target that cannot be read ends the run at its first step with the reason.
// Never throws.
class CompareInSteps {
public:
    CompareInSteps(const QString& targetPath, const QList<qint32>& selection, const CompareOptions& options);
    ~CompareInSteps();
    CompareInSteps(const CompareInSteps&) = delete;
    CompareInSteps& operator=(const CompareInSteps&) = delete;

    int count() const;
    // Runs the step at position and returns the position after it (count() when done).
    int runStep(int position);
    // Complete once the last step ran.
    const SyncComparison& outcome() const { return outcome_; }

private:
    struct State;
    int fail(const QString& refusal);
    void finish();

    QString targetPath_;
    QList<qint32> selection_;
    CompareOptions options_;
    std::unique_ptr<State> state_;
    SyncComparison outcome_;
    bool failed_ = false;
};

// Compares the current catalogue with the catalogue at targetPath, which is opened on a
// connection of its own and only read; the current catalogue stays current. Never throws.
SyncComparison CompareWithCatalogue(const QString& targetPath, const QList<qint32>& selection,
                                    const CompareOptions& options);

}  // namespace klv
