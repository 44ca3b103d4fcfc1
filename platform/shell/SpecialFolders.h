#pragma once

// The special folders the program names. Each ends in "/" and can be overridden
// (tests point them at temporary folders).

#include <QString>

namespace klv {

enum class SpecialFolder { App, Documents, Temp };

// The folder of the program file.
QString AppFolder();
// The user's documents folder, spelled as the system gives it.
QString DocumentsFolder();
// The program's private temporary folder.
QString TempFolder();

QString GetSpecialFolder(SpecialFolder which);
// Overrides a folder (a trailing "/" is added); an empty path removes the override.
void SetSpecialFolder(SpecialFolder which, const QString& path);
void ResetSpecialFolders();

}  // namespace klv
