// What the Properties dialog has pending, as logic: which of its two buttons is shown ("&Apply"
// for one item, "Apply to All" for several), whether it is enabled, and what Apply to All is to
// write. Every edit of a field goes through Mark; the dialog's buttons show this state.
#pragma once

// On a read-only database nothing ever becomes pending. Apply to All writes the description,
// the keywords and the two flag boxes ("QuickLink", "Use as prototype"), each only when it was
// edited while several items were selected.

namespace klv {

enum class EditedField {
    Name,
    Description,  // the plain body
    Note,         // a note's rich body
    Keywords,
    QuickLink,
    AsTemplate,
    LinkUrl,
    AddressedBy,
    AddressTo,
    PlacedAt,
    StickyNote,
    Schedule,
    FileLabel,
    FileType,
    VersionLabel,
    VersionComment,
    Editor,  // the text of the Editor page
};

// Which body fields Apply to All writes: the kind that was edited.
struct ApplyToAllFields {
    bool description = false;  // "Description" ticked
    bool keywords = false;     // "Keywords" ticked
    bool quickLink = false;
    bool asTemplate = false;
    bool any() const { return description || keywords || quickLink || asTemplate; }
};

class PendingChanges {
public:
    void setReadOnly(bool readOnly);
    // Several items selected: "Apply to All" shown in place of "&Apply". The fields to write
    // start clear each time the mode changes.
    void setMultiple(bool multiple);
    bool multiple() const { return multiple_; }

    // An edit of a field: enables the button shown (unless read-only) and, with several items,
    // notes what Apply to All is to write. The name counts only while its box is enabled, and
    // the per-item fields only for one item.
    void Mark(EditedField field);
    // The date order check of a picker: Apply is enabled when the order holds, else disabled
    // and the edits are held back until the dates are put right or dropped.
    void DateOrder(bool inOrder);

    bool applyEnabled() const { return apply_; }
    bool applyToAllEnabled() const { return applyToAll_; }
    const ApplyToAllFields& toAll() const { return toAll_; }
    // Edits of the item shown wait while Apply is disabled by the date order.
    bool heldBack() const { return heldBack_ && !apply_; }
    // Something is waiting to be written.
    bool pending() const { return apply_ || applyToAll_ || heldBack(); }

    // Nothing pending: after a load, an apply, or a Cancel answer. The mode stays.
    void Clear();
    // Leaves Apply enabled (a refused rename keeps the edits pending).
    void KeepApply() { apply_ = !readOnly_; }
    // The "Description" and "Keywords" boxes as the user ticks them.
    void SetToAllDescription(bool on) { toAll_.description = on; }
    void SetToAllKeywords(bool on) { toAll_.keywords = on; }

private:
    bool readOnly_ = false;
    bool multiple_ = false;
    bool apply_ = false;
    bool applyToAll_ = false;
    bool heldBack_ = false;
    ApplyToAllFields toAll_;
};

}  // namespace klv
