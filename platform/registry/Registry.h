#pragma once

// Text values in two settings stores, standing where the program kept them in
// the registry: the user's store and the machine-wide store. Both are INI files
// (QSettings): the user's in the user's configuration folder
// ("<config>/Velmora/KLV.ini"), the machine-wide one in the system's
// ("/etc/xdg/Velmora/KLV.ini"). When the environment variable KLV_CONFIG_DIR is
// set, both live under it instead: "<dir>/Velmora/KLV.ini" and
// "<dir>/machine/Velmora/KLV.ini".
//
// Subkeys are paths with "\" (or "/") between their parts, as
// "Software\Velmora\KLV\Options". Key and value names are compared without
// case: "MRUFiles" and "MRUfiles", "WndState" and "Wndstate" name the same
// entry, which keeps the spelling it was first written with. Values have no
// length limit.

#include <QString>
#include <QStringList>

namespace klv {

enum class RegRoot { CurrentUser, LocalMachine };
// Read access reads what is there. Full access reads only from a store the
// program may also change, as a key opened for full access would; a user who may
// not change the machine-wide store then reads "".
enum class RegAccess { Read, Full };

// The key under which the program keeps its own settings.
inline constexpr const char* kProgramKey = "Software\\Velmora\\KLV";

// The value's text, or "" when the key or value is missing or cannot be read.
QString RegReadString(RegRoot root, const QString& subkey, const QString& name,
                      RegAccess access = RegAccess::Read);
// Writes a text value, creating the key when missing. A store that cannot be
// written shows "Error in updating the Registry." (critical icon, OK) and
// returns false.
bool RegWriteString(RegRoot root, const QString& subkey, const QString& name, const QString& data);
// Deletes the subkey called name under subkey (with everything below it) when
// one exists, otherwise the value called name. Reports nothing.
void RegDeleteEntry(RegRoot root, const QString& subkey, const QString& name);

// The names of the values and of the subkeys directly under a subkey, as spelled in the store.
QStringList RegValueNames(RegRoot root, const QString& subkey);
QStringList RegSubkeyNames(RegRoot root, const QString& subkey);

// The file that holds a store.
QString RegistryFilePath(RegRoot root);
// The folder of the user's configuration: KLV_CONFIG_DIR when set, else the
// system's configuration folder for the user.
QString UserConfigFolder();

}  // namespace klv
