// The Properties dialog's Select Item list as logic: one row per master row, the icon rule its
// rows and the association and reference lists share, and the flag words of the Object row.
#pragma once

// A row always stands for the master row: an ObjectID handed in for a reference row gives its
// master's row, which keeps the ObjectID handed in (its "ID" column) so that a refresh after
// Apply names the row the caller knew.

#include <QString>
#include <optional>

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"

namespace klv {

class ImageList;

// The image list's window name for the Properties dialog.
inline constexpr const char* kPropertiesWindow = "Properties";

// A flag column (Migrated, Archived, Published, Favourite) counts as set when it holds anything
// but "No"; Null and an empty text leave it clear.
bool FlagSet(const QString& value);

// True for a memo of Type "Notes": its body is rich text.
bool IsNote(const ObjectRecord& row);

// The icon key of a row by its ObjectType: an electronic file's file-type key (its icon added
// to images), "internet", a memo's Type in lower case, "folder", "cabinet"; nothing for any
// other type, which such lists leave out.
std::optional<QString> ItemIconKey(const ObjectRecord& row, ImageList* images);

struct SelectItemRow {
    qint32 masterId = 0;  // the row's key: "O:" and this
    qint32 listId = 0;    // the "ID" column: the ObjectID handed in
    QString name;
    QString iconKey;
};

// The row AddItemToSelectList adds for objectId: the master's name and icon. Nothing when the
// database does not open, the row (or its master) is gone, its type has no icon rule, or an
// engine error (not shown) stops the read.
std::optional<SelectItemRow> ReadSelectItemRow(qint32 objectId, ImageList* images);

}  // namespace klv
