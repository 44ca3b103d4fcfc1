#include "app/explorer/RowRefresh.h"

#include <QList>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/associations/ClsAssociate.h"
#include "app/explorer/ContainerRows.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

QList<ObjectRowList*>& lists() {
    static QList<ObjectRowList*> registered;
    return registered;
}

// The bits the refresh looks at, in the order it visits the lists.
constexpr int kOrder[] = {openwindow::Explorer, openwindow::QuickSearch, openwindow::AdvancedSearch};

// The registered lists the mask names, in the order they are visited.
QList<ObjectRowList*> listsOf(int viewMask) {
    QList<ObjectRowList*> named;
    for (const int bit : kOrder) {
        if (!(viewMask & bit)) continue;
        for (ObjectRowList* list : lists()) {
            if (list->viewBit() == bit) named << list;
        }
    }
    return named;
}

}  // namespace

ObjectRowList::~ObjectRowList() { UnregisterObjectRowList(this); }

void RegisterObjectRowList(ObjectRowList* list) {
    if (list && !lists().contains(list)) lists().append(list);
}

void UnregisterObjectRowList(ObjectRowList* list) { lists().removeAll(list); }

QString RefreshObjectRow(qint32 objectId, int viewMask) {
    const QString path = dbstate().CurrentDbPath;
    if (path.isEmpty()) return QString();
    const dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return QString();
    try {
        RefreshedObject object;
        object.objectId = objectId;
        object.dbPath = path;
        if (!ReadRowAndMaster(db, objectId, object.row, object.master)) {
            for (ObjectRowList* list : listsOf(viewMask)) {
                const QString key = list->objectRowKey(objectId);
                if (list->hasObjectRow(key)) list->removeObjectRow(key);
            }
            return QString();
        }
        object.status = ItemStatusText(object.master, path);
        bool asked = false;
        for (ObjectRowList* list : listsOf(viewMask)) {
            const QString key = list->objectRowKey(objectId);
            if (!list->hasObjectRow(key)) continue;
            if (!asked) {
                asked = true;
                try {
                    object.associated = !QueryAssociatedAmong(db, {object.master.ObjectID}).isEmpty();
                } catch (const NumberedError&) {
                    // No associations in this database.
                }
            }
            list->refreshObjectRow(key, object);
        }
        return object.status;
    } catch (const NumberedError& e) {
        Quietly([&] { MsgBox(e.description()); });
    } catch (const std::exception& e) {
        Quietly([&] { MsgBox(QString::fromUtf8(e.what())); });
    }
    return QString();
}

}  // namespace klv
