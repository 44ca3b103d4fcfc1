// What the explorer's item list does when the user works with it, as logic the window calls:
// the selected rows as commands read them, the double-click (and Enter), dragging documents out
// to other programs and taking files and text dropped in from them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include "app/storage/layers/TransformStoredFile.h"

class QMimeData;

namespace klv {

class ExplorerState;

// The list's selected rows, first row first, each marked selected: what the item commands act
// on. The row that is current comes first when it is selected (it is "the" selected row).
QList<ListRow> SelectedListRows(const ExplorerState& state);

// What a double-click or Enter on the list came to: the key of the folder a folder row made
// current (empty otherwise), so the window can open its node.
struct DoubleClickOutcome {
    QString folderShown;
};

// A double-click (or Enter) on the list. A folder row becomes the current folder (the tree is
// rebuilt down to it when it is not loaded); an item row opens every selected row. A row whose
// record is gone says "Folder: '<text>' does not exist." or "Item: '<text>' does not exist."
// and the tree or the list is read again. Without a database or a selected row nothing happens.
// Errors are shown; the enabled commands are recomputed at the end. Never throws.
DoubleClickOutcome ListDoubleClick(ExplorerState& state);

// The format of an explorer drag that tells this program's own windows which items move:
// the database's path, then one ObjectID a line (UTF-8).
inline constexpr const char* kItemDragFormat = "application/x-klv-items";

// The local file of each electronic document among the items, as it lies on disk under its
// stored name; items without a reachable document are left out. Opens the current database;
// nothing without one. Errors go to the caller.
QList<QUrl> StoredDocumentUrls(const QList<qint32>& objectIds);
// What a drag of these items out of the list carries: the file addresses of their documents,
// for other programs, and kItemDragFormat for this one. The caller owns the result.
QMimeData* ItemDragData(const QList<qint32>& objectIds);
// The items a drag of kItemDragFormat carries: the database they belong to, so a window that
// shows another one never acts on other objects of the same numbers, and their ObjectIDs.
struct DraggedItems {
    QString database;
    QList<qint32> ids;
};
// The most objects one drag of kItemDragFormat may carry; a larger payload is no drag of ours.
inline constexpr qsizetype kMaxDraggedItems = 100000;
// Nothing for data of another kind, data that names no database or no object, or more than
// kMaxDraggedItems objects. Each object once, in the order first named.
std::optional<DraggedItems> ReadItemDragData(const QMimeData& data);

// What another program dropped: local files, or text (rich text when offered, plain text too).
struct DroppedData {
    QStringList files;
    QString richText;
    QString plainText;
    bool hasPlainText = false;  // plain text was offered (it may be empty)
    bool hasText = false;
};

DroppedData ReadDropData(const QMimeData& data);
// Whether a drop of this data can be taken: only while the Register command is enabled, and only
// files or text.
bool AcceptsDrop(const QMimeData& data, bool registerEnabled);

// Registers what was dropped into the folder location (its full path, no trailing "\"): files
// go to the electronic-file registration, text to a new memo. Installed by registration.
using DropRegistration = std::function<void(const QString& location, const DroppedData& data)>;
void InstallDropRegistration(DropRegistration registration);
// Hands a drop to the installed registration; without one the user is told that dropped files
// and text cannot be registered in this version. Never throws.
void HandleDrop(const QString& location, const DroppedData& data);

}  // namespace klv
