// Moving, copying and deleting a folder of 10,000 items in 100 sub-folders inside a catalogue
// of 100,000 items, each against the same rows changed by raw SQLite in one transaction (the
// statements a careful SQLite user writes: one per table, the container index's range):
//   move:    MoveItems of the folder into another cabinet (and back)  vs  two UPDATEs
//   copy:    PasteCopiedItems of the folder into another cabinet      vs  one INSERT ... SELECT
//   delete:  DeleteItems of the folder, its versions, annotations and associations  vs  four DELETEs
// The two run alternately, each round in the other order; the first (cold) run is printed
// beside the median of the warm ones. What a copy or delete changed is put back between runs,
// untimed. Target: within 3 times the raw statements.
// Then selections of N items (N = 1,000, 10,000, 200,000; or the sizes given as arguments) spread
// over 100 folders, as Select All in the list leaves them, from the selected rows to the command
// done as a user gives it: Delete, Cut and Paste into a folder, Copy and Paste (the rows collected
// from the list's selection, the clipboard filled and pasted); against the same rows changed by raw
// SQLite in one transaction, the ids bound as one list. Target: within 2 times.
// KLV_BENCH_TEXT_INDEX=1 runs it all on a catalogue that carries the quick search's text index.
// Sizes given as arguments ("itemops_bench 200000") time only selections of those sizes, and the
// words "delete", "move" or "copy" only those commands ("itemops_bench 200000 move").
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/common/AppState.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/explorer/itemops/CopyItems.h"
#include "app/explorer/itemops/DeleteItems.h"
#include "app/explorer/itemops/ItemClipboard.h"
#include "app/explorer/itemops/ItemSelection.h"
#include "app/explorer/itemops/MoveItems.h"
#include "app/search/SearchIndex.h"
#include "bench/support/Measure.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"

namespace {

// The 10,000 items in Big count towards this total, so 210,000 are left to spread over the leaf
// folders. A selection size must stay within those; the largest default of 200,000 fits.
constexpr int kItems = 220000;
constexpr int kSubFolders = 100;
constexpr int kPerSubFolder = 100;  // 10,000 items in the folder that is worked on
constexpr int kCabinets = 10;
constexpr int kFoldersPerCabinet = 10;
// Applies to the folder runs. A move times two calls a round, giving 14 figures, while a copy or
// delete gives 7.
constexpr int kRounds = 7;
// The paths end in a backslash because ObjectContainer holds them that way. The end texts swap
// that last backslash (0x5C) for the next character, ] (0x5D), so a half-open range from one to
// the other takes in Big's whole subtree and leaves out a sibling such as "Cabinet 0\Bigger\".
const char* const kBig = "Cabinet 0\\Big\\";
const char* const kBigEnd = "Cabinet 0\\Big]";  // the first text after every path below kBig
const char* const kTarget = "Cabinet 1\\";
const char* const kMoved = "Cabinet 1\\Big\\";
const char* const kMovedEnd = "Cabinet 1\\Big]";
// fill creates this folder and puts nothing in it, so the rows counted there after a paste are
// exactly the pasted ones.
const char* const kSelectionTarget = "Cabinet 9\\Target\\";

// Borrowed from the catalogue's own connection in main, so both sides share one page cache and the
// temp tables made here. It is valid as long as main's db lives, and no statement or transaction
// may be left open on it between runs.
sqlite3* raw = nullptr;
int bigFolderId = 0;
// The highest ObjectID that fill has given out. Ids run from 1 without gaps in a newly created
// table, so it doubles as the row count in the checks and as the border above which a row must be
// a copy.
int lastId = 0;
int firstSpreadId = 0;  // the items outside Big, spread over the 100 leaf folders in turn

// A failed statement ends the process, since figures taken from a half-changed catalogue would
// mean nothing.
void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(raw, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n  in %s\n", error, sql);
        std::exit(1);
    }
}

sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(raw, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n  in %s\n", sqlite3_errmsg(raw), sql);
        std::exit(1);
    }
    return s;
}

// SQLITE_TRANSIENT makes SQLite copy the text at once. fill binds the bytes of temporary
// QByteArrays that are gone by the time the statement is stepped.
void bind(sqlite3_stmt* s, int i, const char* text) { sqlite3_bind_text(s, i, text, -1, SQLITE_TRANSIENT); }

