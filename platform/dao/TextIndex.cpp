#include "platform/dao/TextIndex.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dao/Connection.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/IdList.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetText.h"
#include "platform/dao/SchemaSql.h"

namespace dao {

namespace {

using detail::Connection;
using detail::Statement;
using schema::quoteIdent;

constexpr const char* kStateTable = "__klv_text_index";
// Where indexes made before their state said how they were made kept it; such an index is made again.
constexpr const char* kOldStateTable = "__klv_text_state";
// The shape of the tables and triggers; with the statements that fill an index, it tells an index
// made by this program from one made otherwise.
constexpr const char* kLayout = "3";
constexpr qint64 kBeforeAll = std::numeric_limits<qint64>::min();

QString ident(const char* name) { return quoteIdent(QLatin1String(name)); }

// Pages of the text index's merge work done at a time: a piece, once begun, runs in the text
// index's own code, which a write that waits cannot end, and waits for.
constexpr int kMergePages = 64;
// While a step of this thread holds on (see step), a write that waits does not end it.
thread_local bool holdingOn = false;
QString pendingOf(const TextIndexSpec& s) {
    return quoteIdent(QLatin1String(s.name) + QStringLiteral("_pending"));
}

void bindText(sqlite3_stmt* s, int at, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Steps a statement that returns at most one integer; nothing for no row or Null.
std::optional<qint64> oneInteger(const Connection& c, sqlite3_stmt* s) {
    std::optional<qint64> value;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL) value = sqlite3_column_int64(s, 0);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(s);
        c.raise(rc);
    }
    sqlite3_reset(s);
    return value;
}

// A statement of the connection's pool, given back when done: the state of an index is read at
// every search.
class Pooled {
public:
    Pooled(const Connection& c, QString sql) : c_(c), sql_(std::move(sql)), s_(c_.cached(sql_)) {}
    ~Pooled() { c_.giveBack(sql_, std::move(s_)); }
    Pooled(const Pooled&) = delete;
    Pooled& operator=(const Pooled&) = delete;
    sqlite3_stmt* get() const { return s_.get(); }
    const Statement& statement() const { return s_; }

private:
    const Connection& c_;
    QString sql_;
    Statement s_;
};

QString rowsOf(const TextIndexSpec& s) { return quoteIdent(QLatin1String(s.name) + QStringLiteral("_rows")); }
bool carries(const TextIndexSpec& s) { return s.carriedTable && !s.carried.isEmpty(); }
// The columns carried are the indexed row's own: a change of them notes its key like a change of
// its text, and the catch-up carries them again.
bool carriesOwnRow(const TextIndexSpec& s) {
    return carries(s) && qstrcmp(s.carriedTable, s.table) == 0 && qstrcmp(s.carriedKey, s.key) == 0;
}

// The texts of the keys in (lo, hi]: every column's text as the search compares it, folded, the
// rows of a key joined.
QString textsSql(const TextIndexSpec& spec) {
    QStringList values{ident(spec.key)};
    for (const QString& column : spec.columns) {
        // Each column as the search compares it: stored, or the text a rich text shows.
        QString text = quoteIdent(column);
        if (spec.shownText.contains(column)) text = QStringLiteral("PlainText(%1)").arg(text);
        values << QStringLiteral("group_concat(klv_fold(%1), char(10))").arg(text);
    }
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ?1 AND %3 <= ?2 GROUP BY %3")
        .arg(values.join(QStringLiteral(", ")), ident(spec.table), ident(spec.key));
}

// One key's texts into the index. Row by row: an INSERT ... SELECT into the index would have the
// engine take a savepoint, at which the index writes out what it holds in memory, one segment
// for each key.
QString insertSql(const TextIndexSpec& spec) {
    QStringList names{QStringLiteral("rowid")};
    QStringList values{QStringLiteral("?1")};
    for (int i = 0; i < spec.columns.size(); ++i) {
        names << QStringLiteral("c%1").arg(i);
        values << QStringLiteral("?%1").arg(i + 2);
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(ident(spec.name), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

// Keeps the carried columns of the keys in (lo, hi] that have rows (those just indexed), where
// their row is there.
QString carrySql(const TextIndexSpec& spec) {
    QStringList names{QStringLiteral("id")};
    QStringList values{ident(spec.carriedKey)};
    for (int i = 0; i < spec.carried.size(); ++i) {
        names << QStringLiteral("c%1").arg(i);
        values << quoteIdent(spec.carried[i]);
    }
    if (carriesOwnRow(spec)) {
        return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) SELECT %3 FROM %4 WHERE %5 > ?1 AND %5 <= ?2")
            .arg(rowsOf(spec), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                 ident(spec.table), ident(spec.key));
    }
    return QStringLiteral(
               "INSERT OR REPLACE INTO %1 (%2) SELECT %3 FROM %4 WHERE %5 IN "
               "(SELECT %6 FROM %7 WHERE %6 > ?1 AND %6 <= ?2)")
        .arg(rowsOf(spec), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
             ident(spec.carriedTable), ident(spec.carriedKey), ident(spec.key), ident(spec.table));
}

// How an index is made: an index whose state says otherwise is made again.
QString formOf(const TextIndexSpec& spec) {
    return QLatin1String(kLayout) + u'\n' + textsSql(spec) + u'\n' +
           (carries(spec) ? carrySql(spec) : QString());
}

struct StateRow {
    bool ready = false;
    qint64 upto = kBeforeAll;
};

std::optional<StateRow> readState(const Connection& c, const TextIndexSpec& spec) {
    const QString name = QLatin1String(spec.name);
    const QString pending = name + QStringLiteral("_pending");
    {
        // All of the index's tables; an index made without the ones it keeps now is made again.
        Pooled tables(c, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                        "name IN (?1, ?2, ?3, ?4)"));
        bindText(tables.get(), 1, QLatin1String(kStateTable));
        bindText(tables.get(), 2, name);
        bindText(tables.get(), 3, pending);
        bindText(tables.get(), 4, carries(spec) ? name + QStringLiteral("_rows") : pending);
        if (oneInteger(c, tables.get()) != (carries(spec) ? 4 : 3)) return std::nullopt;
    }
    Pooled s(
        c,
        QStringLiteral("SELECT ready, upto FROM %1 WHERE name = ?1 AND form = ?2").arg(ident(kStateTable)));
    bindText(s.get(), 1, name);
    bindText(s.get(), 2, formOf(spec));
    std::optional<StateRow> row;
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW)
        row = StateRow{sqlite3_column_int(s.get(), 0) != 0, sqlite3_column_int64(s.get(), 1)};
    sqlite3_reset(s.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) c.raise(rc);
    return row;
}

class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.beginTrans(true); }
    ~Transaction() {
        if (!done_) {
            try {
                c_.rollback();
            } catch (...) {
            }
        }
    }
    void commit() {
        c_.commitTrans();
        done_ = true;
    }

