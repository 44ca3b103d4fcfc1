// The toolbar's pictures, one 16 x 16 picture per button key, drawn here so the control
// carries no image files.
#pragma once

#include <QIcon>
#include <QString>

namespace vetext {

// The picture of a key; a null icon for a key without one.
QIcon ToolbarPicture(const QString& key);
// The same picture marked as mixed: the selection holds both states of the attribute.
QIcon MixedPicture(const QString& key);

}  // namespace vetext