// For statements that return no rows: anything but SQLITE_DONE ends the process. It also finalizes
// the statement, so a prepared statement can go through here once; fill resets its insert instead
// to use it again.
void step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(raw));
        std::exit(1);
    }
    sqlite3_finalize(s);
}

// Builds the catalogue in a fixed order that the rest depends on: 110 cabinet and leaf folder
// rows, Big as id 111, Target as 112, then 100 sub-folders with 100 items each up to id 10212, and
// last the spread items from 10213 to 220212. The caller wraps it in one transaction, as a commit
// for each insert would be very slow.
void fill() {
    sqlite3_stmt* insert = prepare(
        "insert into Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, RegisteredOn, "
        "Description, Status, Published, Modified, FilePath, Type, Keywords, Creator) values "
        "(?1, ?1, ?2, ?3, ?4, '2004-05-06 07:08:00', ?5, 0, 'No', '2004-05-06 07:08:00', ?6, ?7, "
        "'words', 'bench')");
    // Inserts one row under the next id and returns that id. ?1 fills both ObjectID and MasterID,
    // so each row starts as its own master.
    auto row = [&](const char* objectType, const QString& name, const QString& container,
                   const QString& filePath, const char* type) {
        ++lastId;
        // A stepped statement must be reset before it takes new bindings. Clearing them as well
        // makes an empty container or file path NULL; otherwise the value of the row before would
        // stay bound.
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        sqlite3_bind_int(insert, 1, lastId);
        bind(insert, 2, objectType);
        bind(insert, 3, name.toUtf8().constData());
        if (!container.isEmpty()) bind(insert, 4, container.toUtf8().constData());
        bind(insert, 5, "A short description of the row.");
        if (!filePath.isEmpty()) bind(insert, 6, filePath.toUtf8().constData());
        bind(insert, 7, type);
        sqlite3_step(insert);
        return lastId;
    };
    QStringList leaves;
    for (int c = 0; c < kCabinets; ++c) {
        const QString cabinet = QStringLiteral("Cabinet %1").arg(c);
        row("Cabinet", cabinet, QString(), QString(), "Cabinet");
        for (int f = 0; f < kFoldersPerCabinet; ++f) {
            row("Folder", QStringLiteral("Folder %1").arg(f), cabinet + "\\", QString(), "Folder");
            // The leaves are gathered cabinet by cabinet, so index 0 is "Cabinet 0\Folder 0\",
            // index 10 is "Cabinet 1\Folder 0\" and index 99 is "Cabinet 9\Folder 9\".
            leaves << cabinet + QStringLiteral("\\Folder %1\\").arg(f);
        }
    }
    bigFolderId = row("Folder", "Big", "Cabinet 0\\", QString(), "Folder");
    row("Folder", "Target", "Cabinet 9\\", QString(), "Folder");
    int items = 0;
    for (int s = 0; s < kSubFolders; ++s) {
        const QString sub = QString::fromLatin1(kBig) + QStringLiteral("Sub %1\\").arg(s);
        row("Folder", QStringLiteral("Sub %1").arg(s), QString::fromLatin1(kBig), QString(), "Folder");
        // items runs on across the sub-folders and into the spread loop below, so the six-digit
        // names stay unique: sub-folder 1 starts at "Item 000100".
        for (int i = 0; i < kPerSubFolder; ++i, ++items) {
            const QString name = QStringLiteral("Item %1").arg(items, 6, 10, QChar('0'));
            if (i % 2 == 0)
                row("Electronic Files", name, sub,
                    QStringLiteral("/home/user/Documents/file-%1.doc").arg(items), "Document");
            else
                row("Memo", name, sub, QStringLiteral("Drawer"), "Notes");
        }
    }
    // Taken before the first spread row is written. From here the ids are consecutive and the
    // folders take turns, item 10000 going to leaf 0 and item 10001 to leaf 1, so a stretch of 100
    // ids touches each of the 100 leaves once.
    firstSpreadId = lastId + 1;
    for (; items < kItems; ++items) {
        row("Electronic Files", QStringLiteral("Item %1").arg(items, 6, 10, QChar('0')),
            leaves.at(items % leaves.size()), QStringLiteral("/home/user/Documents/file-%1.doc").arg(items),
            "Document");
    }
    sqlite3_finalize(insert);
    // One item in fifty of the folder has versions, an annotation and an association.
    exec(
        "insert into Migration (ObjectID, Source, Destination, Storetype, Attributes, Type, Version) "
        "select ObjectID, 's', 'd', 'Fixed', '0', 'A', '1' from Object where ObjectID % 50 = 0 "
        "and ObjectType <> 'Folder' and ObjectType <> 'Cabinet'");
    exec(
        "insert into Annotation (ObjectID, AnnoID, Annotation) select ObjectID, ObjectID, 'note' from Object "
        "where ObjectID % 50 = 0 and ObjectType <> 'Folder' and ObjectType <> 'Cabinet'");
    // Uses remainder 25 so that the associations fall on other items than the versions and
    // annotations. Item 10225, for example, is associated with 10226.
    exec(
        "insert into Associate (PObjID, AObjID, AType) select ObjectID, ObjectID + 1, 'None' from Object "
        "where ObjectID % 50 = 25 and ObjectType <> 'Folder' and ObjectType <> 'Cabinet'");
}

