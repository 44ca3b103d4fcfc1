// The program's process-wide state outside the current database: start-up, the item clipboard
// and the selection the dialogs work on. The explorer keeps its own selection in its state.
#pragma once

#include <QList>
#include <QString>

namespace klv {

struct AppState {
    // True while the start-up sequence runs; the main window refuses to close meanwhile.
    bool StartingUp = false;
    // The database to connect when the main window, started minimised, is first restored.
    QString PendingDbPath;
    // Cut or Copy put items on the item clipboard; Paste empties it.
    bool ClipboardFull = false;
    // The objects a dialog works on.
    QList<qint32> SelectedObjectIds;
    // The folder last chosen for relocation, the start folder of the next browse.
    QString LastRelocateFolder;
};

AppState& appstate();

}  // namespace klv
