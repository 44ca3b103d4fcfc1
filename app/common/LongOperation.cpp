/*
 * Runs work in pieces from zero-delay timers, so the event loop gets a turn between two pieces. A
 * press moves the state; runNext takes one piece, stores the position it returns and schedules the
 * next while the state is still Running. A piece may pump events, so press and close can arrive
 * inside it: the state and flags they set are read by runNext once the piece returns.
 */
#include "app/common/LongOperation.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/common/BusyPointer.h"
#include "app/common/HandlerGuard.h"

namespace klv {

QString LongOperationCaption(LongOperationState state, const QString& action) {
    switch (state) {
        case LongOperationState::NotStarted:
            return QStringLiteral("Begin &") + action;
        case LongOperationState::Paused:
            return QStringLiteral("Resume &") + action;
        case LongOperationState::Running:
            return QStringLiteral("Stop &") + action;
        case LongOperationState::Done:
            break;
    }
    return QStringLiteral("Done &") + action;
}

void WipeText(QString& text) {
    if (text.isEmpty()) return;
    text.detach();
    // Through a volatile pointer, so the stores are not dropped as dead.
    volatile char16_t* p = reinterpret_cast<volatile char16_t*>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

LongOperation::LongOperation(QObject* parent) : QObject(parent) {}

LongOperation::~LongOperation() {
    if (busy_) SetBusyPointer(false);
    WipeText(key_);
}

void LongOperation::pump() { QCoreApplication::processEvents(); }

// The busy pointer is switched only when busy_ differs, so its on and off calls stay paired. The
// signal goes last, when state, pointer and key are settled.
void LongOperation::setState(LongOperationState state) {
    state_ = state;
    const bool busy = state == LongOperationState::Running;
    if (busy != busy_) SetBusyPointer(busy);
    busy_ = busy;
    if (state == LongOperationState::Done) WipeText(key_);
    emit stateChanged(state);
}

void LongOperation::reset() {
    closing_ = false;
    position_ = 0;
    WipeText(key_);
    setState(LongOperationState::NotStarted);
}

// From NotStarted an accepted press falls through to the Paused case, so both share the
// beforeRunning check. A refusal there leaves the state NotStarted, and the next press calls begin
// again.
void LongOperation::press() {
    switch (state_) {
        case LongOperationState::NotStarted: {
            closing_ = false;
            const Begin b = begin ? begin() : Begin::Start;
            if (b == Begin::Stay) return;
            position_ = 0;
            if (b == Begin::Empty) {
                setState(LongOperationState::Done);
                return;
            }
            [[fallthrough]];
        }
        case LongOperationState::Paused:
            if (beforeRunning && !beforeRunning()) return;
            setState(LongOperationState::Running);
            // A piece still under way goes on into the next: no second loop.
            if (!inPiece_) schedule();
            return;
        case LongOperationState::Running:
            // The piece under way finishes; the next waits for Resume.
            setState(LongOperationState::Paused);
            return;
        case LongOperationState::Done:
            emit closeRequested();
            return;
    }
}

// With a piece under way the state is kept, and runNext sets NotStarted once the piece returns;
// the key is wiped at once either way.
bool LongOperation::close() {
    const bool idle = !inPiece_;
    closing_ = true;
    if (state_ != LongOperationState::Done) setState(idle ? LongOperationState::NotStarted : state_);
    WipeText(key_);
    return idle;
}

void LongOperation::schedule() {
    // Stop and Resume pressed before the timer fires would otherwise queue two runs.
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, &LongOperation::runNext);
}

void LongOperation::runNext() {
    scheduled_ = false;
    if (state_ != LongOperationState::Running || inPiece_ || closing_) return;
    const int total = count ? count() : 0;
    if (position_ >= total || !runFrom) {
        setState(LongOperationState::Done);
        return;
    }
    inPiece_ = true;
    try {
        // If this throws, position_ keeps its old value, so Resume calls runFrom with the same
        // position again.
        position_ = runFrom(position_);
    } catch (...) {
        // Nothing crosses the event loop: the error is shown and the run waits for Resume.
        inPiece_ = false;
        ReportCurrentException(QStringLiteral("LongOperation"));
        setState(LongOperationState::Paused);
        return;
    }
    inPiece_ = false;
    if (closing_) {
        // Closed during the piece: what is done stays done; nothing runs after it.
        setState(LongOperationState::NotStarted);
        return;
    }
    emit progressed(position_, total);
    // Tested before the state, so a pause during the last piece still ends in Done: position 10 of
    // 10 leaves nothing to resume.
    if (position_ >= total)
        setState(LongOperationState::Done);
    else if (state_ == LongOperationState::Running)
        schedule();
}

}  // namespace klv