// Describes Big as a selected item for the klv calls. bigFolderId is 0 until fill has run.
klv::SelectedItem bigFolder() {
    klv::SelectedItem item;
    item.ObjectID = bigFolderId;
    item.ObjectType = QStringLiteral("Folder");
    item.ObjectName = QStringLiteral("Big");
    return item;
}

// Big's own row needs a plain new container, while the rows below it need the front of their path
// exchanged, hence two statements. from and fromEnd bound the old subtree, to is the new parent
// and toPath is Big's new path.
void rawMove(const char* from, const char* fromEnd, const char* to, const char* toPath) {
    exec("BEGIN IMMEDIATE");
    sqlite3_stmt* own = prepare("UPDATE Object SET ObjectContainer = ?1 WHERE ObjectID = ?2");
    bind(own, 1, to);
    sqlite3_bind_int(own, 2, bigFolderId);
    step(own);
    // Cuts the old prefix by its length and puts the new one before the rest. With the 14
    // characters of "Cabinet 0\Big\", the container "Cabinet 0\Big\Sub 7\" keeps "Sub 7\" from
    // position 15 and becomes "Cabinet 1\Big\Sub 7\".
    sqlite3_stmt* below = prepare(
        "UPDATE Object SET ObjectContainer = ?1 || substr(ObjectContainer, length(?2) + 1) "
        "WHERE ObjectContainer >= ?2 AND ObjectContainer < ?3");
    bind(below, 1, toPath);
    bind(below, 2, from);
    bind(below, 3, fromEnd);
    step(below);
    exec("COMMIT");
}

void rawCopy() {
    exec("BEGIN IMMEDIATE");
    // New ids are the highest existing id plus the row's place in id order, so with 220212 rows
    // Big itself, the lowest id, becomes 220213. A copied folder becomes its own master, while an
    // item keeps its MasterID. Big gets the target as its container, and the rows below it get the
    // prefix exchanged as in rawMove.
    sqlite3_stmt* copy = prepare(
        "INSERT INTO Object (ObjectID, MasterID, ObjectName, FilePath, Keywords, Description, Creator, "
        "Password, "
        "Type, Modified, ObjDate1, ObjDate2, Arguments, RegisteredOn, CheckedOut, CheckedToWhom, ObjectType, "
        "Favourite, StoreType, VolName, Label, Published, Migrated, Archived, Restored, Status, "
        "ObjectContainer) "
        "SELECT n, CASE WHEN ObjectType = 'Folder' THEN n ELSE MasterID END, ObjectName, FilePath, Keywords, "
        "Description, Creator, Password, Type, Modified, ObjDate1, ObjDate2, Arguments, RegisteredOn, "
        "CheckedOut, "
        "CheckedToWhom, ObjectType, Favourite, StoreType, VolName, Label, Published, Migrated, Archived, "
        "Restored, "
        "Status, CASE WHEN ObjectID = ?4 THEN ?5 ELSE ?1 || substr(ObjectContainer, length(?2) + 1) END "
        "FROM (SELECT *, (SELECT max(ObjectID) FROM Object) + row_number() OVER (ORDER BY ObjectID) AS n "
        "FROM Object WHERE (ObjectContainer >= ?2 AND ObjectContainer < ?3) OR ObjectID = ?4)");
    bind(copy, 1, kMoved);
    bind(copy, 2, kBig);
    bind(copy, 3, kBigEnd);
    sqlite3_bind_int(copy, 4, bigFolderId);
    bind(copy, 5, kTarget);
    step(copy);
    exec("COMMIT");
}

