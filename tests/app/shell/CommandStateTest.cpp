// The command mask from the state of the program, and the snapshot it is computed from.
#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/shell/CommandState.h"
#include "platform/dao/Database.h"
#include "support/DbFixture.h"

using namespace klv;

namespace {

// Starting point for the cases with rows and an open explorer. Fields not set here keep their
// defaults, so each case adds only the condition it is about.
CommandSnapshot withRows(SelectionClass selection = SelectionClass::NoSelection) {
    CommandSnapshot s;
    s.hasDatabasePath = true;
    s.hasRows = true;
    s.openWindowFlags = openwindow::Explorer;
    s.selection = selection;
    return s;
}

struct MaskCase {
    const char* name;
    CommandSnapshot snapshot;
    quint32 mask;
};

TEST(CommandMask, FollowsTheStateOfTheProgram) {
    CommandSnapshot none;
    CommandSnapshot empty;
    empty.hasDatabasePath = true;
    // Several later snapshots are copies, documents of items and readOnly of documents, so a
    // change to one also shifts the cases built on it.
    CommandSnapshot cabinets = withRows(SelectionClass::CabinetsOnly);
    CommandSnapshot cabinetsPrinter = cabinets;
    cabinetsPrinter.printerInstalled = true;
    CommandSnapshot items = withRows(SelectionClass::ItemsSelected);
    CommandSnapshot documents = items;
    documents.nonFolderSelected = true;
    // The explorer flag stays set and the clipboard is full, so the bits 0, 2 and 5 missing from
    // the expected mask are withheld because of the search window alone.
    CommandSnapshot search = withRows();
    search.openWindowFlags |= openwindow::QuickSearch;
    search.clipboardFull = true;
    CommandSnapshot clipboard = withRows();
    clipboard.clipboardFull = true;
    CommandSnapshot readOnly = documents;
    readOnly.readOnly = true;
    CommandSnapshot readOnlyNone;
    readOnlyNone.readOnly = true;

    // Masks are OR'ed from one group per condition. 0x24003 is bits 0, 1, 14 and 17; a database
    // path adds 19, 20 and 23, and rows add 7, 11 and 13 (0x2880) and bit 2. 0x4411758 already
    // holds bit 22, so folders and documents have it without a printer, while cabinets gain it as
    // 0x400000 only with one. 0x24 repeats bit 2, so a full clipboard adds just bit 5. Read-only
    // is an AND over the finished mask, which leaves 0x24003 whole.
    const MaskCase cases[] = {
        {"no database", none, 0x24003},
        {"empty database", empty, 0x9A4003},
        {"rows, nothing selected", withRows(), 0x9A4003 | 0x2880 | 0x4},
        {"cabinets only", cabinets, 0x9A4003 | 0x2880 | 0x4 | 0x4001040},
        {"cabinets only with a printer", cabinetsPrinter, 0x9A4003 | 0x2880 | 0x4 | 0x4001040 | 0x400000},
        {"folder node", withRows(SelectionClass::FolderNode), 0x9A4003 | 0x2880 | 0x4 | 0x4411758},
        {"folder rows only", items, 0x9A4003 | 0x2880 | 0x4 | 0x40000 | 0x4411758},
        {"documents", documents, 0x9A4003 | 0x2880 | 0x4 | 0x40000 | 0x4411758 | 0x3200000},
        {"search window: no New, no Register, no Paste", search, (0x9A4003 | 0x2880) & ~0x1u},
        {"full clipboard", clipboard, 0x9A4003 | 0x2880 | 0x4 | 0x24},
        {"read-only keeps what changes nothing", readOnly,
         (0x9A4003 | 0x2880 | 0x4 | 0x40000 | 0x4411758 | 0x3200000) & 0xF8FAF083},
        {"read-only without a database", readOnlyNone, 0x24003 & 0xF8FAF083},
    };
    for (const MaskCase& c : cases) EXPECT_EQ(ComputeCommandState(c.snapshot), c.mask) << c.name;

    // Read-only with documents selected: Properties, Open and printing stay, changing commands go.
    const quint32 ro = ComputeCommandState(readOnly);
    for (int kept : {12, 21, 22}) EXPECT_TRUE(ro & (1u << kept)) << kept;
    // These are exactly the bits from 0 to 26 that are zero in 0xF8FAF083, so a change to that
    // constant must be made here too.
    for (int gone : {2, 3, 4, 5, 6, 8, 9, 10, 11, 16, 18, 24, 25, 26})
        EXPECT_FALSE(ro & (1u << gone)) << gone;
    // Bit 15 and 27..31 are never set.
    for (const MaskCase& c : cases) EXPECT_EQ(ComputeCommandState(c.snapshot) & 0xF8008000u, 0u) << c.name;
}

TEST(CommandMask, SelectionClasses) {
    struct Case {
        QStringList keys;
        bool explorer, fromTree;
        QString node;
        SelectionClass expected;
    };
    // The tree node counts only when the explorer is open and the selection comes from the tree. A
    // folder node then outranks selected cabinet rows, but a selected memo still gives
    // ItemsSelected.
    const Case cases[] = {
        {{}, true, false, "", SelectionClass::NoSelection},
        {{"cabinet", "cabinet"}, true, false, "", SelectionClass::CabinetsOnly},
        {{"cabinet", "folder"}, true, false, "", SelectionClass::ItemsSelected},
        {{}, true, true, "folder", SelectionClass::FolderNode},
        {{"cabinet"}, true, true, "ofolder", SelectionClass::FolderNode},
        {{}, true, true, "cabinet", SelectionClass::CabinetsOnly},
        {{"memo"}, true, true, "folder", SelectionClass::ItemsSelected},
        {{}, false, true, "folder", SelectionClass::NoSelection},
        {{}, true, false, "folder", SelectionClass::NoSelection},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifySelection(SelectionKinds::OfIconKeys(c.keys), c.explorer, c.fromTree, c.node),
                  c.expected)
            << c.keys.join(",").toStdString();
    // Both folder keys count as folders; a single other key among them is enough to set nonFolder.
    EXPECT_FALSE(SelectionKinds::OfIconKeys({"folder", "ofolder"}).nonFolder);
    EXPECT_TRUE(SelectionKinds::OfIconKeys({"folder", "pdf"}).nonFolder);
    EXPECT_TRUE(SelectionKinds::OfIconKeys({"folder", "cabinet"}).nonFolder) << "a cabinet is no folder";
}

TEST(CommandMask, EveryBitIsAppliedToItsControlsInOrder) {
    QList<int> bits;
    // Targets of other kinds, such as DatabasePath, are left out because their bit is not part of
    // the mask check.
    for (const CommandTarget& t : CommandTargets())
        if (t.kind == CommandTarget::Bit || t.kind == CommandTarget::PrintBit) bits << t.bit;
    for (int bit = 0; bit <= 26; ++bit) {
        if (bit == 15) continue;
        EXPECT_TRUE(bits.contains(bit)) << bit;
    }
    EXPECT_EQ(CommandTargets().first().controls,
              QStringList({"mnufile_create", "Toolbar2.Create", "r1(18)"}));
    EXPECT_EQ(CommandTargets().last().kind, CommandTarget::DatabasePath);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class CommandSnapshotFromState : public klvtest::DbFixture {};

TEST_F(CommandSnapshotFromState, RowsAreFoundThroughTheOpenRoutine) {
    EXPECT_EQ(ComputeCommandState(TakeCommandSnapshot({}, false)), 0x24003u);

    const QString empty = makeDatabase("empty.klv");
    // Taking the snapshot is not a pure read: with only the path set, it opens the database to
    // look for rows, as the connection check below confirms.
    dbstate().CurrentDbPath = empty;
    EXPECT_EQ(ComputeCommandState(TakeCommandSnapshot({}, false)), 0x9A4003u);
    EXPECT_TRUE(HasOpenConnection()) << "opened through the one open routine";

    const QString full = makeDatabase("full.klv", {}, 3);
    ResetDbState();
    dbstate().CurrentDbPath = full;
    dbstate().OpenWindowFlags = openwindow::Explorer;
    appstate().ClipboardFull = true;
    // The clipboard's source is the current database, so only that case is covered here.
    appstate().ClipboardDatabase = full;
    ListSelectionState lists;
    lists.explorerRows = SelectionKinds::OfIconKeys({"folder", "notes"});
    // The second argument comes back as printerInstalled.
    const CommandSnapshot s = TakeCommandSnapshot(lists, true);
    EXPECT_TRUE(s.hasRows);
    EXPECT_EQ(s.selection, SelectionClass::ItemsSelected);
    EXPECT_TRUE(s.nonFolderSelected);
    EXPECT_TRUE(s.clipboardFull);
    EXPECT_TRUE(s.printerInstalled);

    // A search window's list wins over the explorer's.
    dbstate().OpenWindowFlags |= openwindow::AdvancedSearch;
    // explorerRows still holds the folder and the notes, which would give ItemsSelected, so
    // CabinetsOnly can come only from this list.
    lists.advancedSearchRows = SelectionKinds::OfIconKeys({"cabinet"});
    EXPECT_EQ(TakeCommandSnapshot(lists, false).selection, SelectionClass::CabinetsOnly);
    expectMessages({});
}

}  // namespace
