#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "platform/dao/DaoTypes.h"
#include "platform/dao/TableDef.h"

namespace dao {

namespace detail {
class Connection;
}

// An open document database. Held by DatabasePtr; recordsets and query definitions keep the
// connection alive, and fail with 3420 once the database was closed. Every member throws DaoError.
class Database : public std::enable_shared_from_this<Database> {
public:
    explicit Database(std::shared_ptr<detail::Connection> connection);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Full path of the file.
    QString Name() const;
    QString Connect() const;
    bool ReadOnly() const;
    bool Exclusive() const;
    bool IsOpen() const;
    // Rolls back an open transaction and closes the file.
    void Close();

    // The user tables read back from the file: columns in creation order with their types,
    // widths and zero-length rules, and the indexes. The engine's own tables are not listed.
    QList<TableDef> TableDefs() const;
    bool HasTable(const QString& name) const;
    // Definition of one table (name without regard to case); 3265 when there is none.
    TableDef GetTableDef(const QString& name) const;
    // Creates a table with its columns and indexes (3010 when the name is taken).
    void AppendTable(const TableDef& def);
    // Adds a column at the end of an existing table (3191 when the name is taken).
    void AppendField(const QString& table, const FieldDef& field);
    // Adds an index to an existing table (3284 when the name is taken, 3022 when a unique index
    // meets duplicate rows).
    void AppendIndex(const QString& table, const IndexDef& index);

    // Changes the database password; old must be the current one (3031). An empty new password
    // removes it. Only a salted digest is kept in the file.
    void NewPassword(const QString& oldPassword, const QString& newPassword);

    // A table name, or a query text in the engine's dialect. A text with a parameter head needs
    // CreateQueryDef instead (3061 for parameters that are used).
    RecordsetPtr OpenRecordset(const QString& source);
    // A temporary query definition: never stored in the file.
    QueryDefPtr CreateQueryDef(const QString& sql);
    // Runs an action query; returns the number of rows it changed (also RecordsAffected).
    long long Execute(const QString& sql);
    long long RecordsAffected() const;

    // Transactions nest. immediate (outermost level only) takes the write lock at once: use it
    // when a new identifier is read and its row inserted, so another process cannot take the same one.
    void BeginTrans(bool immediate = false);
    void CommitTrans();
    void Rollback();
    int TransactionLevel() const;

    // Stops what this connection is running, from any thread: the statement fails with an error
    // (3059), a call of our SQL functions under way in it too.
    void Interrupt();
    // While set, a long statement asks check now and then, on the thread that runs it (a long call
    // of our SQL functions too), and ends with 3059 once it answers true; see
    // Connection::setProgressCheck. Empty removes it.
    void SetProgressCheck(std::function<bool()> check);

    // The engine's page cache of this connection, in KiB: the most of the file it keeps in memory,
    // and so the most a transaction changes before the engine writes pages out ahead of the commit.
    int CacheKiB() const;
    void SetCacheKiB(int kib);

    // Used by the other classes of the layer.
    const std::shared_ptr<detail::Connection>& connection() const { return connection_; }

private:
    std::shared_ptr<detail::Connection> connection_;
};

// While one lives, the statements of its database read the file under one read lock, taken once,
// where each statement would take and let go of its own (a few calls to the system each, more than
// a short read's own work). Another connection's commit waits until it ends: it is held over a run
// of short reads that belong together, never while the window waits for the user. Within a
// transaction, which holds the lock already, it does nothing.
class HeldRead {
public:
    explicit HeldRead(const Database& db);
    ~HeldRead();
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

}  // namespace dao