// Object must come last: the other three statements find their ids by a subquery on Object and
// would match nothing once its rows were gone. Big's own id is missing from that subquery, which
// does no harm here because fill gives folders no versions or annotations and associates nothing
// with Big.
void rawDelete() {
    exec("BEGIN IMMEDIATE");
    const char* const below =
        "(SELECT ObjectID FROM Object WHERE ObjectContainer >= ?1 AND ObjectContainer < ?2)";
    const QByteArray statements[] = {
        QByteArray("DELETE FROM Migration WHERE Type IN ('M', 'A') AND ObjectID IN ") + below,
        QByteArray("DELETE FROM Annotation WHERE ObjectID IN ") + below,
        QByteArray("DELETE FROM Associate WHERE PObjID IN ") + below + " OR AObjID IN " + below,
        QByteArray(
            "DELETE FROM Object WHERE (ObjectContainer >= ?1 AND ObjectContainer < ?2) OR ObjectID = ?3"),
    };
    for (const QByteArray& sql : statements) {
        sqlite3_stmt* s = prepare(sql.constData());
        bind(s, 1, kBig);
        bind(s, 2, kBigEnd);
        // The parameter count is the highest parameter number used, so the first three statements
        // report 2 even where the subquery appears twice. Binding a third value to them would be a
        // range error.
        if (sqlite3_bind_parameter_count(s) >= 3) sqlite3_bind_int(s, 3, bigFolderId);
        step(s);
    }
    exec("COMMIT");
}

// Puts back what a copy added or a delete removed.
void dropCopies() {
    // Works because copies are numbered above lastId. It must run before the next copy, or the row
    // count checks would include the old copies.
    for (const char* sql :
         {"DELETE FROM Object WHERE ObjectID > ?1", "DELETE FROM Migration WHERE ObjectID > ?1",
          "DELETE FROM Annotation WHERE ObjectID > ?1"}) {
        sqlite3_stmt* s = prepare(sql);
        sqlite3_bind_int(s, 1, lastId);
        step(s);
    }
}
// Must run after fill and before the first timed change. saved_object comes first because the
// other three tables choose their rows through it. Big's container is "Cabinet 0\", outside the
// range, so its row is added by name; together that makes 10,101 rows.
void saveFolder() {
    exec(
        "CREATE TEMP TABLE saved_object AS SELECT * FROM Object WHERE ObjectContainer >= 'Cabinet 0\\Big\\' "
        "AND ObjectContainer < 'Cabinet 0\\Big]' OR ObjectName = 'Big'");
    exec(
        "CREATE TEMP TABLE saved_migration AS SELECT * FROM Migration WHERE ObjectID IN (SELECT ObjectID "
        "FROM "
        "temp.saved_object)");
    exec(
        "CREATE TEMP TABLE saved_annotation AS SELECT * FROM Annotation WHERE ObjectID IN (SELECT ObjectID "
        "FROM "
        "temp.saved_object)");
    // Associations are saved if either end lies in the folder, matching the two-sided condition of
    // the delete.
    exec(
        "CREATE TEMP TABLE saved_associate AS SELECT * FROM Associate WHERE PObjID IN (SELECT ObjectID FROM "
        "temp.saved_object) OR AObjID IN (SELECT ObjectID FROM temp.saved_object)");
}
// Expects the folder to be gone completely, since the saved rows go back with their old ids.
// SELECT * relies on the saved tables having the same column order as their sources. One
// transaction keeps this untimed step short.
void restoreFolder() {
    exec("BEGIN");
    exec("INSERT INTO Object SELECT * FROM temp.saved_object");
    exec("INSERT INTO Migration SELECT * FROM temp.saved_migration");
    exec("INSERT INTO Annotation SELECT * FROM temp.saved_annotation");
    exec("INSERT INTO Associate SELECT * FROM temp.saved_associate");
    exec("COMMIT");
}

// A selection of n items spread over the leaf folders, as Select All in the list hands it over;
// its rows are saved so a delete or move can be put back, untimed.
struct Selection {
    klv::SelectionInput rows;
    // Written as a JSON array such as [10213,10214,10215], which json_each turns into rows, so one
    // bound parameter serves a selection of whatever size.
    QByteArray ids;  // the same ids as one list, for the raw side
    int first = 0;
    int last = 0;
};

