/*
 * Keeps the flags behind the dialog's buttons: with one item an edit just sets apply_, with
 * several it sets applyToAll_ and records in toAll_ which fields to write.
 */
#include "app/properties/ChangeRules.h"

namespace klv {

void PendingChanges::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (readOnly_) Clear();
}

void PendingChanges::setMultiple(bool multiple) {
    multiple_ = multiple;
    toAll_ = ApplyToAllFields{};
}

void PendingChanges::Mark(EditedField field) {
    if (readOnly_) return;
    if (!multiple_) {
        apply_ = true;
        return;
    }
    switch (field) {
        case EditedField::Description:
        case EditedField::Note:
        case EditedField::Editor:
            toAll_.description = true;
            break;
        case EditedField::Keywords:
            toAll_.keywords = true;
            break;
        case EditedField::QuickLink:
            toAll_.quickLink = true;
            break;
        case EditedField::AsTemplate:
            toAll_.asTemplate = true;
            break;
        default:
            // A field of one item, locked while several are selected.
            return;
    }
    applyToAll_ = true;
}

// Unless read-only, when both end up false, exactly one of the two flags is set: dates out of
// order switch Apply off, yet pending() stays true through heldBack().
void PendingChanges::DateOrder(bool inOrder) {
    if (multiple_) return;
    apply_ = inOrder && !readOnly_;
    heldBack_ = !inOrder && !readOnly_;
}

void PendingChanges::Clear() {
    apply_ = false;
    applyToAll_ = false;
    heldBack_ = false;
    toAll_ = ApplyToAllFields{};
}

}  // namespace klv