private:
    Connection& c_;
    bool done_ = false;
};

// Drops the triggers that others put on the index's own tables (its state, its text, the keys
// pending, the columns kept, and the tables the text index keeps inside): those tables are the
// program's, and a trigger there would run inside the keeper's steps. The program's own triggers
// are on the tables indexed, never on these.
void dropOthersTriggers(Connection& c, const TextIndexSpec& spec) {
    QStringList found;
    {
        // The text table itself takes no trigger (a virtual table), the tables it keeps inside do.
        Pooled s(c, QStringLiteral(
                        "SELECT name FROM sqlite_master WHERE type = 'trigger' AND (lower(tbl_name) IN "
                        "(lower(?1), lower(?2)) OR substr(lower(tbl_name), 1, length(?3)) = lower(?3))"));
        bindText(s.get(), 1, QLatin1String(kStateTable));
        bindText(s.get(), 2, QLatin1String(spec.name));
        bindText(s.get(), 3, QLatin1String(spec.name) + u'_');
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
            found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
        sqlite3_reset(s.get());
        if (rc != SQLITE_DONE) c.raise(rc);
    }
    if (found.isEmpty() || c.readOnly() || c.transactionLevel() > 0) return;
    Transaction t(c);
    for (const QString& trigger : std::as_const(found))
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoteIdent(trigger)));
    t.commit();
}

// The text index merges what was written out only when a step asks it to, in pieces (see
// StepWork::writeOutAndMerge), never on its own when it writes out, where a write of the program's that came
// would wait for all of it. An index made before it was so is told now.
void leaveMergesToSteps(Connection& c, const TextIndexSpec& spec) {
    {
        Pooled s(c, QStringLiteral("SELECT v FROM %1 WHERE k = 'automerge'")
                        .arg(quoteIdent(QLatin1String(spec.name) + QStringLiteral("_config"))));
        if (oneInteger(c, s.get()) == 0) return;
    }
    if (c.readOnly() || c.transactionLevel() > 0) return;
    Transaction t(c);
    c.exec(QStringLiteral("INSERT INTO %1 (%1, rank) VALUES ('automerge', 0)").arg(ident(spec.name)));
    t.commit();
}

}  // namespace