// Takes n consecutive ids from firstSpreadId; n = 1,000 gives 10213 to 11212. If n goes past
// lastId, fewer rows come back and the size check in main ends the run. The temp tables hold one
// selection at a time, so a new call makes the restore functions unusable for the earlier one.
Selection selectSpread(int n) {
    Selection sel;
    sel.first = firstSpreadId;
    sel.last = firstSpreadId + n - 1;
    QByteArray ids = "[";
    sqlite3_stmt* s = prepare(
        "SELECT ObjectID, ObjectName, ObjectType FROM Object WHERE ObjectID BETWEEN ?1 AND ?2 ORDER BY "
        "ObjectID");
    sqlite3_bind_int(s, 1, sel.first);
    sqlite3_bind_int(s, 2, sel.last);
    sel.rows.list = klv::ActiveList::Explorer;
    sel.rows.explorerLoaded = true;
    while (sqlite3_step(s) == SQLITE_ROW) {
        klv::SelectionRow row;
        row.objectId = sqlite3_column_int(s, 0);
        row.text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        if (QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 2))) == "Folder")
            row.iconKey = QStringLiteral("folder");
        sel.rows.rows << row;
        // The text starts as the bracket alone, so a size above 1 means that an id is already
        // there and a comma is due.
        if (ids.size() > 1) ids += ',';
        ids += QByteArray::number(row.objectId);
    }
    // Finalized before the tables are dropped, because SQLite refuses to drop a table while a
    // SELECT is still pending on the connection.
    sqlite3_finalize(s);
    sel.ids = ids + "]";
    const QByteArray range =
        " BETWEEN " + QByteArray::number(sel.first) + " AND " + QByteArray::number(sel.last);
    // main calls this once for each size, so the tables of the size before may still exist.
    for (const char* t : {"sel_object", "sel_migration", "sel_annotation", "sel_associate"})
        exec(("DROP TABLE IF EXISTS temp." + QByteArray(t)).constData());
    exec(("CREATE TEMP TABLE sel_object AS SELECT * FROM Object WHERE ObjectID" + range).constData());
    exec("CREATE UNIQUE INDEX temp.sel_object_id ON sel_object (ObjectID)");  // for moving the rows back
    exec(("CREATE TEMP TABLE sel_migration AS SELECT * FROM Migration WHERE ObjectID" + range).constData());
    exec(("CREATE TEMP TABLE sel_annotation AS SELECT * FROM Annotation WHERE ObjectID" + range).constData());
    exec(("CREATE TEMP TABLE sel_associate AS SELECT * FROM Associate WHERE PObjID" + range + " OR AObjID" +
          range)
             .constData());
    return sel;
}

// What a user's Delete, Cut and Paste, or Copy and Paste does with the list's selected rows.
void deleteSelected(const Selection& sel) {
    klv::DeleteItems(klv::Array_Selecteditems_Edit(sel.rows, true).items, false, false);
}
// The clipboard has to be filled first, as the paste is told only the target. The operation
// decides whether the rows are moved or copied.
void pasteSelected(const Selection& sel, klv::ClipboardOperation op) {
    klv::FillClipboard(klv::Array_Selecteditems_Edit(sel.rows, false).items, op);
    klv::PasteClipboard(QString::fromLatin1(kSelectionTarget));
}

// Pairs with a delete of the current selection, whose rows must all be gone. Versions go back
// complete without doubling, because fill writes only a Type that the deletes remove.
void restoreSelection() {
    exec("BEGIN");
    exec("INSERT INTO Object SELECT * FROM temp.sel_object");
    exec("INSERT INTO Migration SELECT * FROM temp.sel_migration");
    exec("INSERT INTO Annotation SELECT * FROM temp.sel_annotation");
    exec("INSERT INTO Associate SELECT * FROM temp.sel_associate");
    exec("COMMIT");
}

// Looks up each row's old folder by id in sel_object. The rows were never removed, so an update is
// enough, and ObjectContainer is the one column that rawSelectionMove changes.
void moveSelectionBack() {
    exec(
        "UPDATE Object SET ObjectContainer = (SELECT s.ObjectContainer FROM temp.sel_object s WHERE "
        "s.ObjectID = "
        "Object.ObjectID) WHERE ObjectID IN (SELECT ObjectID FROM temp.sel_object)");
}

