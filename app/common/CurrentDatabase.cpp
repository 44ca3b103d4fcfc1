#include "app/common/CurrentDatabase.h"

#include "platform/dao/Database.h"

namespace klv {

CurrentDatabase& currentDatabase() {
    static CurrentDatabase current;
    return current;
}

DbState& dbstate() { return currentDatabase().state; }

void AnnounceObjects(const QList<qint32>& ids, ItemChange what) {
    if (!ids.isEmpty()) emit currentDatabase().objectsChanged(ids, what);
}

void AnnounceContainers(const QList<PathChange>& changes) {
    if (!changes.isEmpty()) emit currentDatabase().containersChanged(changes);
}

NewsSeen::NewsSeen()
    : items_(QObject::connect(&currentDatabase(), &CurrentDatabase::objectsChanged, [this] { any_ = true; })),
      containers_(QObject::connect(&currentDatabase(), &CurrentDatabase::containersChanged,
                                   [this] { any_ = true; })) {}

NewsSeen::~NewsSeen() {
    QObject::disconnect(items_);
    QObject::disconnect(containers_);
}

bool HasOpenConnection() {
    const DbState& s = dbstate();
    return s.CurrentDb && s.CurrentDb->IsOpen();
}

}  // namespace klv
