#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "platform/dao/DaoTypes.h"

namespace dao {

namespace detail {
class Connection;
struct TranslatedQuery;
}  // namespace detail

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
