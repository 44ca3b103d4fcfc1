/*
 * Both pickers treat an empty date as a state of its own: the first step replaces it with the
 * clock's day or minute, and later steps are left to Qt. The time picker has no empty value, so it
 * asks the date picker beside it, which must stay alive as long as it does.
 */
#include "app/registration/ui/MemoPickers.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QSignalBlocker>

#include "platform/clock/Clock.h"

namespace klv {

namespace {

QTime nowToTheMinute() {
    const QTime now = Clock::now().time();
    return QTime(now.hour(), now.minute());
}

}  // namespace

MemoDatePicker::MemoDatePicker(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setSpecialValueText(QStringLiteral(" "));
    // The calendar is opened on the lowest date; it is turned to today as it shows.
    calendarWidget()->window()->installEventFilter(this);
}

void MemoDatePicker::stepBy(int steps) {
    if (isEmpty()) {
        setDate(Clock::today());
        return;
    }
    QDateEdit::stepBy(steps);
}

QAbstractSpinBox::StepEnabled MemoDatePicker::stepEnabled() const {
    // At the lowest date Qt would offer only the step up; with both enabled, a step down reaches
    // stepBy too and lands on today.
    if (isEmpty() && !isReadOnly()) return StepUpEnabled | StepDownEnabled;
    return QDateEdit::stepEnabled();
}

bool MemoDatePicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && isEmpty()) {
        // Today is marked without being picked: the picker's value changes only on a pick.
        QCalendarWidget* calendar = calendarWidget();
        const QSignalBlocker quiet(calendar);
        calendar->setSelectedDate(Clock::today());
    }
    return QDateEdit::eventFilter(watched, event);
}

MemoTimePicker::MemoTimePicker(const MemoDatePicker* date, QWidget* parent)
    : QTimeEdit(parent), date_(date) {}

bool MemoTimePicker::untouched() const {
    // At midnight itself this is false: a step would otherwise set 00:00 again and the picker
    // would never move.
    return date_->isEmpty() && time() == QTime(0, 0) && nowToTheMinute() != QTime(0, 0);
}

void MemoTimePicker::stepBy(int steps) {
    if (untouched()) {
        setTime(nowToTheMinute());
        return;
    }
    QTimeEdit::stepBy(steps);
}

QAbstractSpinBox::StepEnabled MemoTimePicker::stepEnabled() const {
    if (untouched() && !isReadOnly()) return StepUpEnabled | StepDownEnabled;
    return QTimeEdit::stepEnabled();
}

}  // namespace klv
