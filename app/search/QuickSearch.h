// The quick search's queries: items of the current database found by name, keywords,
// description, annotation text or a date range, narrowed to a type and a cabinet or folder.
#pragma once

// Every typed word and the location limit travel as bound values; the limit is a literal
// prefix of ObjectContainer (LikeLiteral), so "*", "?", "#", "[" and quotes in folder names
// are only themselves. A matching reference row lists its master; an item is listed once.
// Descriptions and annotations are compared by the text they show (PlainText), never by their
// rich-text markup. Annotations are joined with their items in one query: the location limit
// applies to the annotated item, and annotations whose item is gone are passed over.

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/database/QueryStrings.h"
#include "app/search/ListedColumns.h"
#include "app/search/MultiDatabaseSearch.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

enum class SearchField { Name, Keywords, Description, Annotation };

// "All" lists every kind of row, cabinets and folders included; any other text only the rows
// whose ObjectType equals it exactly.
inline constexpr const char* kAllTypes = "All";

struct TextSearch {
    SearchField field = SearchField::Name;
    QString text;
    QString filterBy = QString::fromLatin1(kAllTypes);
    QString location{};  // a ContainerPath; empty: no limit
};

struct DateSearch {
    QDateTime from;
    QDateTime to;
    QString filterBy = QString::fromLatin1(kAllTypes);
    QString location;
};

// How a text search reaches its rows: through the text index where it can answer (its
// candidates checked against the same criteria), or by reading every row.
enum class SearchPath { Indexed, Scan };

// The rows the text index offers for a search; nothing when it cannot narrow it (no index yet, a
// read-only catalogue without one, an index still being built, words without three literal
// characters in a row). Rows changed since they were indexed are among them, and the keeper is
// asked to take them up.
std::optional<QList<qint32>> IndexCandidates(const dao::DatabasePtr& db, const TextSearch& search);
// The rows of a date search, each with its MasterID and type.
ComposedQuery DateSearchQuery(const DateSearch& search);

// The ObjectIDs of the master rows found, each once, that pass the type filter. The text is read
// once. The indexed path makes the catalogue's text indexes when they are missing (open for
// writing) and has them built off the window's thread; meanwhile, and wherever the index cannot
// answer, it reads every row. A search limited to a folder reads the folder's rows along the
// container index unless the index offers fewer. Both paths list the same rows. Engine errors (a
// pattern the engine refuses) go to the caller.
QList<qint32> FindObjects(const dao::DatabasePtr& db, const TextSearch& search,
                          SearchPath path = SearchPath::Indexed);
// The rows a search that reads every row has still to read: the items by their places in the
// table, the annotations by the ObjectIDs of their items.
struct RowsLeft {
    qint64 from = 0;
    qint64 to = -1;
    bool isEmpty() const { return from > to; }
};

// The same masters handed to each in batches as they are found, each master once, with whether
// more are still to be read (the last batch says no): through the index, when there are many,
// a small first batch, so that a window shows its first rows at once, then larger ones; reading
// every row, by ranges of items, the first small; few candidates, or a folder, one batch.
// matchedAny, when given, is set to whether any row matched the text and the location, of
// whatever type. With left given, a search that reads every row reads only its first range and
// leaves the rest there (more is then said of its batch), for ReadRowsLeft to read elsewhere;
// while the index is not built (or cannot be), it reads none of a large catalogue's rows and
// leaves them all there (an empty batch is handed, saying more).
void FindObjectsInBatches(const dao::DatabasePtr& db, const TextSearch& search,
                          const std::function<void(const QList<qint32>&, bool more)>& each,
                          SearchPath path = SearchPath::Indexed, bool* matchedAny = nullptr,
                          RowsLeft* left = nullptr);
// The same, each master with the columns a list shows of it where the search read its row (a row
// judged by what the index kept of it is handed by its ObjectID alone, unread).
void FindListedInBatches(const dao::DatabasePtr& db, const TextSearch& search,
                         const std::function<void(const QList<ListedColumns>&, bool more)>& each,
                         SearchPath path = SearchPath::Indexed, bool* matchedAny = nullptr,
                         RowsLeft* left = nullptr);
// The rest of such a search, on any connection to the catalogue, as FindObjectsInBatches hands it
// (a master found in both parts may be handed by each), each master with the columns a list shows
// of it, read with the row that matched: a list of tens of thousands need not read them again.
void ReadRowsLeft(const dao::DatabasePtr& db, const TextSearch& search, const RowsLeft& left,
                  const std::function<void(const QList<ListedColumns>&, bool more)>& each,
                  bool* matchedAny = nullptr);
QList<qint32> FindObjectsByDate(const dao::DatabasePtr& db, const DateSearch& search);
// From how many rows the index finds on, a search judges them by the items' MasterID and type
// that the index keeps rather than by reading their rows (a few thousand: fewer are read from
// the rows, which the list reads next anyway). For tests, so that both ways are taken on a small
// catalogue; a negative count puts the program's own back.
void SetIndexKeptColumnsFrom(qsizetype rows);
// For tests: a search that reads every row reads ranges of ids items each (0: a small first range, then
// ranges sized by their work, the program's own), and calls between (when given) between two ranges, on
// the thread that reads, while it holds no statement open.
void SetScanRanges(qint64 ids, std::function<void()> between = {});

// Whether a search with this type filter finds the item (filterBy as in the searches): a master
// row of the type asked for. A list checks what it shows by it: the text index may offer an item
// from what it kept, which the item itself does not say.
bool FoundAs(const ObjectRecord& record, const QString& filterBy);

// What a found item shows in the quick search's list: every kind is listed, its description
// as the text it shows.
std::optional<AdvancedResultRow> QuickResultRowOf(const ObjectRecord& record, const QString& dbPath);

}  // namespace klv
