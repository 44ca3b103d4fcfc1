// Where a window of the shell that opens at no saved place appears: whole, on the screen the
// main window is on.
#pragma once

class QWidget;

namespace klv {

// Before the first show: sizes the window to its layout and centres it on the available area of
// the main window's screen (the primary screen without one).
void CentreOnMainScreen(QWidget* window);

}  // namespace klv
