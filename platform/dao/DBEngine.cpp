#include "platform/dao/DBEngine.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QSet>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/dao/Connection.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetText.h"
#include "platform/dao/SchemaSql.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/dao/SqliteErrors.h"
#include "platform/dao/TablePages.h"
#include "platform/dao/Workspace.h"
#include "platform/fileio/Sync.h"
#include "platform/fileio/TempName.h"

namespace dao {

namespace {

struct EngineState {
    QList<WorkspacePtr> workspaces;
    QString defaultUser = QStringLiteral("admin");
};

EngineState& state() {
    static EngineState s;
    return s;
}

// A new empty temporary of the program's form beside target, for the user alone, so nothing
// of the data shows to others while it is written. The caller removes it and the engine's
// journal of it; a start-up after a crash removes what a killed run left.
QString siblingTempFile(const QString& target) {
    std::string made;
    const int fd =
        klv::fileio::CreateTempFile(QFile::encodeName(QFileInfo(target).absolutePath()).toStdString(), &made);
    if (fd < 0) {
        throw DaoError(jet::CannotOpenFile,
                       QStringLiteral("Cannot write a temporary file beside '%1'.").arg(target));
    }
    ::close(fd);
    return QFile::decodeName(made.c_str());
}

void removeTempFile(const QString& tmp) {
    QFile::remove(tmp);
    QFile::remove(tmp + QStringLiteral("-journal"));
}

// Puts the finished temporary in the place of `to`. It takes the permissions of the file it
// replaces, or those of a file created afresh.
void replaceFile(const QString& from, const QString& to) {
    const QByteArray target = QFile::encodeName(to);
    struct stat st {};
    const mode_t mode =
        ::stat(target.constData(), &st) == 0 ? (st.st_mode & 07777) : klv::fileio::NewFileMode();
    ::chmod(QFile::encodeName(from).constData(), mode);
    std::error_code ec;
    // The new file is whole on the medium before it takes the old one's name (a compacted copy
    // is not flushed by the engine), and its name is there before the caller is told.
    const int flushed = klv::fileio::SyncFileAndFolder(QFile::encodeName(from).toStdString());
    if (flushed != 0)
        ec = std::error_code(flushed, std::generic_category());
    else
        std::filesystem::rename(QFile::encodeName(from).toStdString(), target.toStdString(), ec);
    if (!ec) {
        const int named =
            klv::fileio::SyncFolder(QFile::encodeName(QFileInfo(to).absolutePath()).toStdString());
        if (named != 0) ec = std::error_code(named, std::generic_category());
    }
    if (ec) {
        QFile::remove(from);
        throw DaoError(
            jet::CannotOpenFile,
            QStringLiteral("Cannot replace the file '%1': %2").arg(to, QString::fromStdString(ec.message())));
    }
}

// A bare SQLite handle for copying files as they are, without our schema rules.
struct RawHandle {
    RawHandle(const QString& path, int flags) : path(path) {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK) raise(rc);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, detail::Connection::busyTimeout());
        // A copy's commit is on the medium once reported, as every catalogue's is.
        exec("PRAGMA synchronous=EXTRA");
        detail::registerSqlFunctions(db);  // the indexes' collation
    }
    ~RawHandle() { close(); }
    RawHandle(const RawHandle&) = delete;
    RawHandle& operator=(const RawHandle&) = delete;
    void close() {
        sqlite3_close_v2(db);
        db = nullptr;
    }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // The file reads as a sound database (and a journal beside it has been played back).
    bool sound() {
        sqlite3_stmt* s = nullptr;
        const bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK &&
                        sqlite3_step(s) == SQLITE_ROW &&
                        qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") == 0;
        sqlite3_finalize(s);
        return ok;
    }
    [[noreturn]] void raise(int rc) {
        try {
            detail::raiseFor(db, rc, path);
        } catch (...) {
            close();
            throw;
        }
    }
    sqlite3* db = nullptr;
    QString path;
};

