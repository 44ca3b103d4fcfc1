#include "platform/dao/Workspace.h"

#include "platform/dao/Connection.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"

namespace dao {

Workspace::Workspace(QString name, QString user) : name_(std::move(name)), user_(std::move(user)) {}

Workspace::~Workspace() = default;

DatabasePtr Workspace::OpenDatabase(const QString& path, bool exclusive, bool readOnly,
                                    const QString& connect) {
    if (!open_) throw DaoError(jet::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    auto db = std::make_shared<Database>(detail::Connection::open(path, exclusive, readOnly, connect));
    adopt(db);
    return db;
}

void Workspace::adopt(const DatabasePtr& db) {
    // Forget databases that were released meanwhile.
    databases_.removeIf([](const std::weak_ptr<Database>& w) {
        auto d = w.lock();
        return !d || !d->IsOpen();
    });
    databases_.append(db);
}

QList<DatabasePtr> Workspace::Databases() const {
    QList<DatabasePtr> out;
    for (const auto& w : databases_) {
        if (auto d = w.lock(); d && d->IsOpen()) out << d;
    }
    return out;
}

void Workspace::BeginTrans(bool immediate) {
    for (const DatabasePtr& d : Databases()) d->BeginTrans(immediate);
}

namespace {

// The databases a commit or rollback ends; none open means no transaction was begun.
QList<DatabasePtr> transactionDatabases(const QList<DatabasePtr>& dbs) {
    if (dbs.isEmpty()) {
        throw DaoError(
            jet::NoTransaction,
            QStringLiteral("You tried to commit or rollback a transaction without first beginning a "
                           "transaction."));
    }
    return dbs;
}

}  // namespace

void Workspace::CommitTrans() {
    for (const DatabasePtr& d : transactionDatabases(Databases())) d->CommitTrans();
}

void Workspace::Rollback() {
    for (const DatabasePtr& d : transactionDatabases(Databases())) d->Rollback();
}

void Workspace::Close() {
    for (const DatabasePtr& d : Databases()) d->Close();
    databases_.clear();
    open_ = false;
}

}  // namespace dao