// Here the ids come from the bound list and not from Object, so the order of the statements does
// not affect what they match. ?1 is bound once even where the list is read twice.
void rawSelectionDelete(const QByteArray& ids) {
    exec("BEGIN IMMEDIATE");
    const char* const in = "(SELECT value FROM json_each(?1))";
    const QByteArray statements[] = {
        QByteArray("DELETE FROM Migration WHERE Type IN ('M', 'A') AND ObjectID IN ") + in,
        QByteArray("DELETE FROM Annotation WHERE ObjectID IN ") + in,
        QByteArray("DELETE FROM Associate WHERE PObjID IN ") + in + " OR AObjID IN " + in,
        QByteArray("DELETE FROM Object WHERE ObjectID IN ") + in,
    };
    for (const QByteArray& sql : statements) {
        sqlite3_stmt* s = prepare(sql.constData());
        bind(s, 1, ids.constData());
        step(s);
    }
    exec("COMMIT");
}

void rawSelectionMove(const QByteArray& ids) {
    exec("BEGIN IMMEDIATE");
    sqlite3_stmt* s =
        prepare("UPDATE Object SET ObjectContainer = ?1 WHERE ObjectID IN (SELECT value FROM json_each(?2))");
    bind(s, 1, kSelectionTarget);
    bind(s, 2, ids.constData());
    step(s);
    exec("COMMIT");
}

// Simpler than rawCopy: the spread items contain no folders, so MasterID is carried over as it is
// and each copy gets the target as its container. For 1,000 items the new ids run from 220213 to
// 221212.
void rawSelectionCopy(const QByteArray& ids) {
    exec("BEGIN IMMEDIATE");
    sqlite3_stmt* copy = prepare(
        "INSERT INTO Object (ObjectID, MasterID, ObjectName, FilePath, Keywords, Description, Creator, "
        "Password, Type, Modified, ObjDate1, ObjDate2, Arguments, RegisteredOn, CheckedOut, CheckedToWhom, "
        "ObjectType, Favourite, StoreType, VolName, Label, Published, Migrated, Archived, Restored, Status, "
        "ObjectContainer) "
        "SELECT n, MasterID, ObjectName, FilePath, Keywords, Description, Creator, Password, Type, Modified, "
        "ObjDate1, ObjDate2, Arguments, RegisteredOn, CheckedOut, CheckedToWhom, ObjectType, Favourite, "
        "StoreType, VolName, Label, Published, Migrated, Archived, Restored, Status, ?1 "
        "FROM (SELECT *, (SELECT max(ObjectID) FROM Object) + row_number() OVER (ORDER BY ObjectID) AS n "
        "FROM Object WHERE ObjectID IN (SELECT value FROM json_each(?2)))");
    bind(copy, 1, kSelectionTarget);
    bind(copy, 2, ids.constData());
    step(copy);
    exec("COMMIT");
}

// Reads the first column of the first row, which a count(*) query has even when nothing matches.
int count(const char* sql) {
    sqlite3_stmt* s = prepare(sql);
    sqlite3_step(s);
    const int n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
}

