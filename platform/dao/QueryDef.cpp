/*
 * Runs one parameterised statement, from translated text to result. The constructor translates the
 * SQL once, SetParameter fills values_ and marks the same index in set_, and each run binds both
 * lists to a statement borrowed from the connection's cache. A select goes out through
 * OpenRecordset as a cursor or through ReadRows as a single pass, while Execute takes the other
 * kinds and records the affected rows. Close drops the translation, after which the three ways to
 * run throw ObjectClosed.
 */
#include "platform/dao/QueryDef.h"

#include <sqlite3.h>

#include "platform/dao/Connection.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetSqlTranslator.h"
#include "platform/dao/JetText.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/RecordsetImpl.h"

namespace dao {

QueryDef::QueryDef(std::shared_ptr<detail::Connection> connection, const QString& sql)
    : connection_(std::move(connection)), sql_(sql) {
    query_ = std::make_unique<detail::TranslatedQuery>(connection_->translate(sql));
    values_.resize(query_->params.size());
    // Kept apart from values_ because an invalid QVariant is a legal value (Null): only this flag
    // tells a parameter set to Null from one never set.
    set_.fill(false, query_->params.size());
}

QueryDef::~QueryDef() = default;

QStringList QueryDef::Parameters() const {
    QStringList names;
    if (query_) {
        for (const auto& p : query_->params) names << p.name;
    }
    return names;
}

void QueryDef::SetParameter(const QString& name, const QVariant& value) {
    // After Close() there is no translation to search, so a known name is also answered with
    // ItemNotFound.
    const int i = query_ ? query_->paramIndex(name) : -1;
    if (i < 0) throw DaoError(jet::ItemNotFound, QStringLiteral("Item not found in this collection."));
    values_[i] = value;
    set_[i] = true;
}

QVariant QueryDef::Parameter(const QString& name) const {
    const int i = query_ ? query_->paramIndex(name) : -1;
    if (i < 0) throw DaoError(jet::ItemNotFound, QStringLiteral("Item not found in this collection."));
    return values_[i];
}

RecordsetPtr QueryDef::OpenRecordset() {
    if (!query_) throw DaoError(jet::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    connection_->db();
    return std::make_shared<Recordset>(detail::RecordsetImpl::open(connection_, *query_, values_, &set_));
}

bool RowValues::IsNull(int column) const {
    return sqlite3_column_type(static_cast<sqlite3_stmt*>(stmt_), column) == SQLITE_NULL;
}

int RowValues::Int(int column) const { return sqlite3_column_int(static_cast<sqlite3_stmt*>(stmt_), column); }

QString RowValues::Text(int column) const {
    auto* s = static_cast<sqlite3_stmt*>(stmt_);
    // The text must be asked for before its length: sqlite3_column_bytes then counts the bytes of
    // the UTF-8 form just produced. Null gives a null pointer.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? jettext::textFromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

QByteArrayView RowValues::Utf8(int column) const {
    auto* s = static_cast<sqlite3_stmt*>(stmt_);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(s, column)) : QByteArrayView();
}

void QueryDef::ReadRows(const std::function<void(const RowValues&)>& each) {
    if (!query_) throw DaoError(jet::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    if (query_->kind != detail::TranslatedQuery::Kind::Select) {
        throw DaoError(jet::InvalidOperation, QStringLiteral("Invalid operation: not a select query."));
    }
    detail::Statement s = connection_->cached(query_->sql);
    detail::bindParameters(s.get(), *query_, values_, &set_);
    // The statement goes back reset however the pass ends, so it holds no lock afterwards.
    struct GiveBack {
        // References suffice, as the guard is declared after s and so is destroyed before it, also
        // when each throws.
        const detail::Connection& conn;
        const QString& sql;
        detail::Statement& stmt;
        ~GiveBack() {
            sqlite3_reset(stmt.get());
            conn.giveBack(sql, std::move(stmt));
        }
    } giveBack{*connection_, query_->sql, s};
    const RowValues row(s.get());
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) each(row);
    if (rc != SQLITE_DONE) connection_->raise(rc);
}

long long QueryDef::Execute() {
    if (!query_) throw DaoError(jet::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    if (query_->kind == detail::TranslatedQuery::Kind::Select) {
        throw DaoError(jet::CannotExecuteSelect, QStringLiteral("Cannot execute a select query."));
    }
    detail::Statement s = connection_->cached(query_->sql);
    detail::bindParameters(s.get(), *query_, values_, &set_);
    connection_->run(s);
    connection_->giveBack(query_->sql, std::move(s));
    if (query_->kind == detail::TranslatedQuery::Kind::Other) connection_->schemaChanged();
    recordsAffected_ = sqlite3_changes64(connection_->db());
    // SQLite's change count still holds the figure of the last insert, update or delete when
    // another kind of statement runs, so it must not be reported here.
    if (query_->kind == detail::TranslatedQuery::Kind::Other) recordsAffected_ = 0;
    connection_->recordsAffected = recordsAffected_;
    return recordsAffected_;
}

// The text, the values and the last affected count stay readable; Parameters() turns empty.
void QueryDef::Close() { query_.reset(); }

}  // namespace dao
