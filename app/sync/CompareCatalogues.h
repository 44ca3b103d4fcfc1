// Comparing the selected items of the current catalogue with another catalogue: each side's
// rows and annotations are read once, items are matched by container path and name, and one
// entry per item tells which side is newer in its record, its document file and annotations.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <memory>
#include <utility>

#include "app/sync/SyncDifferences.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// The columns of an Object row that the comparison reads.
struct CatalogueRow {
    qint32 ObjectID = 0;
    qint32 masterID = 0;
    QString ObjectType;
    QString ObjectName;
    QString ObjectContainer;
    QString FilePath;
    // Modified as the engine keeps it; read into a date only for the rows compared, which may be
    // few of the catalogue's. Empty: Null.
    QString ModifiedText;

    bool isReference() const { return masterID != ObjectID; }
    QDateTime modified() const;  // invalid: Null
};

struct AnnotationRecord {
    qint32 ObjectID = 0;
    qint32 AnnoID = 0;
    QDateTime AnnoCreation;
    QDateTime AnnoModification;
    QString body;  // as stored; its plain-text preview is made only for the annotations compared
};

// The Object and Annotation rows of one catalogue, with lookups by ObjectID, by container path
// and name (case ignored, as the engine compares text) and by the container a row lies in.
// Either every row is read at once (read), or only the parts a comparison names (part, then
// readIds and readBelow): a lookup beyond them reads what it needs through the connection, so
// every lookup answers as if the whole catalogue had been read. dbFile is the file the rows
// were read from; document paths resolve against it. Rows keep their place in memory while the
// snapshot lives. Engine errors go to the caller.
class CatalogueSnapshot {
public:
    static CatalogueSnapshot read(const dao::DatabasePtr& db, const QString& dbFile);
    // Nothing read yet; db must stay open until release().
    static CatalogueSnapshot part(const dao::DatabasePtr& db, const QString& dbFile);

    // The rows of these ids, and the masters of those that are references.
    void readIds(const QList<qint32>& ids);
    // Every row inside the container paths and their sub-folders, and in the containers of
    // exactly these paths; then the masters of the references among them and the annotations
    // of the items.
    void readBelow(const QStringList& subtrees, const QStringList& containers);
    // Lets the connection go; lookups then answer from what was read.
    void release() { db_.reset(); }

    const QString& dbFile() const { return dbFile_; }
    const CatalogueRow* byId(qint32 id);
    // The row's master; nullptr when the master row no longer exists.
    const CatalogueRow* masterOf(const CatalogueRow& row);
    // The rows of this container path and name, masters first, each group in ObjectID order.
    QList<const CatalogueRow*> named(const QString& container, const QString& name);
    // The rows directly inside a container path, in ObjectID order.
    QList<const CatalogueRow*> inside(const QString& containerPath);
    QList<const CatalogueRow*> cabinets() const;  // ordered by name; only of a whole read
    QList<AnnotationRecord> annotationsOf(qint32 masterId);

private:
    // Reads the rows a query returns (the columns of CatalogueRow in their order) that are not
    // held yet.
    void readRows(const QString& sql, const QList<std::pair<QString, QVariant>>& bindings);
    void readAnnotations(const QList<qint32>& ids);  // every one when ids is empty
    void readWhole();
    void readMastersAndAnnotations(std::size_t firstNew);
    // Whether every row of this folded container path is held; reads them when not.
    void needContainer(const QString& container);

    dao::DatabasePtr db_;  // set while lookups may still read
    bool whole_ = false;
    QString dbFile_;
    std::deque<CatalogueRow> rows_;
    QHash<qint32, const CatalogueRow*> byId_;
    // Container path and name, each folded as the engine ignores case.
    struct NameKey {
        QString container;
        QString name;
        bool operator==(const NameKey&) const = default;
        friend size_t qHash(const NameKey& k, size_t seed = 0) {
            return qHashMulti(seed, k.container, k.name);
        }
    };
    QHash<NameKey, QList<const CatalogueRow*>> byName_;
    QHash<QString, QList<const CatalogueRow*>> byContainer_;
    QHash<qint32, QList<AnnotationRecord>> annotations_;
    QHash<QString, QString> folded_;  // many rows share a container: each is folded once
    QStringList subtrees_;            // folded paths held with everything below them
    QSet<QString> containers_;        // folded paths whose rows are all held
    QSet<qint32> absent_;             // ids asked for that no row has
    QSet<qint32> annotated_;          // masters whose annotations are held
};

bool IsContainer(const CatalogueRow& row);
// The path of the rows inside a container: its ObjectContainer, its name and "\".
QString ContainerPathOf(const CatalogueRow& row);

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
