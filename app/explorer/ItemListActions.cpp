#include "app/explorer/ItemListActions.h"

#include <QMimeData>
#include <QSet>
#include <algorithm>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/ExplorerState.h"
#include "app/explorer/ImageList.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/opening/OpenObject.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

DropRegistration& installedRegistration() {
    static DropRegistration registration;
    return registration;
}

ListRow rowOf(const QModelIndex& name) {
    ListRow row;
    row.text = name.data(Qt::DisplayRole).toString();
    row.selected = true;
    row.objectId = name.data(ItemListModel::ObjectIdRole).toInt();
    return row;
}

// A folder row: its folder becomes the current one, the tree rebuilt down to it when needed.
void showFolderRow(ExplorerState& state, const dao::DatabasePtr& db, const ListRow& row,
                   DoubleClickOutcome& outcome) {
    const std::optional<ObjectRecord> record = ReadObjectByID(db, row.objectId);
    if (!record) {
        MsgBox(QStringLiteral("Folder: '") + row.text + QStringLiteral("' does not exist."));
        state.Reselect(state.currentKey());
        return;
    }
    const QString path = record->ObjectContainer + record->ObjectName + QLatin1Char('\\');
    // From here a failing step is passed over.
    Quietly([&] {
        if (state.tree().contains(path))
            state.ShowFolder(path);
        else
            state.InitTree(path);
    });
    if (state.currentKey().compare(path, Qt::CaseInsensitive) == 0) outcome.folderShown = state.currentKey();
}

// The selected rows' "Name" cells, the current one first when it is selected.
QModelIndexList selectedNames(const ExplorerState& state) {
    const QItemSelectionModel& selection = state.listSelection();
    QModelIndexList names = selection.selectedRows(ItemListModel::Name);
    std::sort(names.begin(), names.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const QModelIndex current = selection.currentIndex();
    for (int i = 0; i < names.size(); ++i) {
        if (current.isValid() && names.at(i).row() == current.row()) names.move(i, 0);
    }
    return names;
}

}  // namespace

QList<ListRow> SelectedListRows(const ExplorerState& state) {
    QList<ListRow> rows;
    for (const QModelIndex& name : selectedNames(state)) rows << rowOf(name);
    return rows;
}

DoubleClickOutcome ListDoubleClick(ExplorerState& state) {
    DoubleClickOutcome outcome;
    bool haveDb = false;
    {
        BusyPointer busy;
        RunGuarded(QStringLiteral("List1.DblClick"), [&] {
            const dao::DatabasePtr db = OpenCurrentDatabase();
            if (!db) return;
            haveDb = true;
            const QModelIndexList names = selectedNames(state);
            if (names.isEmpty()) return;
            const ListRow first = rowOf(names.first());
            if (names.first().data(ItemListModel::IconKeyRole).toString() == QLatin1String(iconkey::Folder)) {
                showFolderRow(state, db, first, outcome);
                return;
            }
            if (!ReadObjectByID(db, first.objectId)) {
                MsgBox(QStringLiteral("Item: '") + first.text + QStringLiteral("' does not exist."));
                state.Node_refresh();
                return;
            }
            OpenSelectedObjects(SelectedListRows(state));
        });
    }
    if (haveDb) emit state.commandStateNeeded();
    return outcome;
}

QList<QUrl> StoredDocumentUrls(const QList<qint32>& objectIds) {
    QList<QUrl> urls;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return urls;
    QStringList stored;
    for (const qint32 id : objectIds) {
        const std::optional<ObjectRecord> record = ReadObjectByID(db, id);
        if (!record || record->ObjectType != QLatin1String(objtype::ElectronicFiles)) continue;
        stored << record->FilePath;
    }
    if (stored.isEmpty()) return urls;
    // The documents may lie on a disk that does not answer: looked for through the door, each
    // named as the call reaches it.
    const QStringList found = ThroughDoor(QString(), [stored, dbPath = dbstate().CurrentDbPath] {
        QStringList files;
        for (const QString& path : stored) {
            const StoredPath sp = StoredPathOf(path);
            DoorAt(NamedPlace(dbPath, sp));
            files << FindStoredFile(ResolvePath(dbPath, sp));
        }
        return files;
    });
    QSet<QString> seen;
    for (const QString& file : found) {
        if (file.isEmpty() || seen.contains(file)) continue;
        seen.insert(file);
        urls << QUrl::fromLocalFile(file);
    }
    return urls;
}

QMimeData* ItemDragData(const QList<qint32>& objectIds) {
    // Looked for first: a disk that does not answer ends the drag before anything is made.
    const QList<QUrl> urls = StoredDocumentUrls(objectIds);
    auto* data = new QMimeData;
    data->setUrls(urls);
    QStringList lines{dbstate().CurrentDbPath};
    for (const qint32 id : objectIds) lines << QString::number(id);
    data->setData(QLatin1String(kItemDragFormat), lines.join(QLatin1Char('\n')).toUtf8());
    return data;
}

std::optional<DraggedItems> ReadItemDragData(const QMimeData& data) {
    if (!data.hasFormat(QLatin1String(kItemDragFormat))) return std::nullopt;
    const QByteArray payload = data.data(QLatin1String(kItemDragFormat));
    // A path and the numbers: anything much longer is no drag of ours, and is not read.
    constexpr qsizetype kMaxPayload = 64 * 1024 + kMaxDraggedItems * 16;
    if (payload.size() > kMaxPayload) return std::nullopt;
    const QStringList lines = QString::fromUtf8(payload).split(QLatin1Char('\n'));
    DraggedItems items;
    items.database = lines.value(0);
    QSet<qint32> seen;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        bool ok = false;
        const qint32 id = lines.at(i).trimmed().toInt(&ok);
        if (!ok || id <= 0 || seen.contains(id)) continue;
        if (seen.size() == kMaxDraggedItems) return std::nullopt;
        seen.insert(id);
        items.ids << id;
    }
    if (items.database.isEmpty() || items.ids.isEmpty()) return std::nullopt;
    return items;
}

DroppedData ReadDropData(const QMimeData& data) {
    DroppedData dropped;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) dropped.files << url.toLocalFile();
    }
    for (const char* format : {"text/rtf", "application/rtf", "text/richtext"}) {
        if (data.hasFormat(QLatin1String(format))) {
            dropped.richText = QString::fromUtf8(data.data(QLatin1String(format)));
            break;
        }
    }
    dropped.hasPlainText = data.hasText();
    if (dropped.hasPlainText) dropped.plainText = data.text();
    dropped.hasText = !dropped.richText.isEmpty() || data.hasText();
    return dropped;
}

bool AcceptsDrop(const QMimeData& data, bool registerEnabled) {
    if (!registerEnabled) return false;
    const DroppedData dropped = ReadDropData(data);
    return !dropped.files.isEmpty() || dropped.hasText;
}

void InstallDropRegistration(DropRegistration registration) {
    installedRegistration() = std::move(registration);
}

void HandleDrop(const QString& location, const DroppedData& data) {
    RunGuarded(QStringLiteral("HandleDrop"), [&] {
        if (data.files.isEmpty() && !data.hasText) return;
        if (const DropRegistration& registration = installedRegistration()) {
            registration(location, data);
            return;
        }
        MsgBox(QStringLiteral("Dropped files and text cannot be registered: registering is not available in "
                              "this version of Klv."),
               MsgButtons::OK, MsgIcon::Information);
    });
}

}  // namespace klv
