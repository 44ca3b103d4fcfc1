// The hourglass pointer while the program is busy.
#pragma once

namespace klv {

// Shows the hourglass, or takes every hourglass away (the default pointer again). Does
// nothing without a GUI application, so logic runs the same in tests and tools.
void SetBusyPointer(bool busy);

// The hourglass for the lifetime of the guard.
class BusyPointer {
public:
    BusyPointer() { SetBusyPointer(true); }
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace klv
