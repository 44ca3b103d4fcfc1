#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dao/JetSqlTranslator.h"
#include "platform/dao/RowIdentity.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/WriteTurns.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dao::detail {

// A prepared statement, finalized with its owner.
class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* s) : stmt_(s) {}
    ~Statement();
    Statement(Statement&& o) noexcept : stmt_(o.stmt_) { o.stmt_ = nullptr; }
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// The columns of a result, worked out once per statement text.
struct ColumnsInfo {
    QStringList names;
    QHash<QString, int> exact;   // name as given -> column
    QHash<QString, int> folded;  // case-folded name -> column
    QList<DataType> types;
    QList<bool> known;    // the column is a table column of one of our types
    QList<int> defIndex;  // column -> column of the one table, -1 when none
};

// The SQLite connection of one open document database, shared by the Database object, its
// query definitions and its recordsets.
class Connection {
public:
    // application_id of a document database ("KLVD").
    static constexpr int kApplicationId = 0x4B4C5644;

    // For repair, which reads no data out to the caller: the password is checked only when one is
    // given, and a file cut short is read as far as it goes (the engine refuses it otherwise at the
    // first read of the schema, before anything of it can be saved).
    enum class Opening { ForUse, ForRepair };
    static std::shared_ptr<Connection> open(const QString& path, bool exclusive, bool readOnly,
                                            const QString& connect, Opening opening = Opening::ForUse);
    // What a connection proved of its password when it opened: the connect string it gave and the
    // digest the file held then (empty: the file held none).
    // Made only by a connection.
    class Proof {
    public:
        Proof() = default;

    private:
        friend class Connection;
        Proof(QString connect, QString digest) : connect_(std::move(connect)), digest_(std::move(digest)) {}
        QString connect_;
        QString digest_;
    };
    Proof proof() const { return Proof(connect_, provenDigest_); }
    // Another connection to a file, with the connect string of one that proved its password there
    // (a list's reader beside the window's connection): while the file holds the very digest the
    // password was proven against, the proof stands, as the digest's derivation would only give the
    // same answer again, slowly by design; any other digest is checked as open() checks it.
    static std::shared_ptr<Connection> openBeside(const QString& path, bool readOnly, const Proof& proof);
    // A new database at path, which must not exist; with intoEmptyFile an empty file made
    // beforehand (a private temporary) is taken as the place.
    static std::shared_ptr<Connection> create(const QString& path, bool intoEmptyFile = false);
    // Checks that a file is a document database without letting SQLite read it as one (3024, 3343).
    static void checkDocumentFile(const QString& path);
    // The first bytes of a file (fewer at its end), read through the engine's own file layer;
    // nothing when it cannot be opened. The locks this process holds on a catalogue go with any
    // descriptor of the file that is closed, and the engine keeps its own open until they are let
    // go: a file a connection may have open is read only so.
    static std::optional<QByteArray> fileHead(const QString& path, int bytes);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& path() const { return path_; }
    const QString& connect() const { return connect_; }
    bool readOnly() const { return readOnly_; }
    bool exclusive() const { return exclusive_; }
    bool isOpen() const { return db_ != nullptr; }
    void close();

    sqlite3* db() const;  // 3420 once closed
    [[noreturn]] void raise(int rc) const;

    Statement prepare(const QString& sql) const;
    // Statements and translations are kept for reuse: the program runs the same texts again and again.
    Statement cached(const QString& sql) const;
    void giveBack(const QString& sql, Statement&& stmt) const;
    TranslatedQuery translate(const QString& jetSql) const;
    // Columns of a statement (its first `first` columns left out), cached by the statement's text.
    const ColumnsInfo& columns(const QString& sql, sqlite3_stmt* stmt, int first,
                               const TableDef* table) const;
    void exec(const QString& sql) const;
    // Steps a statement to its end; throws on error.
    void run(const Statement& stmt) const;
    // A statement's first step: a write of the program's waits there for a keeper of the file
    // to give way (see WriteTurns.h).
    int firstStep(sqlite3_stmt* stmt) const;
    // Around a statement stepped elsewhere: what a failed statement recorded is taken back. Once
    // the engine ended the caller's transaction, a statement that writes is refused (3246).
    size_t startStatement(sqlite3_stmt* stmt) const;
    void statementFailed(size_t mark) const;

    // Whether what a read returns may have changed since a stamp was taken. The local stamp moves
    // with our own writes and rollbacks and costs nothing. The file's version moves with every
    // commit by any other connection or process; reading it costs a read of the file's header, so
    // it is read again only after the file check interval (5 ms; tests set others).
    static void setFileCheckInterval(std::chrono::milliseconds interval);
    // How long a connection opened from now on waits for another's lock.
    static int busyTimeout();
    static void setBusyTimeout(int milliseconds);
    long long localStamp() const;

    // For a connection that only keeps what can be made again (a text index): it begins a write
    // transaction only while the program's own connections to the file do not write (3218
    // otherwise), waits for others' locks only a moment, and never while the program waits.
    void giveWay();
    // While such a connection holds its transaction: a write of the program's waits for it.
    bool othersWaitToWrite() const;
    // A write of the program's is under way, waits or has just ended.
    bool othersWriting() const;
    // When the program's next write is due, if its writes keep a pace (see WriteTurns).
    std::optional<std::chrono::steady_clock::duration> othersWriteIn() const;
    quint32 fileVersion() const;