bool integrityOk(detail::Connection& conn) {
    try {
        detail::Statement s = conn.prepare(QStringLiteral("PRAGMA integrity_check"));
        const int rc = sqlite3_step(s.get());
        if (rc != SQLITE_ROW) return false;
        const QByteArray first(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
        return first == "ok";
    } catch (const DaoError&) {
        return false;
    }
}

// Copies the rows of one table that can be read, each on its own, stepping over damaged pages.
class Salvage {
public:
    // from: the damaged file as the engine reads it; none when the engine cannot read it at all.
    Salvage(detail::Connection* from, detail::Connection& to, const QString& table) : to_(to) {
        const QString q = schema::quoteIdent(table);
        const QString read =
            QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid >= ?1 AND rowid <= ?2 ORDER BY rowid").arg(q);
        // The columns as the rebuilt table, made by the same statement, has them.
        detail::Statement shape = to.prepare(QStringLiteral("SELECT rowid, * FROM %1").arg(q));
        cols_ = sqlite3_column_count(shape.get());
        if (from) {
            read_ = from->prepare(read);
            probe_ = from->prepare(read + QStringLiteral(" LIMIT 1"));
        }
        QStringList marks;
        QStringList names{QStringLiteral("rowid")};
        for (int i = 0; i < cols_; ++i) marks << QStringLiteral("?%1").arg(i + 1);
        for (int i = 1; i < cols_; ++i)
            names << schema::quoteIdent(jettext::textFromUtf8(sqlite3_column_name(shape.get(), i)));
        write_ = to.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                .arg(q, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        table_ = q;
        names_ = names;
    }

    void run() {
        if (!read_.get()) {
            whole_ = false;
            return;
        }
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        // Id ranges that jumps passed over, to search one probe at a time.
        std::vector<std::pair<qint64, qint64>> passed;
        qint64 x = std::numeric_limits<qint64>::min();
        qint64 failed;
        while (!copy(x, kMax, failed)) {
            whole_ = false;
            // The row at `failed`, or the page it lies on, cannot be read. Jump ahead, further each
            // time, until a read works again.
            const quint64 last = quint64(kMax) - quint64(failed);
            quint64 good = 0;
            for (quint64 off = 1; off <= last && off != 0; off <<= 1) {
                if (readable(offset(failed, off), kMax)) {
                    good = off;
                    break;
                }
            }
            if (good == 0) break;  // nothing further reads
            if (good > 1) passed.emplace_back(offset(failed, 1), offset(failed, good - 1));
            x = offset(failed, good);
        }
        // Search back over what the jumps passed: readable pages may lie between damaged ones.
        // Each probe either finds a readable run, copied whole, or rules out one id.
        while (!passed.empty() && probes_ < kMaxProbes) {
            const auto [lo, hi] = passed.back();
            passed.pop_back();
            const qint64 mid = offset(lo, (quint64(hi) - quint64(lo)) / 2);
            qint64 rest = mid;  // the first id after mid still to search
            if (readable(mid, hi)) {
                rest = copy(mid, hi, failed) ? hi : failed;
            }
            if (rest < hi) passed.emplace_back(rest + 1, hi);
            if (mid > lo) passed.emplace_back(lo, mid - 1);
        }
    }

    // Called before each read and each row written: the repair's progress and its Stop.
    std::function<void()> step;

    // Every row read at the first attempt: nothing of the table is damaged.
    bool whole() const { return whole_; }
    const QSet<qint64>& copied() const { return copied_; }
    // The table's columns.
    int columns() const { return cols_ - 1; }
    // The rows read from the table's pages: those the engine could not read go in too. The
    // rowids of the rows it kept.
    QSet<qint64> add(const TablePageRows& found, int rowidColumn) {
        QSet<qint64> kept;
        for (const PageRow& row : found.rows) {
            if (step) step();
            const int n = std::min(int(row.values.size()), columns());
            // A row written before a column was added holds fewer values: the others take their
            // defaults, as the engine would give them.
            detail::Statement& w = writeFirst(n);
            sqlite3_bind_int64(w.get(), 1, row.rowid);
            for (int i = 0; i < n; ++i) {
                const PageValue& v = row.values[std::size_t(i)];
                const int at = i + 2;
                switch (v.kind) {
                    case PageValue::Kind::Null:
                        // The rowid's own column holds the rowid.
                        if (i == rowidColumn)
                            sqlite3_bind_int64(w.get(), at, row.rowid);
                        else
                            sqlite3_bind_null(w.get(), at);
                        break;
                    case PageValue::Kind::Integer:
                        sqlite3_bind_int64(w.get(), at, v.integer);
                        break;
                    case PageValue::Kind::Real:
                        sqlite3_bind_double(w.get(), at, v.real);
                        break;
                    case PageValue::Kind::Text:
                        sqlite3_bind_text(w.get(), at, v.bytes.constData(), int(v.bytes.size()),
                                          SQLITE_TRANSIENT);
                        break;
                    case PageValue::Kind::Blob:
                        sqlite3_bind_blob(w.get(), at, v.bytes.constData(), int(v.bytes.size()),
                                          SQLITE_TRANSIENT);
                        break;
                }
            }
            const int rc = sqlite3_step(w.get());
            sqlite3_reset(w.get());
            // A row the table's rules refuse is not kept; the rows already copied are ignored.
            if (rc != SQLITE_DONE && (rc & 0xff) != SQLITE_CONSTRAINT && (rc & 0xff) != SQLITE_MISMATCH)
                to_.raise(rc);
            if (rc == SQLITE_DONE && sqlite3_changes(to_.db()) > 0) kept.insert(row.rowid);
        }
        return kept;
    }

    // Takes the rows with these rowids out of the rebuilt table.
    void drop(const QSet<qint64>& rowids) {
        if (rowids.isEmpty()) return;
        detail::Statement d = to_.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(table_));
        for (qint64 rowid : rowids) {
            sqlite3_bind_int64(d.get(), 1, rowid);
            to_.run(d);
            copied_.remove(rowid);
        }
    }

private:
    static constexpr int kMaxProbes = 200000;

    static qint64 offset(qint64 from, quint64 by) { return qint64(quint64(from) + by); }

    // Copies the rows with ids in [x, hi] until one cannot be read; true when all were read,
    // else false with `failed` the id the failing read started from.
    bool copy(qint64 x, qint64 hi, qint64& failed) {
        sqlite3_stmt* r = read_.get();
        sqlite3_bind_int64(r, 1, x);
        sqlite3_bind_int64(r, 2, hi);
        int rc;
        qint64 next = x;
        while ((rc = sqlite3_step(r)) == SQLITE_ROW) {
            if (step) {
                try {
                    step();
                } catch (...) {
                    sqlite3_reset(r);
                    throw;
                }
            }
            const qint64 id = sqlite3_column_int64(r, 0);
            // A sound tree gives each id once, in order; a damaged one that leads back to rows
            // already read would be read for ever.
            if (id < next) {
                rc = SQLITE_CORRUPT;
                break;
            }
            for (int i = 0; i < cols_; ++i)
                sqlite3_bind_value(write_.get(), i + 1, sqlite3_column_value(r, i));
            const int wrc = sqlite3_step(write_.get());
            sqlite3_reset(write_.get());
            if (wrc != SQLITE_DONE) {
                sqlite3_reset(r);
                to_.raise(wrc);
            }
            // Counted once kept: what the engine makes of a damaged page may be no row at all,
            // and the table's rules refuse it.
            if (sqlite3_changes(to_.db()) > 0) copied_.insert(id);
            if (id == hi) {
                rc = SQLITE_DONE;
                break;
            }
            next = id + 1;
        }
        sqlite3_reset(r);
        failed = next;
        return rc == SQLITE_DONE;
    }

    // Whether the first row with an id in [x, hi] reads whole (or there is none).
    bool readable(qint64 x, qint64 hi) {
        if (step) step();
        ++probes_;
        sqlite3_stmt* p = probe_.get();
        sqlite3_bind_int64(p, 1, x);
        sqlite3_bind_int64(p, 2, hi);
        const int rc = sqlite3_step(p);
        sqlite3_reset(p);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    detail::Connection& to_;
    detail::Statement read_;
    detail::Statement probe_;
    detail::Statement write_;
    int cols_ = 0;
    int probes_ = 0;
    bool whole_ = true;
    QSet<qint64> copied_;
    QString table_;
    QStringList names_;  // "rowid" and the table's columns
    std::map<int, detail::Statement> writeFirst_;

    // The insert of the rowid and the first n columns.
    detail::Statement& writeFirst(int n) {
        auto it = writeFirst_.find(n);
        if (it == writeFirst_.end()) {
            QStringList marks;
            for (int i = 0; i <= n; ++i) marks << QStringLiteral("?%1").arg(i + 1);
            it = writeFirst_
                     .emplace(n, to_.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                                 .arg(table_, names_.mid(0, n + 1).join(QStringLiteral(", ")),
                                                      marks.join(QStringLiteral(", ")))))
                     .first;
        }
        return it->second;
    }
};

// The damaged file is kept beside the catalogue under a name that says so, never over another:
// "Shelf (damaged).klv", then "Shelf (damaged 2).klv", ... Its name; throws when it cannot be kept.
QString keepDamaged(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n < 10000; ++n) {
        const QString name =
            stem + (n == 1 ? QStringLiteral(" (damaged)") : QStringLiteral(" (damaged %1)").arg(n)) + suffix;
        const QByteArray to = QFile::encodeName(name);
        // A second name of the same file: its bytes as they are, with nothing to copy.
        if (::link(from.constData(), to.constData()) == 0) {
            if (klv::fileio::SyncFolder(QFile::encodeName(info.absolutePath()).toStdString()) == 0)
                return name;
            ::unlink(to.constData());
            break;
        }
        if (errno == EEXIST) continue;
        // A file system without links: a copy, made only where nothing is.
        if (QFileInfo::exists(name)) continue;
        if (QFile::copy(path, name) &&
            klv::fileio::SyncFileAndFolder(QFile::encodeName(name).toStdString()) == 0)
            return name;
        QFile::remove(name);
        break;
    }
    throw DaoError(jet::CannotOpenFile,
                   QStringLiteral("Cannot keep a copy of the damaged file '%1' beside it.").arg(path));
}

