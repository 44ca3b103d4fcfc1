#include "platform/dao/Connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetText.h"
#include "platform/dao/JournalInMemory.h"
#include "platform/dao/SchemaSql.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/dao/SqliteErrors.h"
#include "platform/dao/WriteTurns.h"
#include "platform/digest/PasswordDigest.h"

namespace dao::detail {

namespace {

// Set by tests; see busyTimeout() and setFileCheckInterval().
int busyTimeoutMs = 5000;
std::chrono::milliseconds fileCheckInterval{5};
// A connection that gives way waits for another's lock at most about this many milliseconds (the
// readers a commit of its own must outlast), and not at all while a write of the program's waits
// for it, unless it commits: the write would wait for those readers too, and the work is kept.
constexpr int kGiveWayBusyMs = 100;
constexpr int kPasswordDigestRounds = 20000;

// The engine counts every allocation of the process under one lock, for statistics and a heap
// limit the program never uses: a folder's rows read on another thread made the window's queries
// wait on that lock. Set before the engine's first use, whatever opens it first.
[[maybe_unused]] const bool allocationsUncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// Opens the SQLite handle; a failure is raised with the engine's number and the handle freed.
sqlite3* openHandle(const QString& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, JournalInMemoryVfs());
    if (rc != SQLITE_OK) {
        try {
            raiseFor(db, rc, path);
        } catch (...) {
            sqlite3_close_v2(db);
            throw;
        }
    }
    return db;
}

// Why the entry at path is no file a database can be read from, looked at without opening it:
// a FIFO opened for reading waits for a writer, a device may never end. Empty for a regular file
// (a link is followed) and for nothing there, which the callers tell their own way.
QString notARegularFile(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QString();
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return QString();
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("it is a FIFO (a named pipe), not a file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(st.st_mode)) return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

}  // namespace

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = o.stmt_;
        o.stmt_ = nullptr;
    }
    return *this;
}

std::optional<QByteArray> Connection::fileHead(const QString& path, int bytes) {
    if (!notARegularFile(path).isEmpty()) return std::nullopt;
    sqlite3* db = nullptr;
    std::optional<QByteArray> head;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK) {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
            file->pMethods) {
            sqlite3_int64 size = 0;
            if (file->pMethods->xFileSize(file, &size) == SQLITE_OK) {
                head.emplace(int(std::min<sqlite3_int64>(size, bytes)), '\0');
                if (!head->isEmpty() &&
                    file->pMethods->xRead(file, head->data(), int(head->size()), 0) != SQLITE_OK)
                    head.reset();
            }
        }
    }
    sqlite3_close_v2(db);
    return head;
}

void Connection::checkDocumentFile(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.exists())
        throw DaoError(jet::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    if (fi.isDir()) throw DaoError(jet::NotValidPath, QStringLiteral("'%1' is not a valid path.").arg(path));
    if (const QString why = notARegularFile(path); !why.isEmpty())
        throw DaoError(jet::CannotOpenFile, QStringLiteral("Cannot open '%1': %2.").arg(path, why));
    const std::optional<QByteArray> read = fileHead(path, 100);
    if (!read) {
        throw DaoError(
            jet::CannotOpenFile,
            QStringLiteral("Cannot open the file '%1'. It is in use or you need permission to read it.")
                .arg(path));
    }
    const QByteArray& head = *read;
    const bool sqliteFile = head.size() == 100 && head.startsWith(QByteArray("SQLite format 3\0", 16));
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    const int appId = sqliteFile ? (h[68] << 24 | h[69] << 16 | h[70] << 8 | h[71]) : 0;
    if (appId != kApplicationId) {
        throw DaoError(jet::UnrecognizedFormat,
                       QStringLiteral("Unrecognized database format '%1'.").arg(path));
    }
}

std::shared_ptr<Connection> Connection::open(const QString& path, bool exclusive, bool readOnly,
                                             const QString& connect, Opening opening) {
    return openProven(path, exclusive, readOnly, connect, opening, nullptr);
}

std::shared_ptr<Connection> Connection::openBeside(const QString& path, bool readOnly, const Proof& proof) {
    return openProven(path, false, readOnly, proof.connect_, Opening::ForUse, &proof);
}

