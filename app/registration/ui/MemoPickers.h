// The date and time pickers of the memo page in the Properties dialog, whose lowest date stands
// for "no date".
#pragma once

// A memo without a date keeps its Null while the user leaves the picker alone. Once the user
// steps an empty picker or opens its calendar, it starts from now rather than from the lowest
// date the picker can hold.

#include <QDateEdit>
#include <QTimeEdit>

namespace klv {

// A date picker with a calendar; its lowest date is "no date" and shows blank. The first step
// of an empty picker lands on today, and its calendar opens on today, marked but not picked.
class MemoDatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit MemoDatePicker(QWidget* parent = nullptr);
    bool isEmpty() const { return date() == minimumDate(); }
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The time picker beside a MemoDatePicker. While that date is empty its time is midnight, and
// the first step lands on the current time (to the minute).
class MemoTimePicker : public QTimeEdit {
    Q_OBJECT
public:
    MemoTimePicker(const MemoDatePicker* date, QWidget* parent = nullptr);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    bool untouched() const;
    const MemoDatePicker* date_;
};

}  // namespace klv
