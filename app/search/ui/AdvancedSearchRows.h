// The criteria rows of the advanced search window, one object a criterion: its tick box, the
// button that sets it, the box that shows it and, on the first five rows, its operator box; how it
// is edited, what it adds to the criteria, and how it is unticked and cleared.
#pragma once

// The window builds, wires, unticks, reads and clears its rows by walking the list MakeCriteriaRows
// returns; a new criterion is one more row class and its line in that table. A row's box ticks
// the row when it holds something, and unticking a text row empties it (a media row keeps its
// text, left out of the search while unticked).

#include <memory>
#include <vector>

#include "app/search/AdvancedSearch.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QPushButton;
class QWidget;

namespace klv {

class SearchDbList;

// What a row works with: the window (owner of its dialogs) and the catalogues searched.
struct CriteriaRowHost {
    QWidget* window = nullptr;
    SearchDbList* databases = nullptr;
};

class CriterionRow {
public:
    // The controls' names and texts; op is empty on a row without an operator box.
    struct Spec {
        const char* tick;
        const char* button;
        const char* caption;
        const char* tip;
        const char* box;
        const char* op;
    };

    explicit CriterionRow(const Spec& spec) : spec_(spec) {}
    virtual ~CriterionRow() = default;

    // Makes the row's controls on line row of grid: tick, button, box, operator box.
    void build(const CriteriaRowHost& host, QGridLayout* grid, int row);
    // Connects the button, the box and the tick box.
    void wire();

    // The button: the criterion edited (a dialog, a list filled, a catalogue added).
    virtual void edit() = 0;
    // What the row adds to the criteria while it is in use, with its operator.
    virtual void applyTo(AdvancedCriteria& criteria) const = 0;
    // The tick box was unticked.
    virtual void untick() {}
    // Clear Search: empty and unticked, its dialog gone (the next opens with its defaults).
    virtual void clear();

    const Spec& spec() const { return spec_; }
    QCheckBox* tick() const { return tick_; }
    QWidget* box() const { return box_; }
    // The operator chosen; None on a row without an operator box.
    SearchOperator op() const;

protected:
    // The row's value box, made once by build().
    virtual QWidget* makeBox(QWidget* parent) = 0;
    // Connects the value box so that it ticks the row when it holds something.
    virtual void wireBox() = 0;

    CriteriaRowHost host_;

private:
    Spec spec_;
    QCheckBox* tick_ = nullptr;
    QPushButton* button_ = nullptr;
    QWidget* box_ = nullptr;
    QComboBox* op_ = nullptr;
};

// The rows top to bottom.
std::vector<std::unique_ptr<CriterionRow>> MakeCriteriaRows();

}  // namespace klv
