#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "platform/dao/DaoTypes.h"
#include "platform/dao/TableDef.h"

namespace dao {

// What a repair found and did.
struct RepairReport {
    bool sound = true;     // the file was sound and left as it was, byte for byte
    bool rebuilt = false;  // a rebuilt file took the damaged one's place
    QString damagedCopy;   // a rebuilt file's damaged one, kept beside it under this name
    // A row kept under a new number: a damaged byte had given it the key of another row, which
    // the file's index names under that key.
    struct NewKey {
        qint64 was = 0;
        qint64 now = 0;
    };
    struct Table {
        QString name;
        qint64 kept = 0;  // rows in the rebuilt file
        // Rows the damaged file held: those read, those whose cells were found but not read, and
        // those an index that reads whole names.
        qint64 had = 0;
        // No index read whole and pages of its tree are missing or unreadable: it held at least
        // `had` rows, maybe more.
        bool hadMore = false;
        QList<NewKey> renumbered;
    };
    QList<Table> tables;  // of a rebuilt file, or of the rebuild left aside
    // The file is shorter than its header says: what its missing pages held is in no file.
    bool cutShort = false;
};

// What a repair tells as it goes, and what ends it; both are called on the repair's thread.
struct RepairWatch {
    // Asked between the repair's steps and within its statements: once true, the repair ends
    // with 3059, the file as it was and nothing of the repair left beside it.
    std::function<bool()> stop;
    // How far the repair got, done of total, often: the file's pages gone through by each of its
    // passes (one for a sound file, more once it is found damaged, so total may grow).
    std::function<void(qint64 done, qint64 total)> progressed;
};

// The engine: creates, opens, compacts and repairs document databases, and holds the workspaces.
// Every function throws DaoError on failure.
class DBEngine {
public:
    // Locale text of the general sort order; the only sort order there is.
    static constexpr const char* kLangGeneral = ";LANGID=0x0409;CP=1252;COUNTRY=0";

    // Creates a new, empty document database and opens it exclusively in the default workspace.
    // An existing file at the path is refused (3204). locale and options are accepted for the
    // callers' sake; the file format has one sort order and no encryption.
    static DatabasePtr CreateDatabase(const QString& path, const QString& locale = QString(),
                                      int options = 0);

    // Opens a document database in the default workspace. connect is the connect text
    // (";pwd=..."); a file that carries a password needs it (3031). A file that is not a document
    // database is refused (3343) and left untouched.
    static DatabasePtr OpenDatabase(const QString& path, bool exclusive = false, bool readOnly = false,
                                    const QString& connect = QString());

    static WorkspacePtr CreateWorkspace(const QString& name, const QString& user, const QString& password);
    // Workspaces(0): created on first use, recreated after it was closed.
    static WorkspacePtr DefaultWorkspace();
    static QList<WorkspacePtr> Workspaces();

    // Writes a compacted copy of src to dst. The copy is made in a temporary file beside dst and
    // renamed over dst only when complete, so a failure leaves an existing dst as it was.
    // connect is src's connect text; the copy keeps src's password. keep, when given, is asked
    // once the copy is complete: false (its writer was given up meanwhile) removes the copy and
    // leaves dst as it was.
    static void CompactDatabase(const QString& src, const QString& dst, const QString& locale = QString(),
                                int options = 0, const QString& connect = QString(),
                                const std::function<bool()>& keep = {});

    // Checks the file and, when it is damaged, rebuilds it from every row that can be read, by the
    // engine or from the table's pages themselves (also pages a damaged page cut off their table,
    // and those of a file cut short); the damaged file is kept beside it ("name (damaged).klv",
    // never over another file) and the file replaced only when the rebuild succeeded. A sound
    // file is left as it was. A rebuild that kept none of the rows mainTable held is not put in
    // the file's place either (rebuilt false): the file is left as it was. A file that is not a
    // document database is refused (3343). connect, when given, is checked like an open's. watch
    // hears of the progress and may stop the repair (RepairWatch).
    // A file whose schema the engine cannot read is rebuilt from its pages: the schema's own, and
    // for the tables of shapes (those a catalogue of the caller's has) that it no longer names, the
    // leaves that fit them and no other table; their counts are then "at least".
    static RepairReport RepairDatabase(const QString& path, const QString& connect = QString(),
                                       const QString& mainTable = QString(), const RepairWatch& watch = {},
                                       const QList<TableDef>& shapes = {});

    // Writes a copy of the database src into dst, a new or empty file. The copy is read through the
    // engine under one read transaction, so a writer at work is waited for (3218 after the busy
    // timeout) and the copy never holds half of a change; the work of a writer that died is
    // rolled back in the copy. src is never written. On failure dst is left to the caller.
    static void CopyDatabase(const QString& src, const QString& dst);

    // How long an open waits for another writer's lock before giving up with 3218: 5 seconds
    // unless set (tests set less). Applies to databases opened afterwards.
    static int BusyTimeout();
    static void SetBusyTimeout(int milliseconds);

    // The user name of the default workspace ("admin" unless set).
    static QString DefaultUser();
    static void SetDefaultUser(const QString& user);
};

}  // namespace dao