// The column of table that is its rowid (an INTEGER PRIMARY KEY), -1 when none.
int rowidColumn(detail::Connection& conn, const QString& table) {
    detail::Statement s =
        conn.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(schema::quoteIdent(table)));
    int column = -1, keys = 0;
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        if (sqlite3_column_int(s.get(), 5) == 0) continue;
        ++keys;
        const QByteArray type(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2)));
        if (type.toUpper() == "INTEGER") column = sqlite3_column_int(s.get(), 0);
    }
    return keys == 1 ? column : -1;
}

qint64 rowCount(detail::Connection& conn, const QString& table) {
    detail::Statement s =
        conn.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(schema::quoteIdent(table)));
    return sqlite3_step(s.get()) == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : 0;
}

// What each column of table may hold, as its declared type gives the engine's affinity.
std::vector<ColumnKind> columnKinds(detail::Connection& conn, const QString& table, int rowidColumn) {
    detail::Statement s =
        conn.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(schema::quoteIdent(table)));
    std::vector<ColumnKind> kinds;
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        const QByteArray type =
            QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2))).toUpper();
        // The engine's rules, in its order: INT first, then the kinds of text.
        const bool text = !type.contains("INT") &&
                          (type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT"));
        if (int(kinds.size()) == rowidColumn)
            kinds.push_back(ColumnKind::Rowid);
        else
            kinds.push_back(text ? ColumnKind::Text : ColumnKind::Any);
    }
    return kinds;
}

// The rowids an index of table names, read from the index alone; none when it does not read whole.
std::optional<QSet<qint64>> indexedRows(detail::Connection& conn, const QString& table,
                                        const QString& index) {
    QSet<qint64> rows;
    try {
        detail::Statement s = conn.prepare(QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2")
                                               .arg(schema::quoteIdent(table), schema::quoteIdent(index)));
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) rows.insert(sqlite3_column_int64(s.get(), 0));
        if (rc != SQLITE_DONE) return std::nullopt;
    } catch (const DaoError&) {
        return std::nullopt;
    }
    return rows;
}