    // Row identity for the recordsets (see RowIdentity.h); a recordset counts itself in while open.
    int tableId(const QString& table) const;
    qint64 rowEpoch(int table, qint64 rowid) const { return rows_.epoch(table, rowid); }
    void recordsetOpened() const { ++recordsets_; }
    void recordsetClosed() const;

    // Table definitions read back from the file (cached until the schema changes here).
    std::optional<TableDef> tableDef(const QString& name, bool check = true) const;  // name without case
    QStringList tableNames() const;
    void schemaChanged() const {
        tableCache_.clear();
        namesCached_ = false;
        translations_.clear();
        columns_.clear();
    }

    // Password digest kept in the file.
    bool hasPassword() const;
    bool checkPassword(const QString& password) const;
    void setPassword(const QString& password);
    static QString passwordFromConnect(const QString& connect);

    // Transactions. Once the engine ended the transaction itself (a full disk, for one), begin,
    // commit and every statement that writes fail with 3246 until the caller rolls back each
    // level it began: nothing is written outside the transaction, and no commit reports success.
    void beginTrans(bool immediate);
    void commitTrans();
    void rollback();
    int transactionLevel() const { return transLevel_; }
    // The caller's own COMMIT is under way.
    bool committing() const { return committing_; }

    long long recordsAffected = 0;

    // While set, a statement of this connection asks check every few thousand steps of the
    // engine, and ends with 3059 once it answers true (a write inside a transaction takes the
    // transaction with it). check may let the window take events, but nothing may run on this
    // connection meanwhile: a statement begun from within it is refused (3218).
    // Our SQL functions ask the same check every few thousand steps of a long call (a LIKE over a
    // long text), and end the statement the same way.
    void setProgressCheck(std::function<bool()> check);
    // Ends the statement under way at once, calls of our SQL functions in it included; may be called
    // from any thread. As the engine's own interrupt, it holds for statements begun before the
    // connection is idle again.
    void interrupt();

private:
    Connection() = default;
    void configure();
    void requireTransaction();  // 3034 outside a transaction
    // Counts a transaction SQLite ended itself (a full disk, for one) as a rollback.
    void noteEngineRollback() const;
    // The turn at the lock held for a transaction (a keeper's, or a write of the program's) goes
    // once the transaction ends.
    void endTurn();
    static void onRowChange(void* self, int op, const char* database, const char* table, long long rowid);
    static int onTransactionEnd(void* self);
    static int onCommit(void* self);
    static int onProgress(void* self);
    // What our SQL functions ask in a long call: true ends their statement.
    static bool onFunctionSteps(void* self);
    bool engineInterrupted() const;
    // 3218 for a statement begun while the progress check runs.
    void refuseWithinCheck() const;
    static int authorize(void* self, int action, const char* table, const char*, const char*, const char*);
    // Drops what was read of the schema when another connection changed it.
    void checkSchema() const;
    static std::shared_ptr<Connection> openProven(const QString& path, bool exclusive, bool readOnly,
                                                  const QString& connect, Opening opening,
                                                  const Proof* beside);
    QString readSystemValue(const QString& name) const;
    void writeSystemValue(const QString& name, const QString& value);

    sqlite3* db_ = nullptr;
    QString path_;
    QString connect_;
    QString provenDigest_;  // the digest the password was proven against at the opening
    bool readOnly_ = false;
    bool exclusive_ = false;
    int transLevel_ = 0;
    int busyMs_ = 0;
    std::chrono::steady_clock::time_point busySince_{};  // when the present wait for the file began
    bool givesWay_ = false;
    bool holdsTurn_ = false;
    // A write transaction of the program's holds its turn until it ends, so that no keeper begins
    // among its statements or while it commits.
    mutable std::optional<WriteTurns::ProgramWrite> programTurn_;
    bool committing_ = false;  // the caller's own COMMIT is under way
    mutable QHash<QString, std::optional<TableDef>> tableCache_;
    mutable QStringList names_;
    mutable bool namesCached_ = false;
    mutable Statement schemaVersionStmt_;
    mutable int schemaVersion_ = -1;
    mutable bool schemaSure_ = false;  // schemaVersion_ holds for the write transaction under way
    // Prepared statements given back, by their text; when full, the one given back longest ago goes,
    // so statements run once never keep those run for every row out.
    struct Pooled {
        std::vector<Statement> statements;
        quint64 used = 0;
    };
    mutable std::map<QString, Pooled> pool_;
    mutable int pooled_ = 0;
    mutable quint64 poolClock_ = 0;
    mutable QHash<QString, TranslatedQuery> translations_;
    mutable QHash<QString, ColumnsInfo> columns_;
    mutable RowIdentity rows_;
    mutable int recordsets_ = 0;
    mutable long long rollbacks_ = 0;
    mutable bool engineEnded_ = false;  // SQLite ended the transaction; our levels still count
    mutable quint32 fileVersion_ = 0;
    int lastAuthAction_ = 0;
    std::function<bool()> progressCheck_;
    mutable bool inProgressCheck_ = false;
    FunctionStop functionStop_;
    // interrupt() calls, and how many of them a function has seen the engine let go of.
    std::atomic<quint64> interrupts_{0};
    quint64 interruptsSeen_ = 0;
    mutable std::chrono::steady_clock::time_point fileCheckedAt_{};
};

}  // namespace dao::detail