TextIndexState TextIndex::state(Database& db, const TextIndexSpec& spec) {
    const std::optional<StateRow> row = readState(*db.connection(), spec);
    if (!row) return TextIndexState::Absent;
    return row->ready ? TextIndexState::Ready : TextIndexState::Building;
}

bool TextIndex::create(Database& db, const TextIndexSpec& spec) {
    Connection& c = *db.connection();
    if (readState(c, spec)) {
        dropOthersTriggers(c, spec);
        leaveMergesToSteps(c, spec);
        return true;
    }
    if (c.readOnly() || c.transactionLevel() > 0) return false;
    const QString name = QLatin1String(spec.name);
    const QString fts = ident(spec.name);
    const QString pending = pendingOf(spec);
    const QString table = ident(spec.table);
    const QString key = ident(spec.key);
    QStringList columns;
    for (int i = 0; i < spec.columns.size(); ++i) columns << QStringLiteral("c%1").arg(i);
    QStringList watched{key};
    for (const QString& column : spec.columns) watched << quoteIdent(column);
    if (carriesOwnRow(spec)) {
        for (const QString& column : spec.carried) watched << quoteIdent(column);
    }
    const auto note = [&](const char* row) {
        return QStringLiteral("INSERT OR IGNORE INTO %1 (id) VALUES (%2.%3);")
            .arg(pending, QLatin1String(row), key);
    };
    Transaction t(c);
    c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(ident(kOldStateTable)));
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY, form TEXT NOT NULL, "
                          "ready INTEGER NOT NULL, upto INTEGER NOT NULL)")
               .arg(ident(kStateTable)));
    for (const char* suffix : {"_ai", "_au", "_ad", "_ci", "_cu", "_ck", "_cd"})
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoteIdent(name + QLatin1String(suffix))));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(fts));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(pending));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(rowsOf(spec)));
    c.exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram case_sensitive 1')")
               .arg(fts, columns.join(QStringLiteral(", "))));
    c.exec(QStringLiteral("INSERT INTO %1 (%1, rank) VALUES ('automerge', 0)").arg(fts));
    c.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY)").arg(pending));
    // Plain SQL only, so that every program that writes the file keeps the pending list.
    c.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
               .arg(quoteIdent(name + QStringLiteral("_ai")), table, note("NEW")));
    c.exec(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
               .arg(quoteIdent(name + QStringLiteral("_au")), watched.join(QStringLiteral(", ")), table,
                    note("OLD"), note("NEW")));
    c.exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END")
               .arg(quoteIdent(name + QStringLiteral("_ad")), table, note("OLD")));
    if (carriesOwnRow(spec)) {
        QStringList kept{QStringLiteral("id INTEGER PRIMARY KEY")};
        for (int i = 0; i < spec.carried.size(); ++i) kept << QStringLiteral("c%1").arg(i);
        c.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(rowsOf(spec), kept.join(QStringLiteral(", "))));
    } else if (carries(spec)) {
        const QString rows = rowsOf(spec);
        const QString owner = ident(spec.carriedTable);
        const QString id = ident(spec.carriedKey);
        QStringList kept{QStringLiteral("id INTEGER PRIMARY KEY")};
        QStringList watchedRow{id};
        QStringList sets;
        for (int i = 0; i < spec.carried.size(); ++i) {
            kept << QStringLiteral("c%1").arg(i);
            watchedRow << quoteIdent(spec.carried[i]);
            sets << QStringLiteral("c%1 = NEW.%2").arg(i).arg(quoteIdent(spec.carried[i]));
        }
        const auto trigger = [&](const char* suffix, const QString& rest) {
            c.exec(
                QStringLiteral("CREATE TRIGGER %1 %2").arg(quoteIdent(name + QLatin1String(suffix)), rest));
        };
        c.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(rows, kept.join(QStringLiteral(", "))));
        // A row that comes (back) for indexed text is taken by the next catch-up; one that changes
        // is followed here, so that the kept columns never say what the row no longer does.
        trigger("_ci", QStringLiteral("AFTER INSERT ON %1 WHEN EXISTS (SELECT 1 FROM %2 WHERE %3 = NEW.%4) "
                                      "BEGIN INSERT OR IGNORE INTO %5 (id) VALUES (NEW.%4); END")
                           .arg(owner, table, key, id, pending));
        trigger("_cu", QStringLiteral("AFTER UPDATE OF %1 ON %2 WHEN OLD.%3 IS NEW.%3 BEGIN UPDATE %4 SET %5 "
                                      "WHERE id = NEW.%3; END")
                           .arg(watchedRow.join(QStringLiteral(", ")), owner, id, rows,
                                sets.join(QStringLiteral(", "))));
        trigger("_ck",
                QStringLiteral("AFTER UPDATE OF %1 ON %2 WHEN OLD.%1 IS NOT NEW.%1 BEGIN DELETE FROM %3 "
                               "WHERE id = OLD.%1; INSERT OR IGNORE INTO %4 (id) VALUES (OLD.%1); "
                               "INSERT OR IGNORE INTO %4 (id) VALUES (NEW.%1); END")
                    .arg(id, owner, rows, pending));
        trigger("_cd", QStringLiteral("AFTER DELETE ON %1 BEGIN DELETE FROM %2 WHERE id = OLD.%3; END")
                           .arg(owner, rows, id));
    }
    Statement s =
        c.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (name, form, ready, upto) VALUES (?1, ?2, 0, ?3)")
                      .arg(ident(kStateTable)));
    bindText(s.get(), 1, name);
    bindText(s.get(), 2, formOf(spec));
    sqlite3_bind_int64(s.get(), 3, kBeforeAll);
    c.run(s);
    t.commit();
    return true;
}

