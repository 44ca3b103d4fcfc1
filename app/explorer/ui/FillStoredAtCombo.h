// Filling a "stored at" combo box with the places things are already kept.
#pragma once

#include <QString>

class QComboBox;

namespace klv {

// Empties the combo and adds StoredAtPlaces(subtype). Its text becomes defaultText when that
// is not empty (listed or not), else the first place when there is one. With a database that
// cannot be opened the combo stays empty and no text is set.
void FillStoredAtCombo(QComboBox* combo, const QString& subtype, const QString& defaultText);

}  // namespace klv
