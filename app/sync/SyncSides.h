// The two sides of a synchronization as the wizard leaves them: each catalogue and the folder and
// medium below which documents copied to that side are written.
#pragma once

#include <QString>

#include "app/storage/runs/RunMedia.h"

namespace klv {

struct SyncSide {
    QString databasePath;   // the catalogue file of this side
    QString rootDirectory;  // documents copied to this side go below it
    QString volumeName;     // identity of the medium that holds rootDirectory
    QString label;
    bool portable = false;  // documents are kept relative to the catalogue's own folder
    bool enabled = false;   // this side receives documents in the run
    NotedMedium medium{};   // rootDirectory's medium, noted when the folder was chosen
};

struct SyncSides {
    SyncSide source;              // the current catalogue
    SyncSide target;              // the catalogue chosen in the wizard
    bool targetReadOnly = false;  // the target can only be compared
};

}  // namespace klv