namespace {

// The indexes whose merges a step of this process found done, by file and name, since a step last
// wrote to them: a step that finds nothing to index for them returns at once, without the lock.
std::mutex mergedMutex;
QSet<QString> mergedIndexes;

QString mergedKey(const Connection& c, const TextIndexSpec& spec) {
    return c.path() + u'\n' + QLatin1String(spec.name);
}

bool mergesDone(const Connection& c, const TextIndexSpec& spec) {
    std::lock_guard<std::mutex> lock(mergedMutex);
    return mergedIndexes.contains(mergedKey(c, spec));
}

void noteMerges(const Connection& c, const TextIndexSpec& spec, bool done) {
    std::lock_guard<std::mutex> lock(mergedMutex);
    if (done)
        mergedIndexes.insert(mergedKey(c, spec));
    else
        mergedIndexes.remove(mergedKey(c, spec));
}

bool hasPending(const Connection& c, const TextIndexSpec& spec) {
    Pooled s(c, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(pendingOf(spec)));
    return oneInteger(c, s.get()).has_value();
}

// The work of one step, in the transaction the step holds: keys indexed (those of the build, or
// the pending ones) for half its time, then what the text index holds in memory written out and
// merged for the rest. A write of the program's that waits for the step ends it after the key or
// merge piece in hand (or at once, inside a statement: see letGoWhen), unless it holds on.
class StepWork {
public:
    // The budget counts from asked, when the step was asked for: a wait for the lock is spent out of
    // it, since the step's time was measured against the program's next write.
    StepWork(Connection& c, const TextIndexSpec& spec, int budgetMs, bool holdOn, const QElapsedTimer& asked)
        : c_(c),
          spec_(spec),
          budgetMs_(budgetMs),
          holdOn_(holdOn),
          clock_(asked),
          texts_(c.prepare(textsSql(spec))),
          insert_(c.prepare(insertSql(spec))),
          carry_(carries(spec) ? c.prepare(carrySql(spec)) : Statement()) {}

    bool givenWay() const { return givenWay_; }
    void setGivenWay() { givenWay_ = true; }

    // Writes out what the text index holds in memory, then merges in pieces while the time allows
    // (one piece at least); true when no merge is owed any more.
    bool writeOutAndMerge() {
        c_.exec(QStringLiteral("SAVEPOINT klv_text_out"));
        c_.exec(QStringLiteral("RELEASE klv_text_out"));
        Pooled piece(c_,
                     QStringLiteral("INSERT INTO %1 (%1, rank) VALUES ('merge', ?1)").arg(ident(spec_.name)));
        sqlite3_bind_int(piece.get(), 1, kMergePages);
        do {
            if (giveWay()) return false;
            const sqlite3_int64 before = sqlite3_total_changes64(c_.db());
            c_.run(piece.statement());
            // A piece that found nothing to merge changes one row at most.
            if (sqlite3_total_changes64(c_.db()) - before < 2) return true;
        } while (clock_.elapsed() < budgetMs_);
        return false;
    }

