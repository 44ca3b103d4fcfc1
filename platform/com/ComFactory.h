#pragma once

#include <QString>

#include "platform/com/ComObject.h"

namespace klv::com {

// Where CreateObject looks for a component's library: the class store's record first,
// then every library in the program's folder that declares the ProgID.
struct ComLocations {
    QString storePath;   // the class store (ComRegistry::StorePath() by default)
    QString programDir;  // QCoreApplication::applicationDirPath() by default
    static ComLocations Default();
};

// Plugin interface id a component library declares in its Qt plugin metadata, with
// the ProgIDs it serves under "ProgIDs"; its root object has CreateInstance(QString).
inline constexpr const char* kComServerIid = "org.klv.ComServer/1.0";

// A new instance of the component registered under progId. An unknown ProgID, a
// missing or broken library or a library that will not create the object raise 429;
// nothing is half-created.
ComObject CreateObject(const QString& progId);
ComObject CreateObject(const QString& progId, const ComLocations& where);

}  // namespace klv::com
