/*
 * Turns a snapshot of the selected list rows or the tree's node into database objects.
 * ExplorerSelection takes the snapshot without touching the database; the two collectors then open
 * the current database, read the places of all rows in one go and fall back on or switch to the
 * tree's node. CollectSelectedObjectIDs gives bare IDs and can replace a folder by its contents,
 * while Array_Selecteditems_Edit gives full items, may ask the user about folders that are not
 * empty, and drops what lies below another collected container.
 */
#include "app/explorer/itemops/ItemSelection.h"

#include <QSet>
#include <algorithm>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/ExplorerState.h"
#include "app/explorer/ImageList.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/itemops/ItemOpsCommon.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

QString missingText(const QString& kind, const QString& name) {
    return kind + QStringLiteral(": '") + name + QStringLiteral("' does not exist.");
}

// Rows of another database than the current one are never collected.
bool foreignRow(const SelectionInput& input, const SelectionRow& row) {
    // Just the advanced search fills the database column, so rows of the other lists must not be
    // compared: their empty text would make them look foreign.
    return input.list == ActiveList::AdvancedSearch && row.database != dbstate().CurrentDbPath;
}

// The list's rows of the current database, each with its object's place (nothing when its
// object is gone): every row read in one query, whatever the selection's size.
struct ListRows {
    // These point into the SelectionInput, which must outlive this struct unchanged. rows[i]
    // belongs to places[i].
    QList<const SelectionRow*> rows;
    QList<std::optional<ObjectPlace>> places;
};
ListRows readListRows(const dao::DatabasePtr& db, const SelectionInput& input) {
    ListRows out;
    QList<qint32> ids;
    for (const SelectionRow& r : input.rows) {
        if (foreignRow(input, r)) continue;
        out.rows << &r;
        ids << r.objectId;
    }
    out.places = ReadPlaces(db, ids);
    return out;
}

// One row at any place below is enough, so the result is not walked.
bool hasRowsBelow(const dao::DatabasePtr& db, const QString& path) {
    return !QueryObjectsByContainerLike(db, SubtreePattern(path), QString(), QString(), false)->IsEOF();
}

// The last two arguments leave the folders themselves out, so ids gains the items below path and
// not the folders that hold them.
void appendItemsBelow(const dao::DatabasePtr& db, const QString& path, QList<qint32>& ids) {
    const dao::RecordsetPtr rs = QueryObjectsByContainerLike(db, SubtreePattern(path), QString(),
                                                             QLatin1String(objtype::Folder), true);
    for (; !rs->IsEOF(); rs->MoveNext()) ids << rs->Field(QStringLiteral("ObjectID")).toInt();
}

// The row of the tree's node: a root node is a cabinet, any other a folder in its parent.
std::optional<ObjectRecord> nodeRow(const dao::DatabasePtr& db, const SelectionInput& input) {
    if (input.nodeKey.isEmpty()) return std::nullopt;
    const QString parent = input.nodeParentKey;
    return FindContainerRow(db, parent + input.nodeText + QLatin1Char('\\'));
}

// Keeps the first of equal IDs and the order: 7, 3, 7 gives 7, 3.
QList<qint32> unique(const QList<qint32>& ids) {
    QList<qint32> out;
    QSet<qint32> seen;
    for (const qint32 id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    }
    return out;
}

SelectedItem itemOf(const ObjectPlace& row, bool confirmed) {
    SelectedItem item;
    item.ObjectID = row.ObjectID;
    item.ObjectType = row.ObjectType;
    // A cabinet lies in no container. Left empty here, its path in outermost comes out as the name
    // and a backslash alone.
    item.ObjectContainer =
        row.ObjectType == QLatin1String(objtype::Cabinet) ? QString() : row.ObjectContainer;
    item.ObjectName = row.ObjectName;
    item.confirmed = confirmed;
    return item;
}

// Items below a collected cabinet or folder go with it.
QList<SelectedItem> outermost(const QList<SelectedItem>& items) {
    return Outermost(
        items, [](const SelectedItem& i) { return i.ObjectID; },
        [](const SelectedItem& i) {
            // The path under which other items may lie. A plain item can hold nothing, so it gives
            // an empty one and covers no other item.
            return IsContainer(i.ObjectType) ? i.ObjectContainer + i.ObjectName + QLatin1Char('\\')
                                             : QString();
        },
        [](const SelectedItem& i) { return i.ObjectContainer; });
}

bool askNotEmpty(const QString& text) {
    return MsgBox(text, MsgButtons::OKCancel, MsgIcon::Question, ProgramTitle()) == MsgResult::OK;
}

}  // namespace