    // The build: keys beyond row.upto, maxKeys at a time, for half the time (one batch at least).
    void build(StateRow& row, int maxKeys) { build(row, maxKeys, budgetMs_ / 2); }
    // Once the merges owed are done with time left, the build goes on for the rest of it: the
    // step does not end early, leaving that time to another step and another commit (its own
    // commit writes these keys out). False when it had no time left.
    bool buildOn(StateRow& row, int maxKeys) {
        if (row.ready || givenWay_ || clock_.elapsed() >= budgetMs_) return false;
        build(row, maxKeys, budgetMs_);
        return true;
    }
    // Keys beyond row.upto, maxKeys at a time, until untilMs into the step (one batch at least).
    void build(StateRow& row, int maxKeys, int untilMs) {
        Pooled upper(c_, QStringLiteral("SELECT max(k) FROM (SELECT DISTINCT %1 AS k FROM %2 WHERE %1 > ?1 "
                                        "ORDER BY %1 LIMIT ?2)")
                             .arg(ident(spec_.key), ident(spec_.table)));
        // Keys changed or added while the index is built are taken up beside it (see step), also
        // those it has not reached yet: they are indexed again from their rows when it does.
        const QString fts = ident(spec_.name);
        Pooled taken(c_,
                     QStringLiteral("SELECT 1 FROM %1 WHERE rowid > ?1 AND rowid <= ?2 LIMIT 1").arg(fts));
        Pooled drop(c_, QStringLiteral("DELETE FROM %1 WHERE rowid > ?1 AND rowid <= ?2").arg(fts));
        do {
            sqlite3_bind_int64(upper.get(), 1, row.upto);
            sqlite3_bind_int(upper.get(), 2, maxKeys);
            const std::optional<qint64> hi = oneInteger(c_, upper.get());
            if (!hi) {
                row.ready = true;
                return;
            }
            sqlite3_bind_int64(taken.get(), 1, row.upto);
            sqlite3_bind_int64(taken.get(), 2, *hi);
            if (oneInteger(c_, taken.get())) {
                sqlite3_bind_int64(drop.get(), 1, row.upto);
                sqlite3_bind_int64(drop.get(), 2, *hi);
                c_.run(drop.statement());
            }
            index(row.upto, *hi);
            if (givenWay_) return;
            row.upto = *hi;
        } while (clock_.elapsed() < untilMs);
    }

    // The catch-up: the pending keys, maxKeys at a time, for half the time (one batch at least).
    // Each is taken out of the index and indexed again from its rows, if it has any.
    void catchUp(int maxKeys) {
        const QString pending = pendingOf(spec_);
        Pooled ids(c_, QStringLiteral("SELECT id FROM %1 ORDER BY id LIMIT ?1").arg(pending));
        Pooled drop(c_, QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(ident(spec_.name)));
        Pooled done(c_, QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(pending));
        std::optional<Pooled> dropRow;
        if (carries(spec_))
            dropRow.emplace(c_, QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(rowsOf(spec_)));
        bool more;
        do {
            sqlite3_bind_int(ids.get(), 1, maxKeys);
            QList<qint64> keys;
            while (sqlite3_step(ids.get()) == SQLITE_ROW) keys << sqlite3_column_int64(ids.get(), 0);
            sqlite3_reset(ids.get());
            for (qint64 k : keys) {
                if (giveWay()) return;
                for (const Pooled* st : {&drop, dropRow ? &*dropRow : nullptr}) {
                    if (!st) continue;
                    sqlite3_bind_int64(st->get(), 1, k);
                    c_.run(st->statement());
                }
                if (k > kBeforeAll) index(k - 1, k);
                sqlite3_bind_int64(done.get(), 1, k);
                c_.run(done.statement());
            }
            more = keys.size() == maxKeys;
        } while (more && indexTimeLeft());
    }

private:
    bool indexTimeLeft() const { return clock_.elapsed() < budgetMs_ / 2; }
    bool giveWay() { return givenWay_ || (!holdOn_ && (givenWay_ = c_.othersWaitToWrite())); }

