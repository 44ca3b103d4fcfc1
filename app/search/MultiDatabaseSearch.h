// The advanced search over the current database and further catalogues the user adds: the
// list of catalogues, and one run of a query over all of them with its rows in batches.
#pragma once

// An added catalogue is opened read-only on a connection of its own and never becomes the
// program's current database, so nothing that runs while a search yields (reminders, sticky
// notes, the item commands) ever sees it, and nothing is ever written to it. No password is
// kept: the connect text is asked for when a file is opened.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/explorer/ItemRows.h"
#include "app/search/AdvancedSearch.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

struct ObjectRecord;

// A catalogue opened for searching only; db is empty when it was refused, and then refusal
// names the file and says why (it does not exist, it is no catalogue of ours, it needs an
// upgrade, it is of another version, it does not open).
struct SideCatalogue {
    QString path;
    dao::DatabasePtr db;
    QString refusal;
    // Which of the engine's companion files ("-wal", "-shm") were beside it before it was opened.
    bool hadWal = false;
    bool hadShm = false;
};
// Opens path read-only and checks it as connecting does, without changing a byte of it. Asks
// nothing; never throws.
SideCatalogue OpenSideCatalogue(const QString& path);
// Closes its connection and leaves its folder as it was: a catalogue in WAL mode gets a "-wal"
// and a "-shm" file from the engine even when only read, and those this open made are removed,
// unless another connection (of any process) uses them by then or the "-wal" holds anything.
void CloseSideCatalogue(SideCatalogue& catalogue);

enum class AddOutcome {
    Added,
    Skipped,  // nothing to add: empty, the current database, already listed, or the login given up
    Refused   // the message naming the file and the reason was shown
};

// The catalogues of a search: the current database (whichever is current when the search
// runs) and the added ones in the order added.
class SearchDbList {
public:
    SearchDbList() = default;
    SearchDbList(const SearchDbList&) = delete;
    SearchDbList& operator=(const SearchDbList&) = delete;
    ~SearchDbList() { clear(); }

    // Opens and checks path, asks its login, and adds it; a refusal is shown in a message.
    AddOutcome add(const QString& path);
    // The added catalogues' paths in the order added (never the current database's).
    QStringList addedPaths() const;
    const QList<SideCatalogue>& added() const { return added_; }
    bool isEmpty() const { return added_.isEmpty(); }
    // Drops the added catalogues and closes them (CloseSideCatalogue).
    void clear();

private:
    QList<SideCatalogue> added_;
};

// One row of the results: a master item of one catalogue.
struct AdvancedResultRow {
    QString dbPath;          // the catalogue's full path
    bool ofCurrent = false;  // the catalogue is the current database
    qint32 ObjectID = 0;
    QString ObjectType;
    QString Type;
    QString FilePath;
    QString name;
    QString status;
    RestoredMark restored;  // within status
    QDateTime date;         // invalid for cabinets and folders
    QString location;
    QString description;

    // Catalogue and ObjectID: two catalogues with equal file names or equal IDs stay apart.
    QString key() const { return dbPath + u':' + QString::number(ObjectID); }
};

// The record's own fields in a row: name, kind, location and description as stored.
AdvancedResultRow ResultRowFields(const ObjectRecord& record, const QString& dbPath, bool ofCurrent);
// What a master record shows as a result row; nothing for kinds the list does not show. Files
// show their status letters, memos their state text (a to-do's "Completed").
std::optional<AdvancedResultRow> ResultRowOf(const ObjectRecord& record, const QString& dbPath,
                                             bool ofCurrent);

enum class SearchRunOutcome {
    Done,
    NoCriteria,   // no criterion set: nothing ran
    Refused,      // a search was running already
    InvalidText,  // a text of the criteria cannot be searched for: that was said
    Failed        // an engine error ended the search; it was shown
};

// Whether a search is running (its yields let events in; a second search must not start, and
// the window must not close).
bool AdvancedSearchRunning();

using ResultBatch = std::function<void(const QList<AdvancedResultRow>&)>;

// Runs the criteria over the added catalogues, the last added first, and then over the
// current database (when one is current). Rows come in batches; yield runs between batches
// so the window stays responsive. Rows of other kinds than files, links, memos, folders and
// cabinets are not listed. Every pattern is checked first: one the engine refuses fails the
// search before any catalogue is read. Never throws.
SearchRunOutcome RunAdvancedSearch(const SearchDbList& list, const AdvancedCriteria& criteria,
                                   const ResultBatch& batch, const std::function<void()>& yield,
                                   int batchSize = 200);

// The labels or the volume names recorded in every catalogue of the list, each read through
// its own connection: the last added catalogue's first, the current database's last.
enum class MediaList { Labels, VolumeNames };
QStringList SearchMediaValues(const SearchDbList& list, MediaList which);

}  // namespace klv
