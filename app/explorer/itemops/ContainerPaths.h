// Container paths as the item operations read and rewrite them: a cabinet's or folder's own
// path, the path one level up, whether a path lies in a subtree, the LIKE pattern of a subtree,
// and the row a path names.
#pragma once

// A cabinet's path is its name and "\", a folder's its ObjectContainer, its name and "\"; the
// rows below a cabinet or folder are those whose ObjectContainer begins with its path. Paths
// compare without regard to case, as the database compares them, and always by whole
// components: "A\F\" lies below neither "A\Fx\" nor "X\A\F\".

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

class CabinetTreeModel;

// The path of the rows inside a cabinet or folder row.
QString OwnPath(const ObjectRecord& row);
// One level up: "A\B\" gives "A\", a cabinet's path gives "".
QString ParentPath(const QString& path);
// The last component: "A\B\" gives "B".
QString LastComponent(const QString& path);
// True when path is ancestor or lies below it (both end in "\").
bool AtOrBelow(const QString& path, const QString& ancestor);
// The pattern of every ObjectContainer at or below path, its wildcards taken literally.
QString SubtreePattern(const QString& path);

// The key of the node at key or, when the tree lacks it, of its nearest ancestor in the tree;
// empty when neither it nor any ancestor is there.
QString NearestNodeKey(const CabinetTreeModel& tree, const QString& key);

// The cabinet (a path of one component) or folder whose own path this is; a row of another
// type that happens to share the name is passed over. Engine errors go to the caller.
std::optional<ObjectRecord> FindContainerRow(const dao::DatabasePtr& db, const QString& path);

// Gives every row at or below oldPath the same place below newPath ("A\F\x\" becomes
// newPath + "x\"), in one statement, and returns their ObjectIDs. No transaction and no news
// of its own: the caller's command holds both. Engine errors go to the caller.
QList<qint32> RewriteContainerPaths(const dao::DatabasePtr& db, const QString& oldPath,
                                    const QString& newPath);

// The entries that lie below none of the others' cabinets or folders, each object once (its
// first entry): an item inside a folder of the same command goes with that folder. ownPathOf
// gives an entry's own path for a cabinet or folder and "" for an item; containerOf its
// ObjectContainer; idOf its ObjectID.
template <typename T, typename Id, typename OwnPathOf, typename ContainerOf>
QList<T> Outermost(QList<T> entries, Id idOf, OwnPathOf ownPathOf, ContainerOf containerOf) {
    // Sets, and a walk up each container's own ancestors: linear in the entries, however many
    // of them are folders. Many entries share a container, which is walked once.
    QSet<QString> folders;
    for (const T& e : entries) {
        const QString own = ownPathOf(e);
        if (!own.isEmpty()) folders.insert(own.toCaseFolded());
    }
    QHash<QString, bool> inside;
    const auto insideOne = [&](const QString& container) {
        if (const auto known = inside.constFind(container); known != inside.cend()) return *known;
        bool found = false;
        for (QString p = container; !p.isEmpty() && !found; p = ParentPath(p))
            found = folders.contains(p.toCaseFolded());
        inside.insert(container, found);
        return found;
    };
    // Kept entries close up in place: a selection of any size is never held twice.
    QSet<qint32> seen;
    seen.reserve(entries.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        T& e = entries[i];
        if (seen.contains(idOf(e))) continue;
        if (!folders.isEmpty() && insideOne(containerOf(e))) continue;
        seen.insert(idOf(e));
        if (kept != i) entries[kept] = std::move(e);
        ++kept;
    }
    entries.resize(kept);
    return entries;
}

// Where an object is and what it is: all the move and copy commands read of a row, so a
// selection of any size keeps little more than its names.
struct ObjectPlace {
    qint32 ObjectID = 0;
    QString ObjectType;
    QString ObjectName;
    QString ObjectContainer;
};
ObjectPlace PlaceOf(const ObjectRecord& row);
QString OwnPath(const ObjectPlace& place);

// The texts many rows of a result share (their container, their type, their medium), held once:
// the copy just read is dropped for the one kept.
class SharedTexts {
public:
    QString shared(QString text);

private:
    QSet<QString> texts_;
};

// The places of the objects ids names, whatever their number, in one query: for each id, in
// order, its place, or nothing when it has no row. Engine errors go to the caller.
QList<std::optional<ObjectPlace>> ReadPlaces(const dao::DatabasePtr& db, const QList<qint32>& ids);

// The places of the objects a command was given, read once, in order; an object whose row is
// gone is named in missing ("Item: 'x' does not exist.", by the name the caller knew), an
// object inside another one's cabinet or folder left out (Outermost).
struct CommandRows {
    QList<ObjectPlace> rows;
    QStringList missing;
};
struct NamedObject {
    qint32 id = 0;
    QString name;
};
CommandRows ReadCommandRows(const dao::DatabasePtr& db, const QList<NamedObject>& objects);

}  // namespace klv
