// What the two report dialogs share: their buttons' tips and giving the window that opened
// them back the focus when they close.
#pragma once

class QWidget;

namespace klv {

inline constexpr const char* kPrintTip = "Press to print report on default printer.";
inline constexpr const char* kPreviewTip = "Press to preview report for default printer.";
inline constexpr const char* kCancelTip = "Press to cancel and exit.";

// Brings the dialog's owner (the main window) to the front.
void BringOwnerToFront(QWidget* dialog);

}  // namespace klv
