// The main window's side of the Properties dialog: its Properties and Annotate commands (menu,
// F4, toolbar button, the item pop-up) and the dialog installed for the other windows that
// open it (the reminder lists, the openers).
#include <QAction>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/properties/ui/Properties.h"
#include "app/scan/ui/ScanDirs.h"
#include "app/search/ui/frmOptions.h"
#include "app/search/ui/frmSearch.h"
#include "app/shell/ItemCommands.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

// The cabinet or folder whose own path is key (the explorer tree's node key); 0 when none.
qint32 containerAt(const QString& key) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    // Only a key with a trailing backslash can name a container; any other key, or no open
    // database, gives 0.
    if (!db || !key.endsWith(QLatin1Char('\\'))) return 0;
    const QString inner = key.chopped(1);
    // For the key "A\B\", inner is "A\B", cut is 1, name is "B" and the query gets the container
    // "A\" with its backslash kept. For "A\", cut is -1, so "A" is looked up as a cabinet.
    const qsizetype cut = inner.lastIndexOf(QLatin1Char('\\'));
    const QString name = inner.mid(cut + 1);
    const dao::RecordsetPtr rs =
        cut < 0 ? QueryObjectsByNameAndType(db, name, QString::fromLatin1(objtype::Cabinet), QString())
                : QueryObjectsByContainerAndName(db, inner.left(cut + 1), name, QString());
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const ObjectRecord r = ReadObjectRecord(*rs);
        // Rows of other types are passed over, so the first container found decides the result.
        if (IsContainer(r.ObjectType)) return r.ObjectID;
    }
    return 0;
}

}  // namespace

// The windows are tried in a fixed order: scan, quick search, advanced search, explorer. The first
// that exists and has its flag set supplies the IDs, even if its own list is empty. The scan flag
// comes first because scanCommand raises it just for the length of one pop-up command.
QList<qint32> FrmMain::propertiesSelection() {
    if (scan_ && (dbstate().OpenWindowFlags & openwindow::ScanCommand)) return scan_->Scan_GetObjectList();
    if (search_ && (dbstate().OpenWindowFlags & openwindow::QuickSearch)) {
        QList<qint32> ids;
        for (const ListRow& row : search_->selectedListRows()) ids << row.objectId;
        return ids;
    }
    if (advanced_ && (dbstate().OpenWindowFlags & openwindow::AdvancedSearch)) {
        QList<qint32> ids;
        for (const ListRow& row : advanced_->selectedListRows()) ids << row.objectId;
        return ids;
    }
    if (!form1_ || !(dbstate().OpenWindowFlags & openwindow::Explorer)) return {};
    const ExplorerState& state = form1_->state();
    QList<qint32> ids = state.selectedObjectIds();
    if (ids.isEmpty() || state.selectionFromTree()) {
        // A selection made in the tree is replaced by the tree node itself. If the key resolves to
        // no container (0), the IDs read above stay as they are.
        if (const qint32 node = containerAt(state.currentKey())) ids = {node};
    }
    return ids;
}

void FrmMain::Properties_click(bool annotateOnly) {
    runUpdatingCommandState([&] {
        showOnSelection(propertiesSelection(), [&](const QList<qint32>& ids, QWidget* owner) {
            ShowProperties(ids, annotateOnly, owner);
        });
    });
}

void FrmMain::wireProperties() {
    // This dialog takes its IDs from appstate().SelectedObjectIds, not from propertiesSelection(),
    // so a caller must fill that list before opening it.
    InstallPropertiesDialog([] { ShowProperties(appstate().SelectedObjectIds, false, MainWindow()); });
    const auto properties = [this] { Properties_click(false); };
    const auto annotate = [this] { Properties_click(true); };
    on(QStringLiteral("mnutool_properties"), properties);
    on(QStringLiteral("Toolbar2.Properties"), [this, properties] { runToolbarButton(properties); });
    popupCommand(22, properties);
    on(QStringLiteral("mnuedit_annotate"), annotate);
    popupCommand(26, annotate);
}

}  // namespace klv