// Gives milliseconds with fractions, which short runs need for a usable ratio. Work that fn leaves
// to finish after it returns is not included.
double timed(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

// Run times in the order they were taken, so the first is the cold one. cold needs at least one
// entry and warm at least two.
struct Series {
    std::vector<double> ms;
    double cold() const { return ms.front(); }
    double warm() const {
        std::vector<double> w(ms.begin() + 1, ms.end());
        std::sort(w.begin(), w.end());
        // With an even number of warm runs this takes the upper of the two middle ones. Three
        // rounds leave two warm runs, and index 1 is the slower; five leave four, and index 2 is
        // the third fastest.
        return w[w.size() / 2];
    }
};

void report(const char* what, const Series& ours, const Series& rawSql) {
    std::printf(
        "%-16s ours cold %8.1f ms  warm %8.1f ms | raw cold %8.1f ms  warm %8.1f ms | ratio warm %.2f  cold "
        "%.2f\n",
        what, ours.cold(), ours.warm(), rawSql.cold(), rawSql.warm(), ours.warm() / rawSql.warm(),
        ours.cold() / rawSql.cold());
}

// Called between timed runs, so that a command that did too little cannot pass as a fast one.
void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the first klv call, so that the directory named to the program lies inside the
    // temporary one.
    qputenv("KLV_CONFIG_DIR", dir.filePath("config").toLocal8Bit());
    const QString path = dir.filePath("bench.klv");
    klv::dbclass().createDB(path);
    dao::DatabasePtr db = klv::OpenKlvDatabase(path);
    // fill and the deletes need this table, so it is added where the new catalogue has none.
    if (!db->HasTable("Associate")) db->AppendTable(klv::schema::AssociateTable());
    raw = db->connection()->db();
    exec("BEGIN");
    fill();
    exec("COMMIT");
    // Gives SQLite's planner figures about the filled tables, for the statements of both sides.
    exec("ANALYZE");
    // KLV_BENCH_TEXT_INDEX=1: the catalogue carries the quick search's text index, as after a first
    // search, so that the figures show what keeping it costs the writes.
    if (qEnvironmentVariableIntValue("KLV_BENCH_TEXT_INDEX") != 0) {
        klv::SearchIndexKeeper::instance().keep(db);
        klv::SearchIndexKeeper::instance().finish();
        std::printf("with the text index\n");
    }
    saveFolder();
    // 10,101: the 10,000 items, the 100 sub-folders and Big itself.
    const int inFolder = count("SELECT count(*) FROM temp.saved_object");
    std::printf("catalogue: %d rows; the folder: %d rows (%d items in %d sub-folders)\n",
                count("SELECT count(*) FROM Object"), inFolder, kSubFolders * kPerSubFolder, kSubFolders);

    // Sizes or commands given as arguments time only those selections.
    if (argc == 1) {
        Series moveOurs, moveRaw, copyOurs, copyRaw, deleteOurs, deleteRaw;
        for (int round = 0; round < kRounds; ++round) {
            auto ours = [&] {
                // Moving there and moving back are both timed, and the second also restores the
                // catalogue for the other side. The check between them expects one row less than
                // inFolder, because Big's own row lies in "Cabinet 1\" and not below its own path.
                moveOurs.ms.push_back(
                    timed([] { klv::MoveItems({bigFolder()}, QString::fromLatin1(kTarget)); }));
                expect(count("SELECT count(*) FROM Object WHERE ObjectContainer >= 'Cabinet 1\\Big\\' AND "
                             "ObjectContainer < 'Cabinet 1\\Big]'") == inFolder - 1,
                       "moved");
                moveOurs.ms.push_back(
                    timed([] { klv::MoveItems({bigFolder()}, QStringLiteral("Cabinet 0\\")); }));
            };
            auto rawOnce = [&] {
                moveRaw.ms.push_back(timed([] { rawMove(kBig, kBigEnd, kTarget, kMoved); }));
                expect(count("SELECT count(*) FROM Object WHERE ObjectContainer >= 'Cabinet 1\\Big\\' AND "
                             "ObjectContainer < 'Cabinet 1\\Big]'") == inFolder - 1,
                       "moved raw");
                moveRaw.ms.push_back(timed([] { rawMove(kMoved, kMovedEnd, "Cabinet 0\\", kBig); }));
            };
            klvbench::InTurn(round, ours, rawOnce);
        }
        for (int round = 0; round < kRounds; ++round) {
            auto ours = [&] {
                copyOurs.ms.push_back(
                    timed([] { klv::PasteCopiedItems({bigFolder()}, QString::fromLatin1(kTarget)); }));
                // The copies are counted over the whole table and then dropped, so each run starts
                // from lastId rows again.
                expect(count("SELECT count(*) FROM Object") == lastId + inFolder, "copied");
                dropCopies();
            };
            auto rawOnce = [&] {
                copyRaw.ms.push_back(timed(rawCopy));
                expect(count("SELECT count(*) FROM Object") == lastId + inFolder, "copied raw");
                dropCopies();
            };
            klvbench::InTurn(round, ours, rawOnce);
        }
        for (int round = 0; round < kRounds; ++round) {
            auto ours = [&] {
                deleteOurs.ms.push_back(timed([] { klv::DeleteItems({bigFolder()}, false, false); }));
                expect(count("SELECT count(*) FROM Object") == lastId - inFolder, "deleted");
                // The rows go back within the same lambda, so whichever side comes next finds the
                // full folder.
                restoreFolder();
            };
            auto rawOnce = [&] {
                deleteRaw.ms.push_back(timed(rawDelete));
                expect(count("SELECT count(*) FROM Object") == lastId - inFolder, "deleted raw");
                restoreFolder();
            };
            klvbench::InTurn(round, ours, rawOnce);
        }
        report("move", moveOurs, moveRaw);
        report("copy", copyOurs, copyRaw);
        report("delete", deleteOurs, deleteRaw);
    }
    std::fflush(stdout);
    // Words among the arguments ("delete", "move", "copy") time only those commands.
    QList<int> sizes;
    QSet<QByteArray> only;
    for (int i = 1; i < argc; ++i) {
        bool number = false;
        // An argument that reads as a whole number is a size, and anything else is taken as a
        // command word. A word alone keeps the default sizes, while a word that matches no command
        // leaves nothing timed.
        const int n = QByteArray(argv[i]).toInt(&number);
        if (number)
            sizes << n;
        else
            only.insert(QByteArray(argv[i]));
    }
    const auto timing = [&](const char* what) { return only.isEmpty() || only.contains(what); };
    if (sizes.isEmpty()) sizes = {1000, 10000, 200000};
    for (const int n : std::as_const(sizes)) {
        const Selection sel = selectSpread(n);
        expect(sel.rows.rows.size() == n, "selection");
        // Large selections take longer to run and to put back, so they get fewer rounds.
        const int rounds = n > 10000 ? 3 : 5;
        const QByteArray inTarget = QByteArray("SELECT count(*) FROM Object WHERE ObjectContainer = '") +
                                    QByteArray(kSelectionTarget) + "'";
        Series dOurs, dRaw, mOurs, mRaw, cOurs, cRaw;
        // A command that was not asked for stops the loop before its first round. Its two Series
        // then stay empty, which is why the report below has the same condition: cold and warm
        // cannot be read from an empty one.
        for (int round = 0; round < rounds && timing("delete"); ++round) {
            klvbench::InTurn(
                round,
                [&] {
                    dOurs.ms.push_back(timed([&] { deleteSelected(sel); }));
                    expect(count("SELECT count(*) FROM Object") == lastId - n, "selection deleted");
                    restoreSelection();
                },
                [&] {
                    dRaw.ms.push_back(timed([&] { rawSelectionDelete(sel.ids); }));
                    expect(count("SELECT count(*) FROM Object") == lastId - n, "selection deleted raw");
                    restoreSelection();
                });
        }
        if (timing("delete")) report(QStringLiteral("delete %1").arg(n).toLatin1().constData(), dOurs, dRaw);
        // Lets each result appear when it is ready, even if the output goes to a file or pipe.
        std::fflush(stdout);
        for (int round = 0; round < rounds && timing("move"); ++round) {
            klvbench::InTurn(
                round,
                [&] {
                    mOurs.ms.push_back(timed([&] { pasteSelected(sel, klv::ClipboardOperation::Cut); }));
                    expect(count(inTarget.constData()) == n, "selection moved");
                    // Empties the target folder again. Without this the next run would move rows
                    // that are already there, and the count would still match.
                    moveSelectionBack();
                },
                [&] {
                    mRaw.ms.push_back(timed([&] { rawSelectionMove(sel.ids); }));
                    expect(count(inTarget.constData()) == n, "selection moved raw");
                    moveSelectionBack();
                });
        }
        if (timing("move")) report(QStringLiteral("move %1").arg(n).toLatin1().constData(), mOurs, mRaw);
        std::fflush(stdout);
        for (int round = 0; round < rounds && timing("copy"); ++round) {
            klvbench::InTurn(
                round,
                [&] {
                    cOurs.ms.push_back(timed([&] { pasteSelected(sel, klv::ClipboardOperation::Copy); }));
                    expect(count("SELECT count(*) FROM Object") == lastId + n, "selection copied");
                    // Must come before the next run of either side, and before the next size,
                    // whose delete check expects the table to start at lastId rows.
                    dropCopies();
                },
                [&] {
                    cRaw.ms.push_back(timed([&] { rawSelectionCopy(sel.ids); }));
                    expect(count("SELECT count(*) FROM Object") == lastId + n, "selection copied raw");
                    dropCopies();
                });
        }
        if (timing("copy")) report(QStringLiteral("copy %1").arg(n).toLatin1().constData(), cOurs, cRaw);
        std::fflush(stdout);
    }
    klvbench::PrintLoad("after");
    return 0;
}
