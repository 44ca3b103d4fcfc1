// What the two report dialogs share: their buttons' tips.
#pragma once

namespace klv {

inline constexpr const char* kPrintTip = "Press to print report on default printer.";
inline constexpr const char* kPreviewTip = "Press to preview report for default printer.";
inline constexpr const char* kCancelTip = "Press to cancel and exit.";

}  // namespace klv
