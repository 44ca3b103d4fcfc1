#include "app/explorer/ui/FillStoredAtCombo.h"

#include <QComboBox>

#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/StoredAtPlaces.h"

namespace klv {

void FillStoredAtCombo(QComboBox* combo, const QString& subtype, const QString& defaultText) {
    if (!combo) return;
    combo->clear();
    const bool listed = subtype == QLatin1String(memotype::PaperDocs) ||
                        subtype == QLatin1String(memotype::MiscItems) ||
                        subtype == QLatin1String(memotype::Notes) || subtype == QLatin1String("*");
    // The database must open before a place is listed or a text is set.
    if (listed && !OpenCurrentDatabase()) return;
    combo->addItems(StoredAtPlaces(subtype));
    if (!defaultText.isEmpty()) {
        if (combo->isEditable())
            combo->setEditText(defaultText);
        else
            combo->setCurrentText(defaultText);
    } else if (combo->count() > 0) {
        combo->setCurrentIndex(0);
    }
}

}  // namespace klv
