// The current document database: its process-wide state and the news of what happens to it.
#pragma once

// Which database is current, the file actually opened, the one open connection and how it
// was opened, and the flags the windows share about it. Only the database layer writes the
// connection fields. Windows learn what happened from CurrentDatabase's signals; the logic
// never calls into a window to say so.

#include <QList>
#include <QObject>
#include <QString>

#include "platform/dao/DaoTypes.h"

namespace klv {

// Bits of DbState::OpenWindowFlags.
namespace openwindow {
inline constexpr int Explorer = 1;
inline constexpr int QuickSearch = 2;
inline constexpr int AdvancedSearch = 4;
inline constexpr int ScanCommand = 8;
}  // namespace openwindow

struct DbState {
    QString CurrentDbPath;       // the current database; empty when none
    QString WorkingDbPath;       // the file actually open: the database or its working copy
    dao::DatabasePtr CurrentDb;  // the one open connection, in the default workspace
    bool DbReadOnly = false;
    dao::WorkspacePtr MainWorkspace;  // "MainWs", kept for the run once made
    bool DbConnected = false;         // False while a connect is under way or failed
    QString CurrentLoginName;
    // The user passed the login of the current database. The typed password itself is
    // checked and wiped; nothing keeps it.
    bool LoginPassed = false;
    QString NewDatabasePath;  // the database last created with the New dialog
    int OpenWindowFlags = 0;
    bool ScanDirsTableFound = false;
};

// What happened to the objects an item announcement names.
enum class ItemChange { Changed, Added, Removed };

// One change of the cabinet and folder hierarchy, as trees keyed by container paths follow it:
// what lay at or below oldPath lies at or below newPath now (empty: it is gone). With oldPath
// equal to newPath only the rows directly inside that container came or went.
struct PathChange {
    QString oldPath;
    QString newPath;
};

class CurrentDatabase : public QObject {
    Q_OBJECT
public:
    DbState state;

signals:
    // A connection to path was opened and path is current.
    void opened(const QString& path);
    // The connection was released and no database is current.
    void closed();
    // The current database path can no longer be reached; windows that show it unload.
    void lost(const QString& path);
    // The database the user works in is now path (empty: none): the caption and the
    // notification-area tip follow it.
    void currentChanged(const QString& path);
    // The user passed, or has not passed, a login of the current database.
    void loginChanged(bool passed);
    // The whole contents shown are of another database now (or of none): the explorer fills
    // again from the current database.
    void contentsReplaced();
    // Something the enabled commands depend on changed.
    void stateChanged();
    void readOnlyChanged(bool readOnly);
    // The one announcement of item news: these Object rows were changed, added or removed.
    // Whoever changes an item announces it once (AnnounceObjects); every open list (the
    // explorer's, the reminder and to-do lists, the search and scan windows) follows from it.
    void objectsChanged(const QList<qint32>& ids, klv::ItemChange what);
    // The hierarchy news that comes with item news when cabinets or folders were renamed,
    // moved or deleted, or rows moved between containers: the items themselves are announced
    // through objectsChanged; a tree re-keys its nodes and a list that shows one of the
    // containers named fills again.
    void containersChanged(const QList<klv::PathChange>& changes);
};

// The one current database of the process.
CurrentDatabase& currentDatabase();
DbState& dbstate();

// Announces what happened to these objects of the current database; nothing for no ids.
void AnnounceObjects(const QList<qint32>& ids, ItemChange what);

// Announces changes of the hierarchy of the current database; nothing for no changes.
void AnnounceContainers(const QList<PathChange>& changes);

// Whether item or hierarchy news was announced while it lived: whether a command changed anything.
class NewsSeen {
public:
    NewsSeen();
    ~NewsSeen();
    NewsSeen(const NewsSeen&) = delete;
    NewsSeen& operator=(const NewsSeen&) = delete;
    bool any() const { return any_; }

private:
    QMetaObject::Connection items_;
    QMetaObject::Connection containers_;
    bool any_ = false;
};

// True while CurrentDb holds an open connection.
bool HasOpenConnection();

}  // namespace klv
