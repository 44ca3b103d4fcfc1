// The text indexes that let the quick search answer without reading every row, and the keeper
// that builds them and catches them up on a connection and thread of their own.
#pragma once

// The indexes are made in a catalogue the first time it is searched while open for writing.
// Triggers in the file note every row changed since it was indexed, by anyone; a search offers
// such rows whatever they hold and reads them (see platform/dao/TextIndex.h). The keeper builds
// a new index and takes up the noted rows off the window's thread: beside the build, a batch each
// step, after each announcement of changed items and whenever a search met noted rows. Until an
// index is built the search reads every row. Its connection gives way to the program's own
// writes: it takes the lock only between them, and a write that comes while it holds the lock has
// it at once, the step rolled back, unless the step is committing (see
// platform/dao/WriteTurns.h). Among writes that keep a pace (a note added every tenth of a
// second) a step ends, its commit too, before the next write is due, so that it is seldom rolled
// back; once the index is built, one that could not (its commit would outlast the gap's rest)
// waits for that write to pass (see KeeperPace.h). After several steps in a row gave way, the next, a short
// one, holds on and the write waits for it. It lets go of the file before the catalogue is closed, replaced
// or another made current.

#include <QObject>
#include <QTimer>
#include <memory>

#include "platform/dao/DaoTypes.h"
#include "platform/dao/TextIndex.h"

namespace klv {

// Object: ObjectName, Keywords, Description (columns 0, 1, 2) by ObjectID, with the item's
// MasterID and ObjectType (carried columns 0, 1), so that a row found is judged without its own.
const dao::TextIndexSpec& ObjectTextIndex();
// Annotation: the annotations of each item together, by the item's ObjectID, with the item's
// MasterID and ObjectType (carried columns 0, 1). Not its ObjectContainer: a move of many items
// would rewrite as many rows here.
const dao::TextIndexSpec& AnnotationTextIndex();

class SearchIndexKeeper : public QObject {
    Q_OBJECT
public:
    static SearchIndexKeeper& instance();
    ~SearchIndexKeeper() override;

    // Makes the indexes of db when they are missing; from the next turn of the event loop on,
    // they are built, and rows others wrote are taken up, off the window's thread.
    void keep(const dao::DatabasePtr& db);
    // Has the rows noted as changed taken up now.
    void catchUp();
    // Has them taken up once the window has paused (a search met some): not while the search
    // that met them still reads, which the keeper's commits would hold up.
    void catchUpSoon();
    // Has the indexes take these items up again, whatever they hold of them: a list found that
    // what they kept (the item, its master, its type) is not what the item says.
    void retake(const QList<qint32>& ids);
    // Does what is left now and waits for it (benchmarks and tests); nothing while the kept
    // database holds a transaction.
    void finish();
    // Lets go of the kept catalogue: the work in hand stops at once.
    void release();
    // Work is under way or waiting to start.
    bool working() const;

signals:
    // How far the build of the kept catalogue's indexes is, 0 to 100; -1 when a build reported
    // stopped before it was done (let go, or an error left it for later).
    void building(int percent);
    // The indexes are built and hold every row but those changed since.
    void ready();

private:
    SearchIndexKeeper();
    class Worker;
    Worker& worker(const dao::DatabasePtr& db);
    void start();
    void onProgress(int percent);
    void onIdle(bool ready);

    std::unique_ptr<Worker> worker_;
    std::weak_ptr<dao::Database> db_;
    QString path_;
    bool scheduled_ = false;
    // A build has reported how far it is and has not ended since.
    bool reported_ = false;
    // Tells the notices of a worker let go from those of the one at work.
    int generation_ = 0;
    QTimer afterNews_;
};

}  // namespace klv
