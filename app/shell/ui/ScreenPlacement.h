// Where a window of the shell that opens at no saved place appears: whole, on the screen the
// main window is on.
#pragma once

class QWidget;

namespace klv {

// Before the first show: sizes the window to its layout and centres it on the available area of
// the main window's screen (the primary screen without one).
void CentreOnMainScreen(QWidget* window);

// After it is shown: moves the window, its frame included, inside its screen's available area
// when the desktop put part of it outside (the top left stays visible when it is too large).
void KeepOnScreen(QWidget* window);

}  // namespace klv
