#include "platform/dao/TextIndex.h"

#include <sqlite3.h>

#include <limits>

#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetText.h"
#include "platform/dao/SchemaSql.h"

namespace dao {

namespace {

using detail::Connection;
using detail::Statement;
using schema::quoteIdent;

constexpr const char* kStateTable = "__klv_text_state";
constexpr qint64 kBeforeAll = std::numeric_limits<qint64>::min();

QString ident(const char* name) { return quoteIdent(QLatin1String(name)); }
QString pendingOf(const TextIndexSpec& s) {
    return quoteIdent(QLatin1String(s.name) + QStringLiteral("_pending"));
}

void bindText(sqlite3_stmt* s, int at, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Steps a statement that returns at most one integer; nothing for no row or Null.
std::optional<qint64> oneInteger(const Connection& c, const Statement& s) {
    std::optional<qint64> value;
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW && sqlite3_column_type(s.get(), 0) != SQLITE_NULL)
        value = sqlite3_column_int64(s.get(), 0);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(s.get());
        c.raise(rc);
    }
    sqlite3_reset(s.get());
    return value;
}

bool tableExists(const Connection& c, const QString& name) {
    Statement s = c.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
    bindText(s.get(), 1, name);
    return oneInteger(c, s).has_value();
}

struct StateRow {
    bool ready = false;
    qint64 upto = kBeforeAll;
};

std::optional<StateRow> readState(const Connection& c, const TextIndexSpec& spec) {
    if (!tableExists(c, QLatin1String(kStateTable)) || !tableExists(c, QLatin1String(spec.name)) ||
        !tableExists(c, QLatin1String(spec.name) + QStringLiteral("_pending")))
        return std::nullopt;
    Statement s =
        c.prepare(QStringLiteral("SELECT ready, upto FROM %1 WHERE name = ?1").arg(ident(kStateTable)));
    bindText(s.get(), 1, QLatin1String(spec.name));
    std::optional<StateRow> row;
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW)
        row = StateRow{sqlite3_column_int(s.get(), 0) != 0, sqlite3_column_int64(s.get(), 1)};
    sqlite3_reset(s.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) c.raise(rc);
    return row;
}

// Indexes the keys in (lo, hi]: every column's shown text, folded, the rows of a key joined.
QString insertSql(const TextIndexSpec& spec) {
    QStringList names{QStringLiteral("rowid")};
    QStringList values{ident(spec.key)};
    for (int i = 0; i < spec.columns.size(); ++i) {
        names << QStringLiteral("c%1").arg(i);
        values << QStringLiteral("group_concat(klv_fold(PlainText(%1)), char(10))")
                      .arg(quoteIdent(spec.columns[i]));
    }
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE %5 > ?1 AND %5 <= ?2 GROUP BY %5")
        .arg(ident(spec.name), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
             ident(spec.table), ident(spec.key));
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

}  // namespace

TextIndexState TextIndex::state(Database& db, const TextIndexSpec& spec) {
    const std::optional<StateRow> row = readState(*db.connection(), spec);
    if (!row) return TextIndexState::Absent;
    return row->ready ? TextIndexState::Ready : TextIndexState::Building;
}

bool TextIndex::create(Database& db, const TextIndexSpec& spec) {
    Connection& c = *db.connection();
    if (readState(c, spec)) return true;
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
    const auto note = [&](const char* row) {
        return QStringLiteral("INSERT OR IGNORE INTO %1 (id) VALUES (%2.%3);")
            .arg(pending, QLatin1String(row), key);
    };
    Transaction t(c);
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY, ready INTEGER NOT NULL, "
                          "upto INTEGER NOT NULL)")
               .arg(ident(kStateTable)));
    for (const char* suffix : {"_ai", "_au", "_ad"})
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoteIdent(name + QLatin1String(suffix))));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(fts));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(pending));
    c.exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram case_sensitive 1')")
               .arg(fts, columns.join(QStringLiteral(", "))));
    c.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY)").arg(pending));
    // Plain SQL only, so that every program that writes the file keeps the pending list.
    c.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
               .arg(quoteIdent(name + QStringLiteral("_ai")), table, note("NEW")));
    c.exec(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
               .arg(quoteIdent(name + QStringLiteral("_au")), watched.join(QStringLiteral(", ")), table,
                    note("OLD"), note("NEW")));
    c.exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END")
               .arg(quoteIdent(name + QStringLiteral("_ad")), table, note("OLD")));
    Statement s = c.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (name, ready, upto) VALUES (?1, 0, ?2)")
                                .arg(ident(kStateTable)));
    bindText(s.get(), 1, name);
    sqlite3_bind_int64(s.get(), 2, kBeforeAll);
    c.run(s);
    t.commit();
    return true;
}