// The columns of an index as its statement names them: "CREATE [UNIQUE] INDEX name ON table (a, b)".
QStringList indexColumns(const QString& sql) {
    const qsizetype open = sql.lastIndexOf(QLatin1Char('('));
    const qsizetype close = sql.lastIndexOf(QLatin1Char(')'));
    QStringList columns;
    if (open < 0 || close < open) return columns;
    for (QString c : sql.mid(open + 1, close - open - 1).split(QLatin1Char(','))) {
        c = c.trimmed();
        if (c.size() >= 2 && c.startsWith(QLatin1Char('"')) && c.endsWith(QLatin1Char('"')))
            c = c.mid(1, c.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        columns << c;
    }
    return columns;
}

// One table of a damaged file and what its repair finds.
struct SalvagedTable {
    QString name;
    QString sql;
    quint32 root = 0;
    std::vector<std::pair<QString, QString>> indexes;  // name and statement, in the order made
    std::unique_ptr<Salvage> salvage;
    int rowidColumn = -1;
    std::vector<ColumnKind> kinds;
    std::vector<quint32> lost;  // leaves cut off a tree that are taken for this table's
    TablePageRows reached;      // the cells of its tree's pages
    bool damaged = false;       // the engine or its pages could not read all of it
    bool shaped = false;        // made from its shape: the file's schema no longer names it
    bool system = false;        // the system values, made with the file
};

// Sorts the entries of the file's schema into the tables to rebuild and their indexes.
class SchemaEntries {
public:
    void add(const QString& type, const QString& name, const QString& table, const QString& sql, qint64 root,
             std::vector<quint32>& roots) {
        if (root > 0 && root <= std::numeric_limits<quint32>::max()) roots.push_back(quint32(root));
        if (sql.isEmpty()) return;
        // Triggers and views are made again by their owners (the text index's on its next start):
        // only tables and their indexes hold what the file held.
        if (type == QLatin1String("table") && !schema::isSystemTable(name)) {
            SalvagedTable t;
            t.name = name;
            t.sql = sql;
            t.root = quint32(std::clamp<qint64>(root, 0, std::numeric_limits<quint32>::max()));
            tables_.push_back(std::move(t));
        } else if (type == QLatin1String("index")) {
            indexes_.push_back({table, {name, sql}});
        }
    }
    std::vector<SalvagedTable> take() {
        for (auto& [table, index] : indexes_) {
            for (SalvagedTable& t : tables_)
                if (t.name.compare(table, Qt::CaseInsensitive) == 0) t.indexes.push_back(index);
        }
        return std::move(tables_);
    }

private:
    std::vector<SalvagedTable> tables_;
    std::vector<std::pair<QString, std::pair<QString, QString>>> indexes_;  // table, index
};

// The tables of the file to rebuild, in the order they were made, with their indexes, and the
// root page of every tree of the file.
std::vector<SalvagedTable> readSchema(detail::Connection& conn, std::vector<quint32>& roots) {
    detail::Statement s = conn.prepare(
        QStringLiteral("SELECT type, name, tbl_name, sql, rootpage FROM sqlite_master ORDER BY rowid"));
    SchemaEntries entries;
    const auto text = [&](int column) {
        return jettext::textFromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), column)));
    };
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        entries.add(text(0), text(1), text(2), text(3), sqlite3_column_int64(s.get(), 4), roots);
    if (rc != SQLITE_DONE) conn.raise(rc);
    return entries.take();
}

// The same read from the schema's own pages, for a file whose schema the engine refuses.
std::vector<SalvagedTable> readSchema(const PageFile& pages, std::vector<quint32>& roots) {
    SchemaEntries entries;
    const TablePageRows rows = pages.tableRows(1, 5);
    const auto text = [](const PageRow& r, std::size_t i) {
        return i < r.values.size() && r.values[i].kind == PageValue::Kind::Text
                   ? QString::fromUtf8(r.values[i].bytes)
                   : QString();
    };
    for (const PageRow& r : rows.rows) {
        const qint64 root =
            r.values.size() > 3 && r.values[3].kind == PageValue::Kind::Integer ? r.values[3].integer : 0;
        entries.add(text(r, 0), text(r, 1), text(r, 2), text(r, 4), root, roots);
    }
    return entries.take();
}

// The values of the system table, read from its pages when the engine cannot read the file.
void copySystemValues(const PageFile& pages, detail::Connection& to) {
    const TablePageRows schemaRows = pages.tableRows(1, 5);
    for (const PageRow& r : schemaRows.rows) {
        if (r.values.size() < 4 || r.values[1].kind != PageValue::Kind::Text ||
            r.values[1].bytes != schema::kSystemTable || r.values[3].kind != PageValue::Kind::Integer)
            continue;
        const TablePageRows values =
            pages.tableRows(quint32(std::clamp<qint64>(r.values[3].integer, 0, pages.pageCount())), 2);
        detail::Statement put =
            to.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (name, value) VALUES (?1, ?2)")
                           .arg(schema::quoteIdent(QLatin1String(schema::kSystemTable))));
        for (const PageRow& v : values.rows) {
            if (v.values.size() != 2) continue;
            for (int i = 0; i < 2; ++i) {
                const PageValue& x = v.values[std::size_t(i)];
                if (x.kind == PageValue::Kind::Text)
                    sqlite3_bind_text(put.get(), i + 1, x.bytes.constData(), int(x.bytes.size()),
                                      SQLITE_TRANSIENT);
                else
                    sqlite3_bind_null(put.get(), i + 1);
            }
            sqlite3_step(put.get());
            sqlite3_reset(put.get());
        }
    }
}

