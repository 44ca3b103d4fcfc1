#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "platform/dao/DaoTypes.h"

namespace dao {

namespace detail {
class Connection;
struct TranslatedQuery;
}  // namespace detail

// The current row of a pass over a result (QueryDef::ReadRows), read straight off the engine:
// valid only during the call that hands it over.
class RowValues {
public:
    explicit RowValues(void* stmt) : stmt_(stmt) {}
    bool IsNull(int column) const;
    // 0 for Null.
    int Int(int column) const;
    // "" for Null.
    QString Text(int column) const;
    // The text's UTF-8 bytes as the engine holds them, without a copy: valid until the pass moves
    // to the next row. Empty for Null.
    QByteArrayView Utf8(int column) const;

private:
    void* stmt_;
};

// A temporary query definition: the text with its "PARAMETERS ...;" head, and the values set
// for the parameters. Nothing of it is stored in the database file.
class QueryDef {
public:
    QueryDef(std::shared_ptr<detail::Connection> connection, const QString& sql);
    ~QueryDef();
    QueryDef(const QueryDef&) = delete;
    QueryDef& operator=(const QueryDef&) = delete;

    QString SQL() const { return sql_; }
    // Declared parameter names in declaration order.
    QStringList Parameters() const;
    // Sets a declared parameter by name, without regard to case (3265 for an unknown name).
    // An invalid QVariant is Null.
    void SetParameter(const QString& name, const QVariant& value);
    QVariant Parameter(const QString& name) const;

    // 3061 when a parameter the statement uses has no value.
    RecordsetPtr OpenRecordset();
    // Reads a select's rows once, in order, and hands each to each; nothing is kept, so a long
    // result read once costs no more memory than one row. The result is read-only and what
    // this connection writes during the pass may or may not be seen. Errors of each end the
    // pass and go to the caller.
    void ReadRows(const std::function<void(const RowValues&)>& each);
    long long Execute();
    long long RecordsAffected() const { return recordsAffected_; }
    void Close();

private:
    std::shared_ptr<detail::Connection> connection_;
    QString sql_;
    std::unique_ptr<detail::TranslatedQuery> query_;
    QList<QVariant> values_;
    QList<bool> set_;
    long long recordsAffected_ = 0;
};

}  // namespace dao