    // Indexes the keys in (lo, hi], unless it gives way first.
    void index(qint64 lo, qint64 hi) {
        sqlite3_bind_int64(texts_.get(), 1, lo);
        sqlite3_bind_int64(texts_.get(), 2, hi);
        const size_t mark = c_.startStatement(texts_.get());
        int rc;
        while ((rc = sqlite3_step(texts_.get())) == SQLITE_ROW) {
            for (int i = 0; i <= spec_.columns.size(); ++i)
                sqlite3_bind_value(insert_.get(), i + 1, sqlite3_column_value(texts_.get(), i));
            c_.run(insert_);
            if (giveWay()) {
                rc = SQLITE_DONE;
                break;
            }
        }
        sqlite3_reset(texts_.get());
        if (rc != SQLITE_DONE) {
            c_.statementFailed(mark);
            c_.raise(rc);
        }
        if (carry_ && !givenWay_) {
            sqlite3_bind_int64(carry_.get(), 1, lo);
            sqlite3_bind_int64(carry_.get(), 2, hi);
            c_.run(carry_);
        }
    }

    Connection& c_;
    const TextIndexSpec& spec_;
    const int budgetMs_;
    const bool holdOn_;
    QElapsedTimer clock_;
    bool givenWay_ = false;
    Statement texts_;
    Statement insert_;
    Statement carry_;
};

}  // namespace

bool TextIndex::step(Database& db, const TextIndexSpec& spec, int maxKeys, int budgetMs, bool* gaveWay,
                     bool holdOn, std::chrono::milliseconds* held, std::chrono::milliseconds* commit) {
    QElapsedTimer asked;
    asked.start();
    Connection& c = *db.connection();
    if (gaveWay) *gaveWay = false;
    std::optional<StateRow> row = readState(c, spec);
    if (!row) return false;
    const bool nothingToIndex = row->ready && !hasPending(c, spec);
    if (nothingToIndex && mergesDone(c, spec)) return true;
    if (c.readOnly() || c.transactionLevel() > 0) return nothingToIndex;
    // The turn first: a write of the program's that comes while the statements are made then
    // waits for this step rather than having it refused.
    Transaction t(c);
    QElapsedTimer holding;
    holding.start();
    holdingOn = holdOn;
    const auto back = qScopeGuard([] { holdingOn = false; });
    StepWork work(c, spec, budgetMs, holdOn, asked);
    const bool building = !row->ready;
    bool merged = false;
    try {
        // Keys noted while the index is built are taken up beside it, a batch each step after the
        // build's piece, so that an item added meanwhile is indexed within a step or two rather
        // than once the build is done.
        if (building) work.build(*row, maxKeys);
        if (!work.givenWay()) work.catchUp(maxKeys);
        if (!work.givenWay()) merged = work.writeOutAndMerge();
        // What the build indexes now is written out by the commit and merged by a later step.
        if (building && merged && work.buildOn(*row, maxKeys)) merged = false;
    } catch (const DaoError& e) {
        // Ended inside a statement for a write that waits: given way like between two keys.
        if (e.number() != jet::Cancelled || holdOn || !c.othersWaitToWrite()) throw;
        work.setGivenWay();
    }
    // A step that gave way keeps nothing: the write waits for its rollback, not for a commit, and
    // the keys are done again by a later step.
    if (work.givenWay()) {
        if (gaveWay) *gaveWay = true;
        return false;
    }
    if (building) {
        Statement save = c.prepare(
            QStringLiteral("UPDATE %1 SET ready = ?2, upto = ?3 WHERE name = ?1").arg(ident(kStateTable)));
        bindText(save.get(), 1, QLatin1String(spec.name));
        sqlite3_bind_int(save.get(), 2, row->ready ? 1 : 0);
        sqlite3_bind_int64(save.get(), 3, row->upto);
        c.run(save);
    }
    // A write that comes during the commit waits for it.
    const qint64 committing = holding.elapsed();
    t.commit();
    const qint64 end = holding.elapsed();
    if (held) *held = std::chrono::milliseconds(end);
    if (commit) *commit = std::chrono::milliseconds(end - committing);
    noteMerges(c, spec, merged);
    return merged && row->ready && !hasPending(c, spec);
}

void TextIndex::retake(Database& db, const TextIndexSpec& spec, const QList<qint32>& keys) {
    Connection& c = *db.connection();
    if (keys.isEmpty() || !readState(c, spec) || c.readOnly() || c.transactionLevel() > 0) return;
    Transaction t(c);
    Pooled note(c, QStringLiteral("INSERT OR IGNORE INTO %1 (id) VALUES (?1)").arg(pendingOf(spec)));
    for (qint32 k : keys) {
        sqlite3_bind_int64(note.get(), 1, k);
        c.run(note.statement());
    }
    t.commit();
}