// Makes a unique index of the rebuilt table. Rows whose keys it refuses are each the file's own
// (a damaged byte gave one another's key): the row the damaged file's index names under the key
// keeps it, the others take a new number when the key is one number, else they are left out.
void makeUniqueIndex(detail::Connection& fresh, detail::Connection* old, const QString& table,
                     const QString& index, const QString& sql, QList<RepairReport::NewKey>& renumbered) {
    fresh.exec(QStringLiteral("SAVEPOINT made"));
    try {
        fresh.exec(sql);
        fresh.exec(QStringLiteral("RELEASE made"));
        return;
    } catch (const DaoError&) {
        fresh.exec(QStringLiteral("ROLLBACK TO made"));
        fresh.exec(QStringLiteral("RELEASE made"));
    }
    const QStringList columns = indexColumns(sql);
    QStringList quoted, bound, present;
    for (int i = 0; i < columns.size(); ++i) {
        quoted << schema::quoteIdent(columns[i]);
        bound << QStringLiteral("%1 = ?%2").arg(quoted.last()).arg(i + 1);
        present << quoted.last() + QStringLiteral(" IS NOT NULL");
    }
    const QString q = schema::quoteIdent(table);
    const QString key = quoted.join(QStringLiteral(", "));
    detail::Statement groups = fresh.prepare(
        QStringLiteral("SELECT rowid, %1 FROM %2 WHERE (%1) IN (SELECT %1 FROM %2 WHERE %3 GROUP BY %1 "
                       "HAVING count(*) > 1) ORDER BY %1, rowid")
            .arg(key, q, present.join(QStringLiteral(" AND "))));
    struct Row {
        qint64 rowid;
        QVariantList key;
    };
    std::vector<Row> rows;
    while (sqlite3_step(groups.get()) == SQLITE_ROW) {
        Row r{sqlite3_column_int64(groups.get(), 0), {}};
        for (int i = 0; i < columns.size(); ++i) {
            sqlite3_value* v = sqlite3_column_value(groups.get(), i + 1);
            switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER:
                    r.key << QVariant(qint64(sqlite3_value_int64(v)));
                    break;
                case SQLITE_FLOAT:
                    r.key << QVariant(sqlite3_value_double(v));
                    break;
                default:
                    r.key << QVariant(QByteArray(reinterpret_cast<const char*>(sqlite3_value_blob(v)),
                                                 sqlite3_value_bytes(v)));
            }
        }
        rows.push_back(std::move(r));
    }
    groups = detail::Statement();
    const bool oneNumber = columns.size() == 1;
    for (std::size_t first = 0; first < rows.size();) {
        std::size_t end = first;
        while (end < rows.size() && rows[end].key == rows[first].key) ++end;
        // The row the damaged file's own index names under the key; the first one else.
        std::size_t keeper = first;
        if (old) {
            try {
                detail::Statement named =
                    old->prepare(QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2 WHERE %3")
                                     .arg(q, schema::quoteIdent(index), bound.join(QStringLiteral(" AND "))));
                detail::Statement probe =
                    fresh.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(key, q));
                sqlite3_bind_int64(probe.get(), 1, rows[first].rowid);
                if (sqlite3_step(probe.get()) == SQLITE_ROW)
                    for (int i = 0; i < columns.size(); ++i)
                        sqlite3_bind_value(named.get(), i + 1, sqlite3_column_value(probe.get(), i));
                QSet<qint64> names;
                while (sqlite3_step(named.get()) == SQLITE_ROW)
                    names.insert(sqlite3_column_int64(named.get(), 0));
                for (std::size_t i = first; i < end; ++i)
                    if (names.contains(rows[i].rowid)) {
                        keeper = i;
                        break;
                    }
            } catch (const DaoError&) {
            }
        }
        for (std::size_t i = first; i < end; ++i) {
            if (i == keeper) continue;
            if (oneNumber && rows[i].key.first().typeId() == QMetaType::LongLong) {
                detail::Statement next = fresh.prepare(QStringLiteral("SELECT max(%1) FROM %2").arg(key, q));
                sqlite3_step(next.get());
                const qint64 number = sqlite3_column_int64(next.get(), 0) + 1;
                next = detail::Statement();
                detail::Statement set =
                    fresh.prepare(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2").arg(q, key));
                sqlite3_bind_int64(set.get(), 1, number);
                sqlite3_bind_int64(set.get(), 2, rows[i].rowid);
                fresh.run(set);
                renumbered << RepairReport::NewKey{rows[i].key.first().toLongLong(), number};
            } else {
                detail::Statement drop =
                    fresh.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(q));
                sqlite3_bind_int64(drop.get(), 1, rows[i].rowid);
                fresh.run(drop);
            }
        }
        first = end;
    }
    fresh.exec(sql);
}

// The pages the engine read from the file of conn so far.
qint64 pagesRead(detail::Connection& conn) {
    int now = 0, highest = 0;
    sqlite3_db_status(conn.db(), SQLITE_DBSTATUS_CACHE_MISS, &now, &highest, 0);
    return now;
}

// How far a repair got, and whether it goes on (RepairWatch). Each pass goes through the file's
// pages once: the check of a sound file is the only one; a damaged file's rows are then read by
// the engine, its pages read as they are, and the rebuilt file written and checked.
class RepairPace {
public:
    RepairPace(const RepairWatch& watch, qint64 pages)
        : watch_(watch), pages_(std::max<qint64>(pages, 1)), total_(pages_) {}