bool TextIndex::step(Database& db, const TextIndexSpec& spec, int maxKeys) {
    Connection& c = *db.connection();
    std::optional<StateRow> row = readState(c, spec);
    if (!row) return false;
    const QString pending = pendingOf(spec);
    const auto nothingPending = [&] {
        Statement s = c.prepare(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(pending));
        return !oneInteger(c, s).has_value();
    };
    if (row->ready && nothingPending()) return true;
    if (c.readOnly() || c.transactionLevel() > 0) return false;
    Statement insert = c.prepare(insertSql(spec));
    const auto index = [&](qint64 lo, qint64 hi) {
        sqlite3_bind_int64(insert.get(), 1, lo);
        sqlite3_bind_int64(insert.get(), 2, hi);
        c.run(insert);
    };
    Transaction t(c);
    if (!row->ready) {
        Statement upper = c.prepare(
            QStringLiteral(
                "SELECT max(k) FROM (SELECT DISTINCT %1 AS k FROM %2 WHERE %1 > ?1 ORDER BY %1 LIMIT ?2)")
                .arg(ident(spec.key), ident(spec.table)));
        sqlite3_bind_int64(upper.get(), 1, row->upto);
        sqlite3_bind_int(upper.get(), 2, maxKeys);
        const std::optional<qint64> hi = oneInteger(c, upper);
        if (hi) {
            index(row->upto, *hi);
            row->upto = *hi;
        } else {
            row->ready = true;
        }
        Statement save = c.prepare(
            QStringLiteral("UPDATE %1 SET ready = ?2, upto = ?3 WHERE name = ?1").arg(ident(kStateTable)));
        bindText(save.get(), 1, QLatin1String(spec.name));
        sqlite3_bind_int(save.get(), 2, row->ready ? 1 : 0);
        sqlite3_bind_int64(save.get(), 3, row->upto);
        c.run(save);
    } else {
        // Keys beyond the build's reach need no catching up: the build takes them as they are.
        Statement ids = c.prepare(QStringLiteral("SELECT id FROM %1 ORDER BY id LIMIT ?1").arg(pending));
        sqlite3_bind_int(ids.get(), 1, maxKeys);
        QList<qint64> keys;
        while (sqlite3_step(ids.get()) == SQLITE_ROW) keys << sqlite3_column_int64(ids.get(), 0);
        sqlite3_reset(ids.get());
        Statement drop = c.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(ident(spec.name)));
        Statement done = c.prepare(QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(pending));
        for (qint64 k : keys) {
            sqlite3_bind_int64(drop.get(), 1, k);
            c.run(drop);
            if (k > kBeforeAll) index(k - 1, k);
            sqlite3_bind_int64(done.get(), 1, k);
            c.run(done);
        }
    }
    t.commit();
    return row->ready && nothingPending();
}

QStringList TextIndex::literalRuns(const QString& pattern) {
    QStringList runs;
    QList<uint> run;
    const auto close = [&] {
        if (run.size() >= 3)
            runs << QString::fromUcs4(reinterpret_cast<const char32_t*>(run.constData()), run.size());
        run.clear();
    };
    const QList<uint> cps = pattern.toUcs4();
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const char32_t ch = cps[i];
        if (ch == U'*' || ch == U'?' || ch == U'#') {
            close();
        } else if (ch == U'[') {
            // A set stands for one character of several: it ends the run.
            close();
            qsizetype end = i + 1;
            while (end < cps.size() && cps[end] != U']') ++end;
            i = end;
        } else {
            run << uint(jettext::fold(ch));
        }
    }
    close();
    return runs;
}

bool TextIndex::isOneRun(const QString& pattern) {
    const QList<uint> cps = pattern.toUcs4();
    qsizetype from = 0;
    qsizetype to = cps.size();
    while (from < to && cps[from] == U'*') ++from;
    while (to > from && cps[to - 1] == U'*') --to;
    if (to - from < 3) return false;
    for (qsizetype i = from; i < to; ++i) {
        const char32_t ch = cps[i];
        if (ch == U'*' || ch == U'?' || ch == U'#' || ch == U'[') return false;
    }
    return true;
}

std::optional<TextCandidates> TextIndex::candidates(Database& db, const TextIndexSpec& spec, int column,
                                                    const QList<QStringList>& groups) {
    Connection& c = *db.connection();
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
    const auto read = [&](Statement& s, QList<qint32>& keys) {
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) keys << qint32(sqlite3_column_int64(s.get(), 0));
        sqlite3_reset(s.get());
        if (rc != SQLITE_DONE) c.raise(rc);
    };
    // A pending key may be in the index with the text it had: it is offered once, as pending.
    Statement found = c.prepare(
        QStringLiteral(
            "SELECT rowid FROM %1 WHERE %1 MATCH ?1 AND rowid NOT IN (SELECT id FROM %2) ORDER BY rowid")
            .arg(ident(spec.name), pendingOf(spec)));
    bindText(found.get(), 1, alternatives.join(QStringLiteral(" OR ")));
    read(found, out.found);
    Statement pending = c.prepare(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(pendingOf(spec)));
    read(pending, out.pending);
    return out;
}

}  // namespace dao
