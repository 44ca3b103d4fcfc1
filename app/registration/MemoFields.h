// What a memo page shows of a memo and what the user edited on it: plain values that the Register
// and Properties dialogs' memo page (ui/MemoPage) and the logic that loads and writes a memo share.
#pragma once

// A memo without a date (a Null ObjDate1 or ObjDate2) shows "no date", never the dates of the
// memo shown before, and keeps its Null while the user leaves the date alone.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace klv {

// The six schedule options in the order of kScheduleChoices (ObjectTypes.h), which gives each its
// repeat code.
enum class ScheduleOption { Once, Daily, Weekly, Monthly, Quarterly, Yearly };

struct MemoDetailsView {
    QString type;             // the memo's Type
    QString storedAtCaption;  // empty for a Type the page does not know: the caption stays
    QStringList placedAtItems;
    QString placedAtText;
    QString placedAtToolTip;
    QString date1Caption;  // empty for a Type the page does not know: the captions stay
    QString date2Caption;
    QDateTime date1;  // invalid: the memo has no such date
    QDateTime date2;
    bool rescheduleShown = false;
    ScheduleOption schedule = ScheduleOption::Once;
    bool scheduleKnown = true;  // the stored code is one of the options'
    bool stickyShown = false;
    bool stickyTicked = false;
    QString AddressedBy;
    QString AddressTo;
    QString caption;  // Type, ": " and the name
    bool isNote = false;
};

// The design tool tip of the status or place box, which a note replaces.
inline constexpr const char* kPlacedAtTip = "External location that a paper document/item is stored at.";

// The fields of a memo's page as the Properties dialog holds them.
struct MemoEdits {
    QDateTime date1;  // invalid: no date (Null)
    QDateTime date2;
    QString placedAt;  // the status of a reminder or to-do, the place of the others
    QString addressedBy;
    QString addressTo;
    std::optional<int> repeatCode;  // nothing: the stored code is kept
    bool stickyShown = false;
    bool stickyTicked = false;
};

}  // namespace klv
