#pragma once

#include <QString>

namespace klv::com {

// The class store: which library serves which ProgID. An INI file "classes.ini" in the
// folder named by KLV_CONFIG_DIR, else in the user's config folder under "Velmora";
// one section per ProgID with the key Library (absolute path). Components write their
// own record when registered (their exported DllRegisterServer).
namespace ComRegistry {

QString StorePath();
// The registered library of progId (ProgIDs compare without case), or empty.
QString RegisteredLibrary(const QString& progId, const QString& storePath = StorePath());
// Loads the library and calls its DllRegisterServer / DllUnregisterServer. Throws
// ComError when the library cannot be loaded or the function fails.
void RegisterServer(const QString& libraryPath);
void UnregisterServer(const QString& libraryPath);

}  // namespace ComRegistry

}  // namespace klv::com
