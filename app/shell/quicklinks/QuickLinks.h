// The quick links: the items marked as favourites (column Favourite "Yes"), listed and
// unmarked. Marking them and opening them are the item commands' and the openers' work.
#pragma once

// Every routine opens the current database through the one open routine and does nothing when
// it does not open.

#include <QList>
#include <QString>
#include <QVector>
#include <optional>

#include "app/explorer/ItemRows.h"

namespace klv {

class ImageList;

// The rows of the quick links list in the order the database gives them: every marked internet
// link, electronic file and memo, shown from its own row (name, type, description; a memo's
// description as its one-line preview); marked cabinets and folders are left out. File icons
// are added to images. Nothing when the database does not open.
std::optional<QVector<ItemRow>> LoadQuickLinks(ImageList* images);

// Clears the mark of the objects (an empty text), in one write: either every object loses it
// or, on an error, none does. Engine errors go to the caller.
void RemoveQuickLinks(const QList<qint32>& ids);

}  // namespace klv
