// The icons of the program and of the main window's toolbar: the desktop's icon theme, then
// the Adwaita theme the program installs with, then the style's own pictures, so no button is blank.
#pragma once

#include <QIcon>
#include <QString>

namespace klv {

// Lets the desktop's theme win but falls back to Adwaita where the desktop names none.
void InstallIconThemeFallback();

QIcon ProgramIcon();
// The icon of a toolbar button by its key ("Create", "Connect", ...).
QIcon ToolbarIcon(const QString& key);

}  // namespace klv
