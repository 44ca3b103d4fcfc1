// The program's process-wide state outside the current database: start-up, the item clipboard
// and the selection the dialogs work on. The explorer keeps its own selection in its state.
#pragma once

#include <QList>
#include <QString>

#include "platform/volumes/NotedMedium.h"

namespace klv {

// One cabinet, folder or item that a command of the item clipboard or the delete command
// works on, as the selection read it from its row.
struct SelectedItem {
    qint32 ObjectID = 0;
    QString ObjectType;
    QString ObjectContainer;
    QString ObjectName;
    // The user already agreed to delete it although it is not empty; nobody asks again.
    bool confirmed = false;
};

// A folder remembered from an earlier choice, with the medium it lay on then: a dialog that
// opens on it writes there only while that medium is still there, as if just chosen.
struct RememberedFolder {
    QString path;  // "" when none
    NotedMedium medium;
};

// What Paste does with the items on the clipboard.
enum class ClipboardOperation { None = 0, Copy = 1, Cut = 2 };

struct AppState {
    // True while the start-up sequence runs; the main window refuses to close meanwhile.
    bool StartingUp = false;
    // The database to connect when the main window, started minimised, is first restored.
    QString PendingDbPath;
    // Cut or Copy put items on the item clipboard; Paste empties it. The delete commands keep
    // their list apart, so a Delete never changes what a later Paste does.
    bool ClipboardFull = false;
    QList<SelectedItem> SelectedItems;
    ClipboardOperation Clipboard = ClipboardOperation::None;
    // The catalogue the clipboard's ObjectIDs belong to: in another one the same numbers name
    // other rows.
    QString ClipboardDatabase;
    // The container path the folder picker returned last; "" after Cancel.
    QString SelectedFolderPath;
    // The objects a dialog works on.
    QList<qint32> SelectedObjectIds;
    // The folder last chosen for relocation, the start folder of the next browse.
    QString LastRelocateFolder;
    // The destination last chosen in the archive and migrate dialog; kept for the program's run.
    RememberedFolder LastArchiveFolder;
    // The folder last chosen in the publish dialog; kept for the program's run.
    RememberedFolder LastPublishFolder;
};

AppState& appstate();

}  // namespace klv