    // Ends the repair (3059) once stop was asked.
    void check() {
        if (stopAsked()) throw DaoError(jet::Cancelled, QStringLiteral("Operation canceled by user."));
    }
    bool stopAsked() {
        if (!stopped_ && watch_.stop && watch_.stop()) stopped_ = true;
        return stopped_;
    }
    // The file is damaged: the passes of its rebuild follow.
    void damaged() { total_ = 4 * pages_; }
    // Pass n begins; reads says how many pages it went through so far.
    void pass(int n, std::function<qint64()> reads) {
        base_ = n * pages_;
        reads_ = std::move(reads);
        tell();
    }
    void tell() {
        const qint64 read = reads_ ? std::clamp<qint64>(reads_(), 0, pages_) : 0;
        done_ = std::max(done_, std::min(base_ + read, total_));
        if (watch_.progressed) watch_.progressed(done_, total_);
    }
    void finished() {
        done_ = total_;
        if (watch_.progressed) watch_.progressed(done_, total_);
    }
    // The statements of conn tell the progress and end once stop is asked.
    void watch(detail::Connection& conn) {
        if (watch_.stop || watch_.progressed)
            conn.setProgressCheck([this] {
                tell();
                return stopAsked();
            });
    }

private:
    const RepairWatch& watch_;
    const qint64 pages_;
    qint64 total_;
    qint64 base_ = 0;
    qint64 done_ = 0;
    std::function<qint64()> reads_;
    bool stopped_ = false;
};

}  // namespace

DatabasePtr DBEngine::CreateDatabase(const QString& path, const QString& /*locale*/, int /*options*/) {
    auto db = std::make_shared<Database>(detail::Connection::create(path));
    DefaultWorkspace()->adopt(db);
    return db;
}

DatabasePtr DBEngine::OpenDatabase(const QString& path, bool exclusive, bool readOnly,
                                   const QString& connect) {
    return DefaultWorkspace()->OpenDatabase(path, exclusive, readOnly, connect);
}

WorkspacePtr DBEngine::CreateWorkspace(const QString& name, const QString& user,
                                       const QString& /*password*/) {
    auto ws = std::make_shared<Workspace>(name, user);
    DefaultWorkspace();
    state().workspaces.append(ws);
    return ws;
}

WorkspacePtr DBEngine::DefaultWorkspace() {
    auto& s = state();
    if (s.workspaces.isEmpty() || !s.workspaces.first()->IsOpen()) {
        auto ws = std::make_shared<Workspace>(QStringLiteral("#Default Workspace#"), s.defaultUser);
        if (s.workspaces.isEmpty())
            s.workspaces.append(ws);
        else
            s.workspaces[0] = ws;
    }
    return s.workspaces.first();
}

QList<WorkspacePtr> DBEngine::Workspaces() {
    DefaultWorkspace();
    auto& s = state();
    s.workspaces.removeIf([&s](const WorkspacePtr& w) { return w != s.workspaces.first() && !w->IsOpen(); });
    return s.workspaces;
}

QString DBEngine::DefaultUser() { return state().defaultUser; }
void DBEngine::SetDefaultUser(const QString& user) { state().defaultUser = user; }

