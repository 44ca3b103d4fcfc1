// Comparing the selected items of the current catalogue with another catalogue: each side's
// rows and annotations are read once, items are matched by container path and name, and one
// entry per item tells which side is newer in its record, its document file and annotations.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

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

// Every Object and Annotation row of one catalogue, read with one query each, with lookups by
// ObjectID, by container path and name (case ignored, as the engine compares text) and by
// the container a row lies in. dbFile is the file the rows were read from; document paths
// resolve against it.
class CatalogueSnapshot {
public:
    // Engine errors go to the caller.
    static CatalogueSnapshot read(const dao::DatabasePtr& db, const QString& dbFile);

    const QString& dbFile() const { return dbFile_; }
    const CatalogueRow* byId(qint32 id) const;
    // The row's master; nullptr when the master row no longer exists.
    const CatalogueRow* masterOf(const CatalogueRow& row) const;
    // The rows of this container path and name, masters first, each group in ObjectID order.
    QList<const CatalogueRow*> named(const QString& container, const QString& name) const;
    // The rows directly inside a container path, in ObjectID order.
    QList<const CatalogueRow*> inside(const QString& containerPath) const;
    QList<const CatalogueRow*> cabinets() const;  // ordered by name
    QList<AnnotationRecord> annotationsOf(qint32 masterId) const;

private:
    QString dbFile_;
    QList<CatalogueRow> rows_;
    QHash<qint32, int> byId_;
    // Container path and name, each folded as the engine ignores case.
    struct NameKey {
        QString container;
        QString name;
        bool operator==(const NameKey&) const = default;
        friend size_t qHash(const NameKey& k, size_t seed = 0) {
            return qHashMulti(seed, k.container, k.name);
        }
    };
    QHash<NameKey, QList<int>> byName_;
    QHash<QString, QList<int>> byContainer_;
    QHash<qint32, QList<AnnotationRecord>> annotations_;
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

// Compares the selected items (ObjectIDs of the source, containers by their own IDs) in both
// directions: everything the source holds below the selection, then what only the target
// holds inside the selected containers.
CompareResult CompareSnapshots(const CatalogueSnapshot& source, const CatalogueSnapshot& target,
                               const QList<qint32>& selection, const CompareOptions& options);

struct SyncComparison {
    bool opened = false;
    QString refusal;  // why the target could not be compared; shown once
    CompareResult result;
};

// The same comparison of the current catalogue with the catalogue at targetPath in steps, so a
// window can run it piece by piece and show how far it got: step 0 reads the target (opened on
// a connection of its own and only read), step 1 the current catalogue, then one step per
// selected item forwards and one backwards. A target that cannot be read ends the run at its
// first step with the reason. Never throws.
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
