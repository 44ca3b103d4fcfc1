// Choosing a folder: the folder browser opened at a start folder, with an optional check that
// the chosen folder can be written.
#pragma once

#include <QString>
#include <functional>

class QObject;

namespace klv {

// The chosen folder, or "" when the user cancelled. The browser starts at startFolder when it
// names an existing folder (none preselected when it does not), at the documents folder when it
// is empty. With writeCheck, a folder that cannot be written asks "No write permission to: ..."
// and OK browses again, Cancel gives "". stayInDomain has no meaning here and is ignored.
// look makes the looks at a folder (whether it is there, whether it can be written): a window
// passes one that keeps its thread off the disk (LookThroughDoor, FileDoor.h); without one they
// are made at once.
using FolderLook = std::function<bool(const QString& folder, std::function<bool()> call)>;
QString BrowseForFolder(const QString& title, bool writeCheck, bool stayInDomain, QObject* owner,
                        const QString& startFolder, const FolderLook& look = {});

}  // namespace klv
