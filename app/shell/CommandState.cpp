#include "app/shell/CommandState.h"

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/ExplorerState.h"
#include "app/explorer/itemops/ItemClipboard.h"
#include "platform/dao/Recordset.h"

namespace klv {

quint32 ComputeCommandState(const CommandSnapshot& s) {
    using namespace commandmask;
    quint32 mask = s.hasDatabasePath ? WithDatabase : NoDatabase;
    if (s.hasDatabasePath && s.hasRows) {
        const bool searchOpen =
            (s.openWindowFlags & (openwindow::QuickSearch | openwindow::AdvancedSearch)) != 0;
        mask |= Rows;
        if (searchOpen)
            mask &= ~quint32(0x1);
        else
            mask |= Register;
        if (s.clipboardFull && !searchOpen) mask |= Paste;
        if (s.selection == SelectionClass::ItemsSelected) mask |= ItemsSelected;
        if (s.selection == SelectionClass::ItemsSelected || s.selection == SelectionClass::FolderNode) {
            mask |= ItemsOrFolder;
        } else if (s.selection == SelectionClass::CabinetsOnly) {
            mask |= commandmask::CabinetsOnly;
            if (s.printerInstalled) mask |= CabinetsPrint;
        }
        if (s.selection == SelectionClass::ItemsSelected && s.nonFolderSelected) mask |= Openable;
    }
    if (s.readOnly) mask &= ReadOnlyKeeps;
    return mask;
}

SelectionClass ClassifySelection(const SelectionKinds& selectedRows, bool explorer, bool selectionFromTree,
                                 const QString& treeNodeKey) {
    SelectionClass c = SelectionClass::NoSelection;
    if (selectedRows.any)
        c = selectedRows.nonCabinet ? SelectionClass::ItemsSelected : SelectionClass::CabinetsOnly;
    if (explorer && selectionFromTree && c != SelectionClass::ItemsSelected && !treeNodeKey.isEmpty())
        c = treeNodeKey == QLatin1String("cabinet") ? SelectionClass::CabinetsOnly
                                                    : SelectionClass::FolderNode;
    return c;
}

void ReadExplorerSelection(const ExplorerState& explorer, ListSelectionState& lists) {
    lists.explorerRows = explorer.selectedKinds();
    lists.treeNodeKey = explorer.currentNodeImage();
    lists.selectionFromTree = explorer.selectionFromTree();
}

CommandSnapshot TakeCommandSnapshot(const ListSelectionState& lists, bool printerInstalled) {
    const DbState& db = dbstate();
    CommandSnapshot s;
    s.hasDatabasePath = !db.CurrentDbPath.isEmpty();
    s.openWindowFlags = db.OpenWindowFlags;
    s.clipboardFull = ClipboardHoldsCurrentItems();
    s.printerInstalled = printerInstalled;

    const SelectionKinds* rows = nullptr;
    const bool explorer =
        (db.OpenWindowFlags & (openwindow::QuickSearch | openwindow::AdvancedSearch)) == 0 &&
        (db.OpenWindowFlags & openwindow::Explorer) != 0;
    if (db.OpenWindowFlags & openwindow::QuickSearch)
        rows = &lists.quickSearchRows;
    else if (db.OpenWindowFlags & openwindow::AdvancedSearch)
        rows = &lists.advancedSearchRows;
    else if (explorer)
        rows = &lists.explorerRows;
    if (rows) {
        s.selection = ClassifySelection(*rows, explorer, lists.selectionFromTree, lists.treeNodeKey);
        s.nonFolderSelected = s.selection == SelectionClass::ItemsSelected && rows->nonFolder;
    }

    if (s.hasDatabasePath) {
        const dao::DatabasePtr open = OpenCurrentDatabase();
        s.hasRows = open && HasObjectRows(open);
    }
    s.readOnly = dbstate().DbReadOnly;
    return s;
}

const QList<CommandTarget>& CommandTargets() {
    using T = CommandTarget;
    static const QList<CommandTarget> targets{
        {T::Bit, 0, {"mnufile_create", "Toolbar2.Create", "r1(18)"}},
        {T::Bit, 1, {"mnufile_connect", "Toolbar2.Connect"}},
        {T::Bit, 2, {"mnufile_register", "Toolbar2.Register", "r1(20)", "SysTrayRegister"}},
        {T::Bit, 3, {"mnuedit_move", "Toolbar2.Cut", "r1(11)"}},
        {T::RenameBit, 3, {"mnuedit_rename", "r1(35)"}},
        {T::Bit, 4, {"mnuedit_link", "Toolbar2.Copy", "r1(12)"}},
        {T::Bit, 5, {"mnuedit_paste", "Toolbar2.Paste", "r1(13)"}},
        {T::Bit, 6, {"mnuedit_delete", "Toolbar2.Delete", "r1(16)"}},
        {T::Bit, 7, {"mnufile_search", "Toolbar2.Search"}},
        {T::Bit, 8, {"mnutool_migrate", "Toolbar2.Migrate", "r1(4)"}},
        {T::Bit,
         9,
         {"mnutool_archive", "Toolbar2.Archive", "r1(5)", "mnuTool_Relocate", "Toolbar2.Relocate", "r1(9)"}},
        {T::Bit, 10, {"mnutool_restore", "Toolbar2.Restore", "r1(6)"}},
        {T::Bit, 11, {"mnutool_scan", "Toolbar2.Monitor"}},
        {T::Bit, 12, {"mnutool_properties", "Toolbar2.Properties", "r1(22)"}},
        {T::Bit, 26, {"mnuedit_annotate", "r1(26)"}},
        {T::Bit, 13, {"mnufavorites", "Toolbar2.Favorites"}},
        {T::Bit, 14, {"mnuexplore", "Toolbar2.Explorer"}},
        {T::Bit, 16, {"mnutool_export", "Toolbar2.Publish", "r1(8)", "mnutool_synchronize"}},
        {T::Bit, 17, {"mnutool_adSearch", "Toolbar2.Advanced Search"}},
        {T::Bit, 19, {"mnutool_backupDB"}},
        {T::Bit, 18, {"editfavs", "r1(2)"}},
        {T::Bit, 20, {"mnulogin"}},
        {T::Bit, 21, {"r1(1)"}},
        {T::Bit,
         24,
         {"r1(28)", "r1(30)", "r1(32)", "mnutool_compress(0)", "mnutool_compress(1)", "mnutool_compress(2)"}},
        {T::Bit,
         25,
         {"r1(29)", "r1(31)", "r1(33)", "mnutool_decompress(0)", "mnutool_decompress(1)",
          "mnutool_decompress(2)"}},
        {T::PrintBit, 22, {"mnufileprintreport", "r1(24)", "Toolbar2.Print Report"}},
        {T::Bit, 22, {"mnufileprint"}},
        {T::Bit,
         23,
         {"mnufile_printByStoredAt", "mnufile_printByVolNameAndLabel", "mnufile_printRemTodo",
          "mnuReminder(1)", "mnuReminder(2)"}},
        {T::DatabasePath, -1, {"mnuviewfilter"}},
    };
    return targets;
}

}  // namespace klv
