#include "platform/dao/Database.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/dao/Connection.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetSqlTranslator.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/RecordsetImpl.h"
#include "platform/dao/SchemaSql.h"

namespace dao {

namespace {

// Runs DDL as one unit: all of it or nothing.
template <typename Fn>
void atomically(detail::Connection& conn, Fn fn) {
    conn.exec(QStringLiteral("SAVEPOINT klv_ddl"));
    try {
        fn();
    } catch (...) {
        try {
            conn.exec(QStringLiteral("ROLLBACK TO klv_ddl"));
            conn.exec(QStringLiteral("RELEASE klv_ddl"));
        } catch (...) {
        }
        conn.schemaChanged();
        throw;
    }
    conn.exec(QStringLiteral("RELEASE klv_ddl"));
    conn.schemaChanged();
}

void requireWritable(const detail::Connection& conn) {
    conn.db();
    if (conn.readOnly())
        throw DaoError(jet::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
}

}  // namespace

Database::Database(std::shared_ptr<detail::Connection> connection) : connection_(std::move(connection)) {}

Database::~Database() = default;

QString Database::Name() const { return connection_->path(); }
QString Database::Connect() const { return connection_->connect(); }
bool Database::ReadOnly() const { return connection_->readOnly(); }
bool Database::Exclusive() const { return connection_->exclusive(); }
bool Database::IsOpen() const { return connection_->isOpen(); }
void Database::Close() { connection_->close(); }

QList<TableDef> Database::TableDefs() const {
    QList<TableDef> out;
    for (const QString& name : connection_->tableNames()) {
        if (auto def = connection_->tableDef(name)) out << *def;
    }
    return out;
}

bool Database::HasTable(const QString& name) const { return connection_->tableDef(name).has_value(); }

TableDef Database::GetTableDef(const QString& name) const {
    auto def = connection_->tableDef(name);
    if (!def) throw DaoError(jet::ItemNotFound, QStringLiteral("Item not found in this collection."));
    return *def;
}

void Database::AppendTable(const TableDef& def) {
    requireWritable(*connection_);
    schema::checkName(def.name);
    if (HasTable(def.name) || schema::isSystemTable(def.name)) {
        throw DaoError(jet::TableExists, QStringLiteral("Table '%1' already exists.").arg(def.name));
    }
    if (def.fields.isEmpty()) {
        throw DaoError(jet::NoFieldDefined,
                       QStringLiteral("No field defined--cannot append TableDef or Index."));
    }
    for (int i = 0; i < def.fields.size(); ++i) {
        for (int j = 0; j < i; ++j) {
            if (def.fields[i].name.compare(def.fields[j].name, Qt::CaseInsensitive) == 0) {
                throw DaoError(jet::FieldDefinedTwice, QStringLiteral("Cannot define field more than once."));
            }
        }
    }
    int primaries = 0;
    for (int i = 0; i < def.indexes.size(); ++i) {
        if (def.indexes[i].primary && ++primaries > 1) {
            throw DaoError(jet::PrimaryKeyExists, QStringLiteral("Primary key already exists."));
        }
        for (const QString& f : def.indexes[i].fields) {
            if (!def.field(f))
                throw DaoError(jet::ItemNotFound, QStringLiteral("Item not found in this collection."));
        }
        for (int j = 0; j < i; ++j) {
            if (def.indexes[i].name.compare(def.indexes[j].name, Qt::CaseInsensitive) == 0) {
                throw DaoError(jet::IndexExists, QStringLiteral("Index already exists."));
            }
        }
    }
    atomically(*connection_, [&] {
        connection_->exec(schema::createTableSql(def));
        for (const IndexDef& i : def.indexes) connection_->exec(schema::createIndexSql(def.name, i));
    });
}

void Database::AppendField(const QString& table, const FieldDef& field) {
    requireWritable(*connection_);
    const TableDef def = GetTableDef(table);
    if (def.field(field.name))
        throw DaoError(jet::FieldDefinedTwice, QStringLiteral("Cannot define field more than once."));
    atomically(*connection_, [&] {
        connection_->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                              .arg(schema::quoteIdent(def.name), schema::columnSql(field, false)));
    });
}

void Database::AppendIndex(const QString& table, const IndexDef& index) {
    requireWritable(*connection_);
    const TableDef def = GetTableDef(table);
    if (def.index(index.name)) throw DaoError(jet::IndexExists, QStringLiteral("Index already exists."));
    for (const IndexDef& i : def.indexes) {
        if (i.primary && index.primary)
            throw DaoError(jet::PrimaryKeyExists, QStringLiteral("Primary key already exists."));
    }
    for (const QString& f : index.fields) {
        if (!def.field(f))
            throw DaoError(jet::ItemNotFound, QStringLiteral("Item not found in this collection."));
    }
    atomically(*connection_, [&] { connection_->exec(schema::createIndexSql(def.name, index)); });
}

void Database::NewPassword(const QString& oldPassword, const QString& newPassword) {
    requireWritable(*connection_);
    if (!connection_->checkPassword(oldPassword))
        throw DaoError(jet::NotValidPassword, QStringLiteral("Not a valid password."));
    connection_->setPassword(newPassword);
}

RecordsetPtr Database::OpenRecordset(const QString& source) {
    connection_->db();
    const QString text = source.trimmed();
    detail::TranslatedQuery q;
    const bool tableName = !text.isEmpty() && !text.contains(QLatin1Char(' ')) &&
                           !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\t'));
    if (tableName) {
        QString name = text;
        if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
            name = name.mid(1, name.size() - 2);
        if (!HasTable(name)) {
            throw DaoError(
                jet::TableNotFound,
                QStringLiteral("Cannot find the input table or query '%1'. Make sure it exists and that "
                               "its name is spelled correctly.")
                    .arg(name));
        }
        q = JetSqlTranslator::translate(QStringLiteral("select * from [%1]").arg(name));
    } else {
        q = connection_->translate(text);
    }
    return std::make_shared<Recordset>(detail::RecordsetImpl::open(connection_, q, {}, nullptr));
}

QueryDefPtr Database::CreateQueryDef(const QString& sql) {
    connection_->db();
    return std::make_shared<QueryDef>(connection_, sql);
}

void Database::Interrupt() { connection_->interrupt(); }

// The engine keeps a connection's read lock while any statement of it is part way through its
// rows: one stepped to its first row and left there holds it for the others.
struct HeldRead::Held {
    std::shared_ptr<detail::Connection> connection;
    QString sql;
    detail::Statement statement;
};

HeldRead::HeldRead(const Database& db) {
    const std::shared_ptr<detail::Connection>& c = db.connection();
    if (!c->isOpen() || !sqlite3_get_autocommit(c->db())) return;
    auto held = std::make_unique<Held>(Held{c, QStringLiteral("SELECT 1 FROM sqlite_master"), {}});
    held->statement = c->cached(held->sql);
    // Whatever keeps the lock from being taken here is met as ever by the reads themselves.
    if (sqlite3_step(held->statement.get()) != SQLITE_ROW) {
        c->giveBack(held->sql, std::move(held->statement));
        return;
    }
    held_ = std::move(held);
}

HeldRead::~HeldRead() {
    if (held_) held_->connection->giveBack(held_->sql, std::move(held_->statement));
}

void Database::SetProgressCheck(std::function<bool()> check) {
    connection_->setProgressCheck(std::move(check));
}

int Database::CacheKiB() const {
    auto pragma = [this](const char* name) {
        detail::Statement s = connection_->prepare(QStringLiteral("PRAGMA ") + QLatin1String(name));
        const int rc = sqlite3_step(s.get());
        if (rc != SQLITE_ROW) connection_->raise(rc);
        return sqlite3_column_int64(s.get(), 0);
    };
    const qint64 size = pragma("cache_size");
    // A positive size counts pages.
    return int(size < 0 ? -size : size * pragma("page_size") / 1024);
}

void Database::SetCacheKiB(int kib) {
    connection_->exec(QStringLiteral("PRAGMA cache_size = -%1").arg(std::max(1, kib)));
}

long long Database::Execute(const QString& sql) {
    QueryDef q(connection_, sql);
    const long long n = q.Execute();
    connection_->recordsAffected = n;
    return n;
}

long long Database::RecordsAffected() const { return connection_->recordsAffected; }

void Database::BeginTrans(bool immediate) { connection_->beginTrans(immediate); }
void Database::CommitTrans() { connection_->commitTrans(); }
void Database::Rollback() { connection_->rollback(); }
int Database::TransactionLevel() const { return connection_->transactionLevel(); }

}  // namespace dao