std::shared_ptr<Connection> Connection::openProven(const QString& path, bool exclusive, bool readOnly,
                                                   const QString& connect, Opening opening,
                                                   const Proof* beside) {
    checkDocumentFile(path);
    std::shared_ptr<Connection> c(new Connection);
    c->path_ = QFileInfo(path).absoluteFilePath();
    c->connect_ = connect;
    c->readOnly_ = readOnly;
    c->exclusive_ = exclusive;
    // One connection is used by one thread at a time; its own mutex only costs time.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    c->db_ = openHandle(c->path_, flags);
    try {
        // SQLite falls back to reading a file the system will not let it write.
        if (sqlite3_db_readonly(c->db_, "main") == 1) c->readOnly_ = true;
        // The engine takes a file shorter than its header says for damaged at the first statement,
        // unless its schema may be written; nothing is written through this connection.
        if (opening == Opening::ForRepair)
            sqlite3_db_config(c->db_, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
        c->configure();
        if (exclusive) c->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
        // Reads the schema: a damaged file fails here rather than in the first query.
        Statement s = c->prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        c->run(s);
        const bool verifyPassword = opening == Opening::ForUse || !connect.isEmpty();
        const QString stored = verifyPassword ? c->readSystemValue(QStringLiteral("pwd")) : QString();
        if (!stored.isEmpty()) {
            const bool proven = beside && beside->digest_ == stored;
            if (!proven && !c->checkPassword(passwordFromConnect(connect)))
                throw DaoError(jet::NotValidPassword, QStringLiteral("Not a valid password."));
            c->provenDigest_ = stored;
        }
    } catch (...) {
        c->close();
        throw;
    }
    return c;
}

std::shared_ptr<Connection> Connection::create(const QString& path, bool intoEmptyFile) {
    const QFileInfo fi(path);
    if (fi.exists() && !(intoEmptyFile && fi.isFile() && fi.size() == 0))
        throw DaoError(jet::DatabaseExists, QStringLiteral("Database already exists."));
    if (!fi.absoluteDir().exists()) {
        throw DaoError(jet::NotValidPath, QStringLiteral("'%1' is not a valid path.").arg(path));
    }
    std::shared_ptr<Connection> c(new Connection);
    c->path_ = fi.absoluteFilePath();
    c->exclusive_ = true;
    try {
        c->db_ = openHandle(c->path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        c->configure();
        // One commit for the file's making: each commit waits for the medium.
        c->beginTrans(true);
        c->exec(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId));
        c->exec(QStringLiteral("PRAGMA user_version=1"));
        c->exec(QStringLiteral("CREATE TABLE %1 (name TEXT PRIMARY KEY, value TEXT)")
                    .arg(schema::quoteIdent(QLatin1String(schema::kSystemTable))));
        c->commitTrans();
    } catch (...) {
        c->close();
        QFile::remove(c->path_);
        QFile::remove(c->path_ + QStringLiteral("-journal"));
        throw;
    }
    return c;
}

void Connection::configure() {
    sqlite3_extended_result_codes(db_, 1);
    // A double-quoted word is always a name, never a text that fell back from a missing column.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    busyMs_ = busyTimeoutMs;
    // A wait for the file looks again every millisecond, for as long as the engine's timeout would
    // wait: another program committing one transaction after another leaves a reader only short
    // gaps, which the engine's own waits, growing to 100 ms apart, missed for the whole timeout.
    sqlite3_busy_handler(
        db_,
        [](void* self, int tries) {
            auto* c = static_cast<Connection*>(self);
            const auto now = std::chrono::steady_clock::now();
            if (tries == 0) c->busySince_ = now;
            if (now - c->busySince_ >= std::chrono::milliseconds(c->busyMs_)) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        },
        this);
    // A commit is on the medium once reported: in rollback-journal mode the commit is the
    // journal's removal, which only EXTRA flushes to the folder.
    exec(QStringLiteral("PRAGMA synchronous=EXTRA"));
    sqlite3_update_hook(db_, onRowChange, this);
    sqlite3_commit_hook(db_, onCommit, this);
    sqlite3_rollback_hook(
        db_, [](void* self) { onTransactionEnd(self); }, this);
    // SQLite empties a table without a WHERE at once, reporting no row; each row must be seen go.
    // Told to ignore the deletion, it deletes row by row; not so the deletion that comes with
    // dropping a table, which it would skip.
    sqlite3_set_authorizer(db_, authorize, this);
    functionStop_ = FunctionStop{onFunctionSteps, this};
    const int rc = registerSqlFunctions(db_, &functionStop_);
    if (rc != SQLITE_OK) raise(rc);
}

Connection::~Connection() { close(); }

void Connection::close() {
    if (!db_) return;
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    progressCheck_ = nullptr;
    if (transLevel_ > 0 && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    transLevel_ = 0;
    endTurn();
    engineEnded_ = false;
    rows_.clear();
    pool_.clear();
    pooled_ = 0;
    schemaVersionStmt_ = Statement();
    schemaSure_ = false;
    // Statements still held by recordsets keep the handle alive until they are finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    schemaChanged();
}

sqlite3* Connection::db() const {
    if (!db_) throw DaoError(jet::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    return db_;
}

void Connection::raise(int rc) const { raiseFor(db_, rc, path_); }

void Connection::setProgressCheck(std::function<bool()> check) {
    progressCheck_ = std::move(check);
    if (!db_) return;
    constexpr int kSteps = 4000;
    if (progressCheck_)
        sqlite3_progress_handler(db_, kSteps, onProgress, this);
    else
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

int Connection::onProgress(void* self) {
    auto* c = static_cast<Connection*>(self);
    if (!c->progressCheck_ || c->inProgressCheck_) return 0;
    c->inProgressCheck_ = true;
    bool stop = false;
    try {
        stop = c->progressCheck_();
    } catch (...) {
        // Nothing crosses the engine: a check that fails ends the statement.
        stop = true;
    }
    c->inProgressCheck_ = false;
    return stop ? 1 : 0;
}

void Connection::interrupt() {
    sqlite3* const db = db_;
    if (!db) return;
    sqlite3_interrupt(db);
    // After the engine's own mark, so that a function that sees this finds the engine interrupted.
    ++interrupts_;
}

bool Connection::onFunctionSteps(void* self) {
    auto* c = static_cast<Connection*>(self);
    const quint64 asked = c->interrupts_.load();
    if (asked != c->interruptsSeen_) {
        if (c->engineInterrupted()) return true;
        // The engine let it go since: this statement began after the statements it ended.
        c->interruptsSeen_ = asked;
    }
    return onProgress(self) != 0;
}

bool Connection::engineInterrupted() const {
#if SQLITE_VERSION_NUMBER >= 3041000
    return sqlite3_is_interrupted(db_) != 0;
#else
    // The engine cannot be asked before 3.41; a statement that does nothing fails while it holds an
    // interrupt (its compiling already does).
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT 0", -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    sqlite3_finalize(s);
    return rc == SQLITE_INTERRUPT;
#endif
}

void Connection::refuseWithinCheck() const {
    if (inProgressCheck_) throw DaoError(jet::Locked, QStringLiteral("Could not update; currently locked."));
}

Statement Connection::prepare(const QString& sql) const {
    refuseWithinCheck();
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db(), utf8.constData(), static_cast<int>(utf8.size()), &s, nullptr);
    if (rc != SQLITE_OK) raise(rc);
    // Blanks alone prepare to nothing, which SQLite reports as success.
    if (!s)
        throw DaoError(jet::SyntaxError, QStringLiteral("Syntax error in query expression '%1'.").arg(sql));
    return Statement(s);
}

Statement Connection::cached(const QString& sql) const {
    refuseWithinCheck();
    auto it = pool_.find(sql);
    if (it != pool_.end()) {
        Statement s = std::move(it->second.statements.back());
        it->second.statements.pop_back();
        if (it->second.statements.empty()) pool_.erase(it);
        --pooled_;
        return s;
    }
    return prepare(sql);
}

void Connection::giveBack(const QString& sql, Statement&& stmt) const {
    constexpr int kMaxPooled = 64;
    if (!db_ || !stmt) return;  // finalized by the Statement
    sqlite3_reset(stmt.get());
    sqlite3_clear_bindings(stmt.get());
    if (pooled_ >= kMaxPooled) {
        auto oldest = pool_.begin();
        for (auto it = pool_.begin(); it != pool_.end(); ++it)
            if (it->second.used < oldest->second.used) oldest = it;
        oldest->second.statements.pop_back();
        if (oldest->second.statements.empty()) pool_.erase(oldest);
        --pooled_;
    }
    Pooled& entry = pool_[sql];
    entry.statements.push_back(std::move(stmt));
    entry.used = ++poolClock_;
    ++pooled_;
}

TranslatedQuery Connection::translate(const QString& jetSql) const {
    checkSchema();
    auto it = translations_.constFind(jetSql);
    if (it != translations_.constEnd()) return *it;
    const TranslatedQuery q = JetSqlTranslator::translate(
        jetSql,
        [this](const QString& table, const QString& column) {
            const std::optional<TableDef> def = tableDef(table);
            if (!def) return false;
            const FieldDef* f = def->field(column);
            return f && schema::isTextType(f->type);
        },
        sqlite3_limit(db(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    if (translations_.size() >= 256) translations_.clear();
    translations_.insert(jetSql, q);
    return q;
}

void Connection::exec(const QString& sql) const {
    Statement s = prepare(sql);
    run(s);
}

void Connection::run(const Statement& stmt) const {
    const size_t mark = startStatement(stmt.get());
    int rc = firstStep(stmt.get());
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_DONE) {
        sqlite3_reset(stmt.get());
        statementFailed(mark);
        raise(rc);
    }
    sqlite3_reset(stmt.get());
}

size_t Connection::startStatement(sqlite3_stmt* stmt) const {
    refuseWithinCheck();
    noteEngineRollback();
    // Run now, a write would commit on its own, outside the transaction the caller still counts on.
    if (engineEnded_ && !sqlite3_stmt_readonly(stmt)) raiseTransactionEnded();
    return rows_.startStatement(db_ && !sqlite3_get_autocommit(db_));
}

int Connection::firstStep(sqlite3_stmt* stmt) const {
    // A statement that takes the write lock first waits here for a keeper of the file to let go,
    // and keeps it from taking the lock meanwhile: SQLite's own wait would sleep past the moment.
    if (givesWay_ || readOnly_ || !db_ || sqlite3_stmt_readonly(stmt) ||
        sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE) {
        return sqlite3_step(stmt);
    }
    // The first write of a transaction begun as a read: the turn is held until it ends.
    if (transLevel_ > 0 && !programTurn_) {
        programTurn_.emplace(path_, std::chrono::milliseconds(busyMs_));
        return sqlite3_step(stmt);
    }
    const WriteTurns::ProgramWrite turn(path_, std::chrono::milliseconds(busyMs_));
    return sqlite3_step(stmt);
}

void Connection::giveWay() {
    givesWay_ = true;
    sqlite3_busy_handler(
        db(),
        [](void* self, int tries) {
            const auto* c = static_cast<const Connection*>(self);
            if (tries >= kGiveWayBusyMs || (!c->committing_ && WriteTurns::programWaits(c->path_))) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        },
        this);
}

bool Connection::othersWaitToWrite() const { return WriteTurns::programWaits(path_); }

bool Connection::othersWriting() const { return WriteTurns::programBusy(path_); }

std::optional<std::chrono::steady_clock::duration> Connection::othersWriteIn() const {
    return WriteTurns::nextWriteIn(path_);
}

void Connection::endTurn() {
    programTurn_.reset();
    if (!holdsTurn_) return;
    holdsTurn_ = false;
    WriteTurns::keeperLetsGo(path_);
}

void Connection::statementFailed(size_t mark) const {
    noteEngineRollback();
    if (!engineEnded_) rows_.undoTo(mark);
}

void Connection::noteEngineRollback() const {
    if (transLevel_ > 0 && !engineEnded_ && db_ && sqlite3_get_autocommit(db_)) {
        engineEnded_ = true;
        ++rollbacks_;
        rows_.rollbackAll();
    }
}

long long Connection::localStamp() const {
    noteEngineRollback();
    // Both only grow, so their sum moves whenever either does.
    return (db_ ? sqlite3_total_changes64(db_) : 0) + rollbacks_;
}

int Connection::busyTimeout() { return busyTimeoutMs; }
void Connection::setBusyTimeout(int milliseconds) { busyTimeoutMs = milliseconds; }

void Connection::setFileCheckInterval(std::chrono::milliseconds interval) { fileCheckInterval = interval; }

quint32 Connection::fileVersion() const {
    const auto now = std::chrono::steady_clock::now();
    if (fileCheckedAt_ != std::chrono::steady_clock::time_point{} && now - fileCheckedAt_ < fileCheckInterval)
        return fileVersion_;
    fileCheckedAt_ = now;
    // The header's change counter, which every commit to the file moves. Read without a lock: a
    // commit that writes it meanwhile is seen at the next read.
    sqlite3_file* file = nullptr;
    unsigned char b[4];
    if (db_ && sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods && file->pMethods->xRead(file, b, 4, 24) == SQLITE_OK) {
        fileVersion_ = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
    } else {
        ++fileVersion_;  // unknown: taken as changed
    }
    return fileVersion_;
}

int Connection::tableId(const QString& table) const { return rows_.tableId(table.toUtf8().constData()); }

void Connection::recordsetClosed() const {
    // Once no recordset holds a row id, nothing needs to know which row it named.
    if (--recordsets_ == 0 && transLevel_ == 0) rows_.forgetEpochs();
}

int Connection::authorize(void* self, int action, const char* table, const char*, const char*, const char*) {
    auto* c = static_cast<Connection*>(self);
    const int before = c->lastAuthAction_;
    c->lastAuthAction_ = action;
    // A virtual table's drop asks for its deletion as well (see configure).
    const bool dropping =
        before == SQLITE_DROP_TABLE || before == SQLITE_DROP_TEMP_TABLE || before == SQLITE_DROP_VTABLE;
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            break;
        default:
            // Anything else may change the schema (or take back a change), now or when it runs.
            c->schemaSure_ = false;
    }
    const bool userTable = table && sqlite3_strnicmp(table, "sqlite_", 7) != 0;
    return action == SQLITE_DELETE && userTable && !dropping ? SQLITE_IGNORE : SQLITE_OK;
}

int Connection::onTransactionEnd(void* self) {
    // A write transaction's end lets other connections change the schema again.
    static_cast<Connection*>(self)->schemaSure_ = false;
    return 0;
}

int Connection::onCommit(void* self) {
    const auto* c = static_cast<const Connection*>(self);
    onTransactionEnd(self);
    // While the caller holds a transaction, only its own commit goes ahead: any other is a
    // statement that would commit on its own after the engine ended the transaction, and
    // becomes a rollback.
    return c->transLevel_ > 0 && !c->committing_ ? 1 : 0;
}

void Connection::onRowChange(void* self, int op, const char* database, const char* table, long long rowid) {
    const auto* c = static_cast<const Connection*>(self);
    if (std::strcmp(database, "main") != 0) return;
    // A virtual table writes out what it held while this connection commits (a text index):
    // the engine has left the transaction for the commit then, not ended it.
    if (!c->committing_) c->noteEngineRollback();
    // No recordset reads the layer's own tables (the text indexes write many rows).
    if (sqlite3_strnicmp(table, "__klv", 5) == 0) return;
    if (op == SQLITE_DELETE) {
        if (c->recordsets_ > 0) c->rows_.deleted(c->rows_.tableId(table), rowid);
    } else if (op == SQLITE_INSERT && !sqlite3_get_autocommit(c->db_)) {
        // Taken back should the transaction be rolled back.
        c->rows_.inserted(c->rows_.tableId(table), rowid);
    }
}

void Connection::checkSchema() const {
    // While this connection holds the write lock no other can change the schema, and a change of
    // its own clears schemaSure_ (see authorize): one check serves the whole write transaction.
    if (schemaSure_ && db_ && sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE) return;
    if (!schemaVersionStmt_) schemaVersionStmt_ = prepare(QStringLiteral("PRAGMA schema_version"));
    sqlite3_stmt* s = schemaVersionStmt_.get();
    const int rc = sqlite3_step(s);
    const int version = rc == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_reset(s);
    if (rc != SQLITE_ROW) raise(rc);
    if (version != schemaVersion_) {
        schemaChanged();
        schemaVersion_ = version;
    }
    schemaSure_ = sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE;
}

QStringList Connection::tableNames() const {
    checkSchema();
    if (!namesCached_) {
        names_.clear();
        Statement s =
            prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const QString name =
                jettext::textFromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
            if (!schema::isSystemTable(name)) names_ << name;
        }
        if (rc != SQLITE_DONE) raise(rc);
        namesCached_ = true;
    }
    return names_;
}

const ColumnsInfo& Connection::columns(const QString& sql, sqlite3_stmt* stmt, int first,
                                       const TableDef* table) const {
    auto it = columns_.constFind(sql);
    if (it != columns_.constEnd()) return *it;
    ColumnsInfo info;
    const int n = sqlite3_column_count(stmt);
    for (int i = first; i < n; ++i) {
        const QString name = jettext::textFromUtf8(sqlite3_column_name(stmt, i));
        const int at = i - first;
        info.names << name;
        if (!info.exact.contains(name)) info.exact.insert(name, at);
        const QString folded = name.toCaseFolded();
        if (!info.folded.contains(folded)) info.folded.insert(folded, at);
        FieldDef f;
        const char* decl = sqlite3_column_decltype(stmt, i);
        info.known << (decl && schema::parseColumnType(jettext::textFromUtf8(decl), f));
        info.types << f.type;
        int col = -1;
        if (table) {
            for (int c = 0; c < table->fields.size(); ++c) {
                if (table->fields[c].name.compare(name, Qt::CaseInsensitive) == 0) col = c;
            }
        }
        info.defIndex << col;
    }
    if (columns_.size() >= 256) columns_.clear();
    return *columns_.insert(sql, info);
}

std::optional<TableDef> Connection::tableDef(const QString& name, bool check) const {
    if (check) checkSchema();
    const QString key = name.toCaseFolded();
    auto it = tableCache_.constFind(key);
    if (it != tableCache_.constEnd()) return *it;
    std::optional<TableDef> result;
    for (const QString& t : tableNames()) {
        if (t.compare(name, Qt::CaseInsensitive) != 0) continue;
        TableDef def;
        def.name = t;
        const QByteArray tn = t.toUtf8();
        Statement cols = prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid"));
        sqlite3_bind_text(cols.get(), 1, tn.constData(), static_cast<int>(tn.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(cols.get()) == SQLITE_ROW) {
            FieldDef f;
            f.name = jettext::textFromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(cols.get(), 0)));
            const QString type =
                jettext::textFromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(cols.get(), 1)));
            if (!schema::parseColumnType(type, f)) {
                f.type = DataType::Memo;
                f.allowZeroLength = true;
            }
            def.fields << f;
        }
        Statement idx = prepare(QStringLiteral(
            "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 ORDER BY rowid"));
        sqlite3_bind_text(idx.get(), 1, tn.constData(), static_cast<int>(tn.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(idx.get()) == SQLITE_ROW) {
            const QString sqlName =
                jettext::textFromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(idx.get(), 0)));
            const char* sqlText = reinterpret_cast<const char*>(sqlite3_column_text(idx.get(), 1));
            IndexDef index;
            if (!sqlText || !schema::parseIndexName(sqlName, index.name, index.primary)) continue;
            index.unique = QByteArray(sqlText).startsWith("CREATE UNIQUE");
            const QByteArray in = sqlName.toUtf8();
            Statement ic = prepare(QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"));
            sqlite3_bind_text(ic.get(), 1, in.constData(), static_cast<int>(in.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(ic.get()) == SQLITE_ROW) {
                index.fields << jettext::textFromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(ic.get(), 0)));
            }
            def.indexes << index;
        }
        result = def;
        break;
    }
    tableCache_.insert(key, result);
    return result;
}

