#include "app/explorer/CabinetTreeFill.h"

#include <QHash>
#include <QVector>

#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/CabinetTreeModel.h"
#include "app/explorer/ImageList.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

struct FolderEntry {
    QString container;
    QString name;
};

// Folders by the container they lie in (case ignored, as the database compares paths), each
// group in the order read.
using FolderGroups = QHash<QString, QVector<FolderEntry>>;

FolderGroups groupFolders(const dao::RecordsetPtr& rs) {
    FolderGroups groups;
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const ObjectRecord r = columns.read(*rs);
        groups[r.ObjectContainer.toCaseFolded()].append(FolderEntry{r.ObjectContainer, r.ObjectName});
    }
    return groups;
}

// The folder's node below the node keyed parent; its key, or empty when it was not added.
QString addFolderNode(const QString& parent, const QString& container, const QString& name,
                      CabinetTreeModel& tree) {
    const QString key = container + name + QLatin1Char('\\');
    return tree.addNode(parent, key, name, QLatin1String(iconkey::Folder), QLatin1String(objtype::Folder))
               ? key
               : QString();
}

void addBranch(const QString& key, const FolderGroups& groups, CabinetTreeModel& tree) {
    const auto it = groups.constFind(key.toCaseFolded());
    if (it == groups.constEnd()) return;
    for (const FolderEntry& f : *it) {
        // A key the tree holds already (a sibling whose name differs only in case) keeps the
        // node it has; the folders below both show under it.
        const QString child = addFolderNode(key, f.container, f.name, tree);
        if (!child.isEmpty()) addBranch(child, groups, tree);
    }
}

QString cabinetKey(const QString& name) {
    QString key = name + QLatin1Char('\\');
    // Leading blanks only: the "\" ends the key.
    while (!key.isEmpty() && key.front().isSpace()) key.remove(0, 1);
    return key;
}

bool addCabinetNode(const QString& name, CabinetTreeModel& tree) {
    return tree.addNode(QString(), cabinetKey(name), name, QLatin1String(iconkey::Cabinet),
                        QLatin1String(objtype::Cabinet));
}

}  // namespace

bool AddCabinets(const dao::DatabasePtr& db, CabinetTreeModel& tree, bool ordered) {
    const QString order = ordered ? QStringLiteral("ASC") : QString();
    const dao::RecordsetPtr cabinets = QueryObjectsByType(db, QLatin1String(objtype::Cabinet), order);
    if (cabinets->IsEOF()) return false;
    const FolderGroups folders = groupFolders(QueryObjectsByType(db, QLatin1String(objtype::Folder), order));
    const ObjectColumns columns(*cabinets);
    tree.beginBatch();
    try {
        for (; !cabinets->IsEOF(); cabinets->MoveNext()) {
            const QString name = columns.read(*cabinets).ObjectName;
            if (addCabinetNode(name, tree)) addBranch(cabinetKey(name), folders, tree);
        }
    } catch (...) {
        tree.endBatch();
        throw;
    }
    tree.endBatch();
    return true;
}

void AddChildFolders(const dao::DatabasePtr& db, const QString& key, CabinetTreeModel& tree) {
    // Every folder below the node in one query: the key is a prefix, its wildcards literal.
    const FolderGroups folders = groupFolders(QueryObjectsByContainerLike(
        db, LikeLiteral(key) + QLatin1Char('*'), QString(), QLatin1String(objtype::Folder), false));
    addBranch(key, folders, tree);
}

bool AddContainerNode(const ObjectRecord& row, CabinetTreeModel& tree) {
    if (row.ObjectType == QLatin1String(objtype::Cabinet)) return addCabinetNode(row.ObjectName, tree);
    if (row.ObjectType != QLatin1String(objtype::Folder) || !tree.contains(row.ObjectContainer)) return false;
    return !addFolderNode(tree.keyOf(row.ObjectContainer), row.ObjectContainer, row.ObjectName, tree)
                .isEmpty();
}

std::optional<QString> FillCabinetTree(const QString& databasePath, const QString& connect,
                                       CabinetTreeModel& tree) {
    (void)connect;  // the open routine passes the document database's connect text itself
    if (!databasePath.isEmpty()) {
        const dao::DatabasePtr db = OpenKlvDatabase(databasePath);
        if (!db) return std::nullopt;
        AddCabinets(db, tree, false);
    }
    return tree.firstKey();
}

void FillFolderBranch(const QString& key, const QString& databasePath, const QString& connect,
                      CabinetTreeModel& tree) {
    (void)connect;
    if (databasePath.isEmpty()) return;
    const dao::DatabasePtr db = OpenKlvDatabase(databasePath);
    if (!db) return;
    AddChildFolders(db, key, tree);
}

}  // namespace klv