std::optional<int> TextIndex::builtPercent(Database& db, const TextIndexSpec& spec) {
    Connection& c = *db.connection();
    const std::optional<StateRow> row = readState(c, spec);
    if (!row) return std::nullopt;
    if (row->ready) return 100;
    // Each along the key's index: the two in one aggregate would read the whole table.
    Pooled range(c, QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2)")
                        .arg(ident(spec.key), ident(spec.table)));
    const int rc = sqlite3_step(range.get());
    std::optional<int> percent = 0;
    if (rc == SQLITE_ROW && sqlite3_column_type(range.get(), 0) != SQLITE_NULL && row->upto != kBeforeAll) {
        const double lo = double(sqlite3_column_int64(range.get(), 0));
        const double hi = double(sqlite3_column_int64(range.get(), 1));
        percent = hi > lo ? int(std::clamp((double(row->upto) - lo) * 100.0 / (hi - lo), 0.0, 99.0)) : 99;
    }
    sqlite3_reset(range.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) c.raise(rc);
    return percent;
}

void TextIndex::yieldToOthers(Database& db) { db.connection()->giveWay(); }

bool TextIndex::othersWriting(Database& db) { return db.connection()->othersWriting(); }

std::optional<std::chrono::steady_clock::duration> TextIndex::othersWriteIn(Database& db) {
    return db.connection()->othersWriteIn();
}

void TextIndex::letGoWhen(Database& db, std::function<bool()> stop) {
    Connection* c = db.connection().get();
    c->setProgressCheck([c, stop = std::move(stop)] {
        // A commit is not ended for a write: the write waits for it, and the work is kept.
        return stop() || (!holdingOn && !c->committing() && c->othersWaitToWrite());
    });
}

namespace {

// The pattern as the matcher reads it: the text it is bound as, decoded and compiled.
jettext::LikePattern compiled(const QString& pattern) {
    const QByteArray utf8 = pattern.toUtf8();
    std::vector<char32_t> cps;
    jettext::decodeUtf8(reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()), cps);
    return jettext::LikePattern::compile(cps.data(), cps.size());
}

}  // namespace

QStringList TextIndex::literalRuns(const QString& pattern) {
    QStringList runs;
    std::u32string run;
    const auto close = [&] {
        if (run.size() >= 3) runs << QString::fromStdU32String(run);
        run.clear();
    };
    // Anything but a literal character (a wildcard, a set) ends a run.
    for (const jettext::LikePattern::Item& item : compiled(pattern).items) {
        if (item.kind == jettext::LikePattern::Literal) {
            run += item.ch;
        } else {
            close();
        }
    }
    close();
    return runs;
}

bool TextIndex::isOneRun(const QString& pattern) {
    const std::vector<jettext::LikePattern::Item> items = compiled(pattern).items;
    size_t from = 0;
    size_t to = items.size();
    while (from < to && items[from].kind == jettext::LikePattern::Star) ++from;
    while (to > from && items[to - 1].kind == jettext::LikePattern::Star) --to;
    if (to - from < 3) return false;
    for (size_t i = from; i < to; ++i) {
        if (items[i].kind != jettext::LikePattern::Literal) return false;
    }
    return true;
}

