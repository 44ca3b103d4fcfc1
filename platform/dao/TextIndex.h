// A trigram index over the text of chosen columns of a table, kept in the file beside it, that
// narrows a LIKE '*...*' search to candidate rows before the pattern itself is applied.
#pragma once

// The index holds, per key, each column's text as the search compares it (stored, or the text a
// rich text shows) with every character folded as the engine's LIKE folds it, in an FTS5 table
// with the trigram tokenizer. A pattern's literal runs of three or more characters, read as the
// matcher reads the pattern, must stand in a matching text, so the rows the index offers are a
// superset of those the pattern matches; the caller applies the pattern to them.
//
// Triggers in the file note every key whose row is added, changed or deleted by anyone (another
// program, an older version, rows copied in) in a pending table, using plain SQL only; the
// index catches up from there, and until it has, pending keys are always offered as candidates.
// A catalogue without the index, one opened read-only before it was made, or one whose index is
// still being built is searched by reading every row.
//
// An index may also keep, per key, a few columns of another table's row with that key (the
// annotated item's own row), or of the indexed row itself: a search that finds many keys then
// judges them without reading those rows. Triggers on that table keep them as its rows change
// (for the indexed row's own, a change of them notes the key as changed); a key whose row is
// missing (not there when indexed, or gone since) has none, and its row is read.
//
// The index's tables and triggers carry a "__klv" name: the database layer lists them as its
// own, repair leaves them out (the index is then made again), and a copy or backup of the file
// carries them. An index made otherwise than it is made now (other tables, other texts) is made
// again.

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/dao/DaoTypes.h"

namespace dao {

struct TextIndexSpec {
    const char* name;   // "__klv_..."
    const char* table;  // the table indexed
    const char* key;    // an integer column: the candidates are its values
    // Rows that share a key (the annotations of one item) are indexed together under it.
    QStringList columns;
    // Those of columns compared by the text they show (PlainText); the others as stored.
    QStringList shownText;
    // Several rows may share a key: their texts are joined by line breaks.
    bool rowsShareKeys = false;
    // Columns of the row of carriedTable whose carriedKey is the key, kept beside the text.
    const char* carriedTable = nullptr;
    const char* carriedKey = nullptr;
    QStringList carried;
};

// What the index offers for a search.
struct TextCandidates {
    QList<qint32> found;    // keys whose text holds the runs of a group
    QList<qint32> pending;  // keys changed since they were indexed, offered whatever they hold
    // Each group is one pattern that is one literal run between "*" (and, where rows share keys,
    // without a line break): a found key's text matches the pattern itself, not only its runs.
    bool runsAreThePatterns = false;
};

enum class TextIndexState { Absent, Building, Ready };

class TextIndex {
public:
    static TextIndexState state(Database& db, const TextIndexSpec& spec);
    // Makes the index's tables and triggers when they are missing and the file is writable; it is
    // then built by step(). An index there already is checked: triggers that others put on its
    // tables are dropped (they would run inside its steps). False when there is none and none
    // could be made.
    static bool create(Database& db, const TextIndexSpec& spec);
    // Does a step of the index's upkeep in a transaction of its own: maxKeys more keys indexed
    // (the build's next keys while it is built, then the pending keys, also during the build),
    // more of them while half of budgetMs has not passed, then what the text index holds in
    // memory written out and merged in pieces (its merges are the steps' own) for the rest of
    // budgetMs; while it is built, time left once no merge is owed indexes more of its keys (the
    // commit writes them out). budgetMs counts from the call: a wait for another program's lock is
    // spent out of it, and a step left no time does one batch of keys and one merge piece. True when the
    // index is ready with nothing pending and nothing left to merge. Does nothing on a read-only file or
    // inside a transaction of the caller's. On a connection that gives way, a step that a write waits for
    // while it merges or indexes ends after the piece or key in hand (at once inside a statement) and is
    // rolled back: the write waits for no commit, the work is done again by a later step; it returns false
    // and says so in gaveWay. The commit, which writes out what the step indexed, is never ended: a write
    // that comes during it waits for it. A step that holds on is not ended for a write at all (a keeper that
    // gave way again and again takes a short step whole). held, when given, is told how long a step that
    // committed held the lock: from the moment it had it (a wait for another program's lock not
    // counted) to the end of its commit; commit, when given, how long of that its commit took.
    static bool step(Database& db, const TextIndexSpec& spec, int maxKeys, int budgetMs = 0,
                     bool* gaveWay = nullptr, bool holdOn = false, std::chrono::milliseconds* held = nullptr,
                     std::chrono::milliseconds* commit = nullptr);
    // Notes keys as changed, so that the next steps index them again from their rows, whatever
    // the index holds of them now; in a transaction of its own.
    static void retake(Database& db, const TextIndexSpec& spec, const QList<qint32>& keys);
    // How far the build is, 0 to 100 (by keys, not rows); nothing when there is no index.
    static std::optional<int> builtPercent(Database& db, const TextIndexSpec& spec);
    // For a connection that only keeps indexes: it gives way to the program's own writes to the
    // file (see Connection::giveWay): a step begins only while none is under way (3218 otherwise)
    // and, once one waits for it, ends and is rolled back (see step).
    static void yieldToOthers(Database& db);
    // A write of the program's to the file is under way, waits, or has just ended: a step begun
    // now would only give way.
    static bool othersWriting(Database& db);
    // When the program's next write to the file is due, if its writes keep a pace: a step that ends
    // (its commit too) before then is not rolled back for it.
    static std::optional<std::chrono::steady_clock::duration> othersWriteIn(Database& db);
    // For such a connection: its statement under way ends (its transaction rolled back) once stop
    // says so, or as soon as a write of the program's waits for it, whatever the statement runs
    // (never a commit, nor a step that holds on: the write waits for them); the check is asked
    // every few thousand steps of the engine.
    static void letGoWhen(Database& db, std::function<bool()> stop);
    // The keys whose column may match: each group is a list of LIKE patterns that must all
    // match, and any group may. Nothing when the index cannot narrow the search: it is not
    // ready, or a group holds no literal run of three characters.
    static std::optional<TextCandidates> candidates(Database& db, const TextIndexSpec& spec, int column,
                                                    const QList<QStringList>& groups);
    // The carried columns of keys found (not pending), in the keys' order: the values of each, or
    // none for a key whose row is missing. Read apart from the candidates, and only when asked:
    // for a few keys, the rows themselves are read anyway to be shown.
    static QList<QVariantList> carriedOf(Database& db, const TextIndexSpec& spec, const QList<qint32>& keys);
    // The literal runs of a LIKE pattern, folded, that a matching text must contain (runs of
    // three characters or more).
    static QStringList literalRuns(const QString& pattern);
    // True when a text matches the pattern exactly when its folded text holds the pattern's one
    // literal run: the run stands between "*" only, without "?", "#" or "[".
    static bool isOneRun(const QString& pattern);
};

}  // namespace dao
