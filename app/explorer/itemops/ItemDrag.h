// Items dragged within the program: the data a drag of list rows or tree nodes carries, and
// how a drop target reads it back.
#pragma once

// The data names the database the items come from, so a drop into a window that shows another
// database is refused instead of acting on other objects of the same numbers.

#include <QList>
#include <QString>
#include <optional>

class QMimeData;

namespace klv {

inline constexpr const char* kItemMimeType = "application/x-klv-items";

struct DraggedItems {
    QString database;
    QList<qint32> ids;
};

// New drag data for these objects of the database at dbPath; the caller owns it (a QDrag takes it).
QMimeData* MakeItemDragData(const QString& dbPath, const QList<qint32>& ids);
// The items a drag carries; nothing for data of another kind or of no object.
std::optional<DraggedItems> ReadItemDragData(const QMimeData* data);

}  // namespace klv
