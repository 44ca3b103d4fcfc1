#include "app/explorer/CabinetTreeFill.h"

#include <QHash>
#include <QVector>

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
    for (; !rs->IsEOF(); rs->MoveNext()) {
        FolderEntry f{rs->Field(QStringLiteral("ObjectContainer")).toString(),
                      rs->Field(QStringLiteral("ObjectName")).toString()};
        groups[f.container.toCaseFolded()].append(f);
    }
    return groups;
}

void addBranch(const QString& key, const FolderGroups& groups, CabinetTreeModel& tree) {
    const auto it = groups.constFind(key.toCaseFolded());
    if (it == groups.constEnd()) return;
    for (const FolderEntry& f : *it) {
        const QString child = f.container + f.name + QLatin1Char('\\');
        // A key the tree holds already (a sibling whose name differs only in case) keeps the
        // node it has; the folders below both show under it.
        if (!tree.addNode(key, child, f.name, QLatin1String(iconkey::Folder), QLatin1String(kFolderTag)))
            continue;
        addBranch(child, groups, tree);
    }
}

QString cabinetKey(const QString& name) {
    QString key = name + QLatin1Char('\\');
    // Leading blanks only: the "\" ends the key.
    while (!key.isEmpty() && key.front().isSpace()) key.remove(0, 1);
    return key;
}

}  // namespace

bool AddCabinets(const dao::DatabasePtr& db, CabinetTreeModel& tree, bool ordered) {
    const QString order = ordered ? QStringLiteral("ASC") : QString();
    const dao::RecordsetPtr cabinets = QueryObjectsByType(db, QLatin1String(kCabinetTag), order);
    if (cabinets->IsEOF()) return false;
    const FolderGroups folders = groupFolders(QueryObjectsByType(db, QLatin1String(kFolderTag), order));
    tree.beginBatch();
    try {
        for (; !cabinets->IsEOF(); cabinets->MoveNext()) {
            const QString name = cabinets->Field(QStringLiteral("ObjectName")).toString();
            const QString key = cabinetKey(name);
            if (!tree.addNode(QString(), key, name, QLatin1String(iconkey::Cabinet),
                              QLatin1String(kCabinetTag)))
                continue;
            addBranch(key, folders, tree);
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
        db, LikeLiteral(key) + QLatin1Char('*'), QString(), QLatin1String(kFolderTag), false));
    addBranch(key, folders, tree);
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