void DBEngine::CompactDatabase(const QString& src, const QString& dst, const QString& /*locale*/,
                               int /*options*/, const QString& connect, const std::function<bool()>& keep) {
    // Opened for writing where the system allows it, so a journal left by a writer that died is
    // played back as any open would; only read from.
    auto source = detail::Connection::open(src, false, false, connect);
    const QFileInfo dstInfo(dst);
    if (dstInfo.exists() && dstInfo.canonicalFilePath() == QFileInfo(src).canonicalFilePath()) {
        throw DaoError(jet::DatabaseExists, QStringLiteral("Database already exists."));
    }
    if (!dstInfo.absoluteDir().exists()) {
        throw DaoError(jet::NotValidPath, QStringLiteral("'%1' is not a valid path.").arg(dst));
    }
    // The engine writes a compacted copy into an empty file as into a new one.
    const QString tmp = siblingTempFile(dst);
    try {
        detail::Statement s = source->prepare(QStringLiteral("VACUUM INTO ?1"));
        const QByteArray name = QFile::encodeName(tmp);
        sqlite3_bind_text(s.get(), 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        source->run(s);
        source->close();
        detail::Connection::checkDocumentFile(tmp);
    } catch (...) {
        removeTempFile(tmp);
        throw;
    }
    if (keep && !keep()) {
        removeTempFile(tmp);
        return;
    }
    replaceFile(tmp, dst);
}

int DBEngine::BusyTimeout() { return detail::Connection::busyTimeout(); }
void DBEngine::SetBusyTimeout(int milliseconds) { detail::Connection::setBusyTimeout(milliseconds); }

void DBEngine::CopyDatabase(const QString& src, const QString& dst) {
    detail::Connection::checkDocumentFile(src);
    RawHandle from(src, SQLITE_OPEN_READONLY);
    RawHandle to(dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // One read transaction over the whole copy: no commit by another lands in the middle of it.
    int rc = from.exec("BEGIN; SELECT count(*) FROM sqlite_master");
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(to.db, "main", from.db, "main");
        if (!b) to.raise(sqlite3_errcode(to.db));
        rc = sqlite3_backup_step(b, -1);
        const int finished = sqlite3_backup_finish(b);
        from.exec("COMMIT");
        if (rc != SQLITE_DONE) to.raise(rc == SQLITE_OK ? finished : rc);
        if (finished != SQLITE_OK) to.raise(finished);
        return;
    }
    if (sqlite3_extended_errcode(from.db) != SQLITE_READONLY_ROLLBACK) from.raise(rc);
    // A writer died and left its journal; we may not play it back in src. Copy file and journal
    // together and play the journal back in the copy.
    from.close();
    to.close();
    for (const QString& suffix : {QString(), QStringLiteral("-journal")}) {
        QFile::remove(dst + suffix);
        if (!QFile::copy(src + suffix, dst + suffix)) {
            QFile::remove(dst + QStringLiteral("-journal"));
            throw DaoError(jet::CannotOpenFile,
                           QStringLiteral("Cannot open the file '%1'. It is in use or you need permission to "
                                          "read it.")
                               .arg(src + suffix));
        }
        QFile(dst + suffix).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    RawHandle copy(dst, SQLITE_OPEN_READWRITE);
    const bool sound = copy.sound();
    copy.close();
    QFile::remove(dst + QStringLiteral("-journal"));
    if (!sound)
        throw DaoError(jet::UnrecognizedFormat,
                       QStringLiteral("Unrecognized database format '%1'.").arg(src));
}

RepairReport DBEngine::RepairDatabase(const QString& path, const QString& connect, const QString& mainTable,
                                      const RepairWatch& watch, const QList<TableDef>& shapes) {
    // Refuses what is not a document database before anything is opened for writing.
    detail::Connection::checkDocumentFile(path);
    // A file of the program's own that the engine refuses as a whole (its schema cut short) is
    // rebuilt from its pages alone.
    std::shared_ptr<detail::Connection> old;
    std::optional<DaoError> refused;
    try {
        old = detail::Connection::open(path, false, false, connect, detail::Connection::Opening::ForRepair);
    } catch (const DaoError& e) {
        if (e.number() != jet::UnrecognizedFormat) throw;
        refused = e;
    }
    RepairReport report;
    qint64 pageSize = 0;
    if (old) {
        detail::Statement s = old->prepare(QStringLiteral("PRAGMA page_size"));
        if (sqlite3_step(s.get()) == SQLITE_ROW) pageSize = sqlite3_column_int64(s.get(), 0);
    }
    RepairPace pace(watch, pageSize > 0 ? QFileInfo(path).size() / pageSize : 1);
    // The engine's own reads of the damaged file, none when it refused it.
    const auto engineReads = [&old] { return old ? pagesRead(*old) : 0; };
    if (old) {
        pace.watch(*old);
        pace.pass(0, engineReads);
        const bool sound = integrityOk(*old);
        // A check that was stopped says nothing of the file.
        pace.check();
        if (sound) {
            old->setProgressCheck({});
            pace.finished();
            return report;
        }
    }
    report.sound = false;
    pace.damaged();

    // The damaged file's pages as they are, for the rows the engine cannot read.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw DaoError(jet::CannotOpenFile, QStringLiteral("Cannot open the file '%1'.").arg(path));
    }
    const uchar* mapped = file.map(0, file.size());
    const QByteArray read = mapped ? QByteArray() : file.readAll();
    PageFile pages(mapped ? mapped : reinterpret_cast<const uchar*>(read.constData()),
                   mapped ? file.size() : read.size());
    if (!old && !pages.valid())
        throw DaoError(jet::UnrecognizedFormat,
                       QStringLiteral("Unrecognized database format '%1'.").arg(path));
    report.cutShort = pages.namedPages() > pages.pageCount();
    qint64 pagesVisited = 0;
    pages.onPage([&] {
        ++pagesVisited;
        pace.tell();
        pace.check();
    });

    const QString tmp = siblingTempFile(path);
    bool keep = true;
    try {
        auto fresh = detail::Connection::create(tmp, true);
        pace.watch(*fresh);
        fresh->exec(QStringLiteral("BEGIN"));
        // The password digest and other values of the file.
        if (old) {
            try {
                detail::Statement sys =
                    old->prepare(QStringLiteral("SELECT name, value FROM %1")
                                     .arg(schema::quoteIdent(QLatin1String(schema::kSystemTable))));
                detail::Statement put =
                    fresh->prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (name, value) VALUES (?1, ?2)")
                                       .arg(schema::quoteIdent(QLatin1String(schema::kSystemTable))));
                while (sqlite3_step(sys.get()) == SQLITE_ROW) {
                    sqlite3_bind_value(put.get(), 1, sqlite3_column_value(sys.get(), 0));
                    sqlite3_bind_value(put.get(), 2, sqlite3_column_value(sys.get(), 1));
                    sqlite3_step(put.get());
                    sqlite3_reset(put.get());
                }
            } catch (const DaoError&) {
            }
        } else {
            copySystemValues(pages, *fresh);
            // Checked as an open checks it, now that the file's values can be read.
            if (!connect.isEmpty() && fresh->hasPassword() &&
                !fresh->checkPassword(detail::Connection::passwordFromConnect(connect)))
                throw DaoError(jet::NotValidPassword, QStringLiteral("Not a valid password."));
        }
        std::vector<quint32> roots;
        std::vector<SalvagedTable> tables = old ? readSchema(*old, roots) : readSchema(pages, roots);
        // A schema cut short names fewer tables than the file held: the others are made from their
        // shapes, and the system values compete for the leaves they fit.
        if (!old) {
            for (const TableDef& def : shapes) {
                if (std::any_of(tables.cbegin(), tables.cend(), [&](const SalvagedTable& t) {
                        return t.name.compare(def.name, Qt::CaseInsensitive) == 0;
                    }))
                    continue;
                SalvagedTable t;
                t.name = def.name;
                t.sql = schema::createTableSql(def);
                for (const IndexDef& index : def.indexes)
                    t.indexes.push_back(
                        {schema::indexSqlName(def.name, index), schema::createIndexSql(def.name, index)});
                t.shaped = true;
                tables.push_back(std::move(t));
            }
            SalvagedTable values;
            values.name = QLatin1String(schema::kSystemTable);
            values.system = true;
            tables.push_back(std::move(values));
        }
        // Pages whose schema no longer names the main table are not taken for the catalogue.
        if (!old && !mainTable.isEmpty() &&
            std::none_of(tables.cbegin(), tables.cend(), [&](const SalvagedTable& t) {
                return t.name.compare(mainTable, Qt::CaseInsensitive) == 0;
            }))
            throw *refused;
        bool whole = true;
        const qint64 readBefore = engineReads();
        pace.pass(1, [&engineReads, readBefore] { return engineReads() - readBefore; });
        const auto step = [&pace] {
            pace.tell();
            pace.check();
        };
        for (SalvagedTable& t : tables) {
            pace.check();
            if (!t.system) fresh->exec(t.sql);
            t.salvage = std::make_unique<Salvage>(old.get(), *fresh, t.name);
            t.salvage->step = step;
            t.salvage->run();
            t.rowidColumn = rowidColumn(*fresh, t.name);
            t.kinds = columnKinds(*fresh, t.name, t.rowidColumn);
            // Every table's pages are read too: the engine may read a damaged page without a word
            // (a cell its pointers no longer name, a row of its own making).
            t.reached = pages.tableRows(t.root, t.salvage->columns());
            t.damaged = !t.salvage->whole() || t.reached.unread > 0 || t.reached.seen != t.salvage->copied();
            whole = whole && !t.damaged;
        }
        // Leaves that a damaged interior page or root cut off their tree go to the damaged table
        // whose columns they fit best, when no other table fits them as well.
        // Each page is gone to about twice: the trees' and the search for leaves cut off.
        pace.pass(2, [&pagesVisited] { return pagesVisited / 2; });
        if (!whole) {
            for (quint32 leaf : pages.lostLeaves(roots)) {
                PageFit best = PageFit::None;
                SalvagedTable* owner = nullptr;
                for (SalvagedTable& t : tables) {
                    PageFit fit = pages.fit(leaf, t.kinds);
                    // Of a table the schema no longer names, only rows of all its columns: those
                    // of fewer may be of any table, the text index's own among them.
                    if ((t.shaped || t.system) && fit != PageFit::Exact) fit = PageFit::None;
                    if (fit > best) {
                        best = fit;
                        owner = &t;
                    } else if (fit == best) {
                        owner = nullptr;
                    }
                }
                if (owner && owner->damaged) owner->lost.push_back(leaf);
            }
        }
        for (SalvagedTable& t : tables) {
            pace.check();
            QSet<qint64> had = t.salvage->copied();
            const int columns = t.salvage->columns();
            const TablePageRows cutOff = pages.leafRows(t.lost, columns);
            // What the table held: every index of it that reads whole names its rows.
            QSet<qint64> indexed;
            bool named = false;
            if (old) {
                for (const auto& [name, sql] : t.indexes) {
                    if (const auto rows = indexedRows(*old, t.name, name)) {
                        indexed.unite(*rows);
                        named = true;
                    }
                }
            }
            // What the engine makes of a damaged page may be no row of the file: a row it read
            // that no cell of the table's pages and no index names is taken out again.
            const QSet<qint64> unnamed = had - t.reached.seen - cutOff.seen - indexed;
            t.salvage->drop(unnamed);
            had.subtract(unnamed);
            // The rows of the tree's pages go in before the indexes, which then settle between
            // rows that a damaged byte gave one key.
            t.salvage->add(t.reached, t.rowidColumn);
            had.unite(t.reached.seen);
            RepairReport::Table counts;
            counts.name = t.name;
            for (const auto& [name, sql] : t.indexes)
                makeUniqueIndex(*fresh, old.get(), t.name, name, sql, counts.renumbered);
            // A leaf outside every tree may also be an older copy of rows kept under other
            // rowids: its rows count once kept, and a unique index refuses them.
            had.unite(t.salvage->add(cutOff, t.rowidColumn));
            had.unite(indexed);
            counts.kept = rowCount(*fresh, t.name);
            // Without an index that reads whole, a page of the tree that gave no row held one at
            // least; those cut off with the end of the file are in no file at all. A page found
            // among the cut-off leaves may be one of them.
            const int unread = cutOff.seen.isEmpty() ? t.reached.unread : t.reached.lacking;
            counts.hadMore = (!named && t.reached.unread > 0) || t.shaped;
            counts.had = std::max<qint64>(counts.kept, had.size() + (counts.hadMore ? unread : 0));
            if (!t.system) report.tables << counts;
            // A catalogue emptied by its repair would hide what the damaged file still holds.
            if (t.name.compare(mainTable, Qt::CaseInsensitive) == 0 && counts.kept == 0 && counts.had > 0)
                keep = false;
        }
        const qint64 writtenBefore = pagesRead(*fresh);
        pace.pass(3, [&fresh, writtenBefore] { return pagesRead(*fresh) - writtenBefore; });
        pace.check();
        if (keep) {
            fresh->exec(QStringLiteral("COMMIT"));
            const bool rebuiltSound = integrityOk(*fresh);
            pace.check();
            if (!rebuiltSound) {
                throw DaoError(jet::UnrecognizedFormat,
                               QStringLiteral("Unrecognized database format '%1'.").arg(path));
            }
        }
        fresh->close();
        tables.clear();
        if (old) old->close();
        pages.onPage({});
        // The damaged file stays, under a name of its own, before the rebuilt one takes its place.
        if (keep) report.damagedCopy = keepDamaged(path);
    } catch (...) {
        removeTempFile(tmp);
        throw;
    }
    if (!keep) {
        removeTempFile(tmp);
        return report;
    }
    // A journal left by the damaged file must not be played into the new one.
    QFile::remove(path + QStringLiteral("-journal"));
    replaceFile(tmp, path);
    report.rebuilt = true;
    pace.finished();
    return report;
}

}  // namespace dao