SelectionInput ExplorerSelection(ExplorerState& explorer) {
    SelectionInput input;
    input.list = ActiveList::Explorer;
    input.explorerLoaded = (dbstate().OpenWindowFlags & openwindow::Explorer) != 0;
    input.selectionFromTree = explorer.selectionFromTree();
    // Read from what the list holds of each row: a selection of any size builds no row. The name
    // is wanted only for a row whose object is gone, and such a row shows one only when it was
    // built before (built now it would show none).
    const ItemListModel& list = explorer.list();
    for (const int r : explorer.selectedRowNumbers()) {
        SelectionRow row;
        row.objectId = list.objectIdAt(r);
        const RowKind kind = list.kindAt(r);
        if (kind == RowKind::Folder) row.iconKey = QLatin1String(iconkey::Folder);
        if (kind == RowKind::Cabinet) row.iconKey = QLatin1String(iconkey::Cabinet);
        if (const ItemRow* built = list.builtRow(r)) {
            row.text = built->name;
            // The mark belongs to the display and not to the name, and the text is quoted in the
            // message about a missing object.
            if (row.text.startsWith(QLatin1String(kAssociationMark)))
                row.text.remove(0, int(qstrlen(kAssociationMark)));
        }
        input.rows << row;
    }
    // The node is recorded even while the list holds the selection, because
    // CollectSelectedObjectIDs can fall back on it.
    input.nodeKey = explorer.currentKey();
    if (!input.nodeKey.isEmpty()) {
        input.nodeText = explorer.tree().textOf(input.nodeKey);
        input.nodeImage = explorer.currentNodeImage();
        input.nodeParentKey = explorer.tree().parentKeyOf(input.nodeKey);
    }
    return input;
}

CollectedIds CollectSelectedObjectIDs(const SelectionInput& input, bool includeFolders) {
    CollectedIds out;
    if (input.list == ActiveList::None) return out;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return out;
    const ListRows list = readListRows(db, input);
    for (qsizetype i = 0; i < list.rows.size(); ++i) {
        const SelectionRow& r = *list.rows[i];
        const bool folder = r.iconKey == QLatin1String(iconkey::Folder);
        const std::optional<ObjectPlace>& row = list.places[i];
        if (!row) {
            out.missing << missingText(folder ? QStringLiteral("Folder") : QStringLiteral("Item"), r.text);
            continue;
        }
        // Without includeFolders a folder stands for its contents, and one that holds no items
        // adds nothing to ids.
        if (!folder || includeFolders)
            out.ids << row->ObjectID;
        else
            appendItemsBelow(db, OwnPath(*row), out.ids);
    }
    // The test is on what was collected, not on what was selected, so selected folders without
    // items lead here as well. A missing row rules the tree's node out: otherwise a stale row
    // would make the command act on the whole node instead.
    if (out.ids.isEmpty() && out.missing.isEmpty() && input.list == ActiveList::Explorer) {
        if (const std::optional<ObjectRecord> node = nodeRow(db, input)) {
            if (includeFolders)
                out.ids << node->ObjectID;
            else
                appendItemsBelow(db, OwnPath(*node), out.ids);
        }
    }
    // An item can be selected itself and also lie below a selected folder, or below two nested
    // ones, and so arrive more than once.
    out.ids = unique(out.ids);
    return out;
}

CollectedItems Array_Selecteditems_Edit(const SelectionInput& input, bool validateObjectEmpty) {
    CollectedItems out;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return out;
    // The tree's node is used here just when the tree holds the selection; unlike in
    // CollectSelectedObjectIDs, an empty list does not fall back on it.
    if (!input.selectionFromTree) {
        if (input.list == ActiveList::None) return out;
        const ListRows list = readListRows(db, input);
        out.items.reserve(list.rows.size());
        for (qsizetype i = 0; i < list.rows.size(); ++i) {
            const SelectionRow& r = *list.rows[i];
            const bool folder = r.iconKey == QLatin1String(iconkey::Folder) ||
                                r.iconKey == QLatin1String(iconkey::OpenFolder);
            const std::optional<ObjectPlace>& row = list.places[i];
            if (!row) {
                out.missing << missingText(folder ? QStringLiteral("Folder") : QStringLiteral("Item"),
                                           r.text);
                continue;
            }
            bool confirmed = false;
            // The query for contents runs only when the question may be needed. Any answer but OK
            // drops this one folder, and the loop goes on with the next row.
            if (folder && validateObjectEmpty && hasRowsBelow(db, OwnPath(*row))) {
                if (!askNotEmpty(QStringLiteral("Folder: ") + row->ObjectName +
                                 QStringLiteral(" is not empty.  Delete it anyways?")))
                    continue;
                confirmed = true;
            }
            out.items << itemOf(*row, confirmed);
        }
    } else if (input.explorerLoaded && !input.nodeKey.isEmpty()) {
        const std::optional<ObjectRecord> row = nodeRow(db, input);
        if (!row) {
            out.missing << missingText(QStringLiteral("Folder"), input.nodeText);
            return out;
        }
        bool confirmed = false;
        if (validateObjectEmpty && hasRowsBelow(db, OwnPath(*row))) {
            const bool cabinet = row->ObjectType == QLatin1String(objtype::Cabinet);
            // The node is the whole selection here, so any answer but OK leaves nothing to
            // collect.
            if (!askNotEmpty(cabinet ? QStringLiteral("Cabinet is not empty.  Delete it anyways?")
                                     : QStringLiteral("Folder is not empty.  Delete it anyways?")))
                return out;
            confirmed = true;
        }
        out.items << itemOf(PlaceOf(*row), confirmed);
    }
    // This has to wait until the questions are answered: a folder the user declined is not among
    // the items, so a selected item inside it is kept in its own right. If the folder was
    // accepted, that item goes with it.
    out.items = outermost(std::move(out.items));
    return out;
}

QString MissingRowsText(const QStringList& missing) { return missing.join(QLatin1Char('\n')); }

}  // namespace klv