QString Connection::readSystemValue(const QString& name) const {
    Statement s = prepare(QStringLiteral("SELECT value FROM %1 WHERE name = ?1")
                              .arg(schema::quoteIdent(QLatin1String(schema::kSystemTable))));
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(s.get(), 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW)
        return jettext::textFromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    if (rc != SQLITE_DONE) raise(rc);
    return QString();
}

void Connection::writeSystemValue(const QString& name, const QString& value) {
    const QString table = schema::quoteIdent(QLatin1String(schema::kSystemTable));
    Statement s =
        prepare(value.isNull()
                    ? QStringLiteral("DELETE FROM %1 WHERE name = ?1").arg(table)
                    : QStringLiteral("INSERT OR REPLACE INTO %1 (name, value) VALUES (?1, ?2)").arg(table));
    const QByteArray n = name.toUtf8();
    const QByteArray v = value.toUtf8();
    sqlite3_bind_text(s.get(), 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    if (!value.isNull())
        sqlite3_bind_text(s.get(), 2, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    run(s);
}

bool Connection::hasPassword() const { return !readSystemValue(QStringLiteral("pwd")).isEmpty(); }

bool Connection::checkPassword(const QString& password) const {
    const QString stored = readSystemValue(QStringLiteral("pwd"));
    if (stored.isEmpty()) return password.isEmpty();
    try {
        return klv::PasswordMatchesDigest(password, stored);
    } catch (const std::exception&) {
        throw DaoError(jet::ReservedError, QStringLiteral("The password digest could not be computed."));
    }
}

void Connection::setPassword(const QString& password) {
    if (password.isEmpty()) {
        writeSystemValue(QStringLiteral("pwd"), QString());
        return;
    }
    QString digest;
    try {
        digest = klv::MakePasswordDigest(password, kPasswordDigestRounds);
    } catch (const std::exception&) {
        throw DaoError(jet::ReservedError, QStringLiteral("The password digest could not be computed."));
    }
    writeSystemValue(QStringLiteral("pwd"), digest);
}

QString Connection::passwordFromConnect(const QString& connect) {
    // ";pwd=secret" among other ";key=value" entries; the key without case.
    for (const QString& part : connect.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0) {
            return part.mid(eq + 1);
        }
    }
    return QString();
}

void Connection::requireTransaction() {
    noteEngineRollback();
    if (transLevel_ == 0) {
        throw DaoError(
            jet::NoTransaction,
            QStringLiteral("You tried to commit or rollback a transaction without first beginning a "
                           "transaction."));
    }
}

void Connection::beginTrans(bool immediate) {
    noteEngineRollback();
    // A level begun now would start a transaction of its own, whose commit nothing holds back.
    if (engineEnded_) raiseTransactionEnded();
    if (transLevel_ == 0 && givesWay_) {
        if (!WriteTurns::keeperTakes(path_))
            throw DaoError(jet::Locked, QStringLiteral("Could not update; currently locked."));
        holdsTurn_ = true;
        try {
            exec(readOnly_ ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        } catch (...) {
            endTurn();
            throw;
        }
    } else if (transLevel_ == 0) {
        const bool write = immediate && !readOnly_;
        if (write) programTurn_.emplace(path_, std::chrono::milliseconds(busyMs_));
        try {
            exec(write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
        } catch (...) {
            endTurn();
            throw;
        }
    } else {
        exec(QStringLiteral("SAVEPOINT klv_t%1").arg(transLevel_ + 1));
    }
    rows_.beginLevel(transLevel_ == 0);
    ++transLevel_;
}

void Connection::commitTrans() {
    requireTransaction();
    // Never reported as done: what the transaction wrote is gone. The caller rolls back.
    if (engineEnded_) raiseTransactionEnded();
    if (transLevel_ == 1) {
        committing_ = true;
        const auto done = qScopeGuard([this] { committing_ = false; });
        exec(QStringLiteral("COMMIT"));
    } else {
        exec(QStringLiteral("RELEASE klv_t%1").arg(transLevel_));
    }
    --transLevel_;
    if (transLevel_ == 0) {
        endTurn();
        rows_.commitAll();
        if (recordsets_ == 0) rows_.forgetEpochs();
    } else {
        rows_.releaseLevel();
    }
}

void Connection::rollback() {
    noteEngineRollback();
    if (engineEnded_) {
        // SQLite ended the transaction itself: nothing is left to undo, each level owed ends here.
        if (--transLevel_ == 0) {
            engineEnded_ = false;
            endTurn();
        }
        schemaChanged();
        return;
    }
    requireTransaction();
    if (transLevel_ == 1) {
        exec(QStringLiteral("ROLLBACK"));
    } else {
        exec(QStringLiteral("ROLLBACK TO klv_t%1").arg(transLevel_));
        exec(QStringLiteral("RELEASE klv_t%1").arg(transLevel_));
    }
    --transLevel_;
    if (transLevel_ == 0) endTurn();
    ++rollbacks_;
    rows_.rollbackLevel();
    if (transLevel_ == 0 && recordsets_ == 0) rows_.forgetEpochs();
    schemaChanged();
}

}  // namespace dao::detail