std::optional<TextCandidates> TextIndex::candidates(Database& db, const TextIndexSpec& spec, int column,
                                                    const QList<QStringList>& groups) {
    Connection& c = *db.connection();
    // The state, the pending keys and the index read under one read lock.
    const HeldRead held(db);
    const std::optional<StateRow> row = readState(c, spec);
    if (!row || !row->ready || groups.isEmpty()) return std::nullopt;
    TextCandidates out;
    out.runsAreThePatterns = true;
    QStringList alternatives;
    for (const QStringList& group : groups) {
        QStringList phrases;
        for (const QString& pattern : group) {
            for (QString run : literalRuns(pattern))
                phrases << u'"' + run.replace(u'"', QStringLiteral("\"\"")) + u'"';
            // The rows of a key are joined: a run across a line break may stand in two of them, and
            // each row must match all of a group's patterns on its own.
            if (!isOneRun(pattern) || (spec.rowsShareKeys && (group.size() > 1 || pattern.contains(u'\n'))))
                out.runsAreThePatterns = false;
        }
        if (phrases.isEmpty()) return std::nullopt;
        alternatives << QStringLiteral("(c%1 : (%2))").arg(column).arg(phrases.join(QStringLiteral(" AND ")));
    }
    // The keys changed since they were indexed. Right after a run of adds they are thousands, one
    // run of keys: then they are not read one by one.
    const QString pendingTable = pendingOf(spec);
    int rc;
    qint64 pendingCount = 0;
    {
        Pooled span(
            c, QStringLiteral("SELECT (SELECT count(*) FROM %1), (SELECT min(id) FROM %1), (SELECT max(id) "
                              "FROM %1)")
                   .arg(pendingTable));
        rc = sqlite3_step(span.get());
        if (rc == SQLITE_ROW && sqlite3_column_type(span.get(), 1) != SQLITE_NULL) {
            pendingCount = sqlite3_column_int64(span.get(), 0);
            const qint64 lo = sqlite3_column_int64(span.get(), 1);
            const qint64 hi = sqlite3_column_int64(span.get(), 2);
            if (hi - lo + 1 == pendingCount) {
                out.pending.reserve(pendingCount);
                for (qint64 k = lo; k <= hi; ++k) out.pending << qint32(k);
            }
        }
        sqlite3_reset(span.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) c.raise(rc);
    }
    if (out.pending.isEmpty() && pendingCount > 0) {
        Pooled pending(c, QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(pendingTable));
        while ((rc = sqlite3_step(pending.get())) == SQLITE_ROW)
            out.pending << qint32(sqlite3_column_int64(pending.get(), 0));
        sqlite3_reset(pending.get());
        if (rc != SQLITE_DONE) c.raise(rc);
    }
    // A pending key may be in the index with the text it had: it is offered once, as pending. Told
    // apart here, in the keys just read, rather than by the engine, which would first make an
    // index of every pending key for the few keys found.
    const QString fts = ident(spec.name);
    Pooled found(c, QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?1 ORDER BY rowid").arg(fts));
    // One query of thousands of alternatives (a pasted page of words) costs more than its words do;
    // queries of a few hundred each cost what theirs do, and their keys are merged.
    constexpr qsizetype kAlternativesPerQuery = 256;
    for (qsizetype at = 0; at < alternatives.size(); at += kAlternativesPerQuery) {
        bindText(found.get(), 1, alternatives.mid(at, kAlternativesPerQuery).join(QStringLiteral(" OR ")));
        while ((rc = sqlite3_step(found.get())) == SQLITE_ROW) {
            const qint32 key = qint32(sqlite3_column_int64(found.get(), 0));
            if (!std::binary_search(out.pending.cbegin(), out.pending.cend(), key)) out.found << key;
        }
        sqlite3_reset(found.get());
        if (rc != SQLITE_DONE) c.raise(rc);
    }
    if (alternatives.size() > kAlternativesPerQuery) {
        std::sort(out.found.begin(), out.found.end());
        out.found.erase(std::unique(out.found.begin(), out.found.end()), out.found.end());
    }
    return out;
}

QList<QVariantList> TextIndex::carriedOf(Database& db, const TextIndexSpec& spec, const QList<qint32>& keys) {
    QList<QVariantList> out;
    if (!carries(spec) || keys.isEmpty()) return out;
    Connection& c = *db.connection();
    const QString rows = rowsOf(spec);
    QString columns;
    for (int i = 0; i < spec.carried.size(); ++i) columns += QStringLiteral(", %1.c%2").arg(rows).arg(i);
    // In the keys' order, a key without a row once with nothing.
    Pooled s(c,
             QStringLiteral("SELECT %1.id%2 FROM json_each(?1) AS k LEFT JOIN %1 ON %1.id = k.value ORDER BY "
                            "k.key")
                 .arg(rows, columns));
    bindText(s.get(), 1, IdListText(keys));
    out.reserve(keys.size());
    int rc;
    sqlite3_stmt* st = s.get();
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QVariantList values;
        if (sqlite3_column_type(st, 0) != SQLITE_NULL) {
            for (int i = 1; i <= spec.carried.size(); ++i) {
                switch (sqlite3_column_type(st, i)) {
                    case SQLITE_NULL:
                        values << QVariant();
                        break;
                    case SQLITE_INTEGER:
                        values << QVariant(qlonglong(sqlite3_column_int64(st, i)));
                        break;
                    case SQLITE_FLOAT:
                        values << QVariant(sqlite3_column_double(st, i));
                        break;
                    default:
                        values << QVariant(
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                              sqlite3_column_bytes(st, i)));
                }
            }
        }
        out << values;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) c.raise(rc);
    return out;
}

}  // namespace dao
