#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "platform/dao/DaoTypes.h"

namespace dao {

// A session of the engine: a name, a user, the databases opened in it and their transactions.
class Workspace : public std::enable_shared_from_this<Workspace> {
public:
    Workspace(QString name, QString user);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    QString Name() const { return name_; }
    QString UserName() const { return user_; }
    bool IsOpen() const { return open_; }

    // As DBEngine::OpenDatabase, with the database kept in this workspace.
    DatabasePtr OpenDatabase(const QString& path, bool exclusive = false, bool readOnly = false,
                             const QString& connect = QString());
    // The databases still open in this workspace, in opening order.
    QList<DatabasePtr> Databases() const;

    // A transaction covers every database open in the workspace. immediate takes the write lock
    // at once, so an identifier read inside the transaction cannot be taken by another process.
    void BeginTrans(bool immediate = false);
    void CommitTrans();
    void Rollback();

    // Closes every database of the workspace (rolling back open transactions).
    void Close();

    // Used by the engine: registers a database opened for this workspace.
    void adopt(const DatabasePtr& db);

private:
    QString name_;
    QString user_;
    bool open_ = true;
    QList<std::weak_ptr<Database>> databases_;
};

}  // namespace dao
