/*
 * Forwards to the shared centring helper, with MainWindow() as the reference.
 */
#include "app/mainwindow/ui/ScreenPlacement.h"

#include "app/common/ui/DialogKit.h"
#include "app/mainwindow/ui/FrmMain.h"

namespace klv {

void CentreOnMainScreen(QWidget* window) { CentreOnScreenOf(window, MainWindow()); }

}  // namespace klv
