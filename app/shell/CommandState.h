// The command mask: one bit per command group, computed from a snapshot of the program's state,
// and the table of which menu items, toolbar buttons and pop-up items follow each bit.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "app/explorer/ItemRows.h"

namespace klv {

// What a control says when its command belongs to a part this version does not have.
inline constexpr const char* kNotInThisVersion = "Not available in this version of Klv.";
// What the report commands say while no printer is installed, which keeps them off.
inline constexpr const char* kNoPrinter =
    "No printer is installed: reports need a default printer (see File > Printer Setup).";

namespace commandmask {
inline constexpr quint32 NoDatabase = 0x24003;
inline constexpr quint32 WithDatabase = 0x9A4003;
inline constexpr quint32 Rows = 0x800 | 0x2080;
inline constexpr quint32 Register = 0x4;
inline constexpr quint32 Paste = 0x24;
inline constexpr quint32 ItemsSelected = 0x40000;
inline constexpr quint32 ItemsOrFolder = 0x4411758;
inline constexpr quint32 CabinetsOnly = 0x4001040;
inline constexpr quint32 CabinetsPrint = 0x400000;
inline constexpr quint32 Openable = 0x3200000;
inline constexpr quint32 ReadOnlyKeeps = 0xF8FAF083;
}  // namespace commandmask

enum class SelectionClass { NoSelection, ItemsSelected, FolderNode, CabinetsOnly };

// What the mask is computed from.
struct CommandSnapshot {
    bool hasDatabasePath = false;  // CurrentDbPath is not empty
    bool hasRows = false;          // the database opens and its Object table holds a row
    int openWindowFlags = 0;
    bool clipboardFull = false;
    bool readOnly = false;
    bool printerInstalled = false;
    SelectionClass selection = SelectionClass::NoSelection;
    // With ItemsSelected: a selected row of the active list is neither "folder" nor "ofolder".
    bool nonFolderSelected = false;
};

quint32 ComputeCommandState(const CommandSnapshot& s);

// The selection class of a list: what its selected rows are, then, for the explorer, the tree's
// current node when the tree holds the selection (its image key, or empty when there is no node).
SelectionClass ClassifySelection(const SelectionKinds& selectedRows, bool explorer, bool selectionFromTree,
                                 const QString& treeNodeKey);

// One step of applying the mask: the controls (object names) that take the value of a bit. A
// toolbar button is named "Toolbar2." and its key.
struct CommandTarget {
    enum Kind {
        Bit,           // enabled exactly when the bit is set
        RenameBit,     // bit 3, but off while the explorer tree holds the selection
        PrintBit,      // bit 22, and only with a printer installed
        DatabasePath,  // enabled when a database path is set, whatever the mask
    };
    Kind kind;
    int bit;
    QStringList controls;
};

// The error a command name without a control raises ("Element not found").
inline constexpr int kUnknownCommand = 35601;

// Every control the mask touches, in the order it is applied.
const QList<CommandTarget>& CommandTargets();

// The selections of the list windows the mask looks at, as the main window reads them from
// its open windows: what their selected rows are and the explorer tree's current node.
struct ListSelectionState {
    SelectionKinds quickSearchRows;
    SelectionKinds advancedSearchRows;
    SelectionKinds explorerRows;
    QString treeNodeKey;             // empty: no current node
    bool selectionFromTree = false;  // the explorer's tree, not its list, holds the selection
};

class ExplorerState;
// The explorer's part of it, read from what its list holds of each row, so selecting every row
// of a large folder builds none.
void ReadExplorerSelection(const ExplorerState& explorer, ListSelectionState& lists);

// Reads the shared state, opens the current database through the one open routine and asks
// whether its Object table holds a row.
CommandSnapshot TakeCommandSnapshot(const ListSelectionState& lists, bool printerInstalled);

}  // namespace klv
