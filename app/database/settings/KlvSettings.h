// Every setting the program keeps, with its store, section and default, in one
// place. A value that is empty, missing or (where the program parses it) not in
// its form reads as the default, so a hand-edited settings file can never stop
// the program.
#pragma once

#include <QRect>
#include <QString>
#include <optional>

#include "platform/registry/Registry.h"

namespace klv {

struct SettingDef {
    RegRoot root;
    const char* subkey;  // a section under the program's key, or a full subkey
    const char* name;
    const char* defaultValue;
};

namespace settings {

// Sections of the user's store, under the program's key.
inline constexpr const char* kMRUFiles = "MRUFiles";
inline constexpr const char* kWndSetting = "WndSetting";
inline constexpr const char* kOptions = "Options";

// "0" (the newest) to "3": paths of the recently used databases.
inline constexpr int kMaxRecent = 4;
// Main window state: "0" normal, "1" minimised, "2" maximised.
extern const SettingDef WndState;
// Main window's outer rectangle in pixels: "{left,top,width,height}"; empty keeps the designed placement.
extern const SettingDef WndPos;
// Left edge of the explorer's splitter in twips; empty keeps the designed width.
extern const SettingDef PaneWidth;
// "1" shows the tips window at start-up, "0" does not.
extern const SettingDef ShowTipsAtStartup;
// Number of the tip last shown.
extern const SettingDef CurrentTip;
// The password every document database is opened with.
extern const SettingDef DatabasePassword;
// Machine-wide: a database to open once at the next start.
extern const SettingDef CurDB;

}  // namespace settings

// The subkey of a setting in its store ("Software\Velmora\KLV\Options").
QString SettingSubkey(const SettingDef& def);
// The stored text, or the default when it is empty or missing.
QString ReadSetting(const SettingDef& def);
bool WriteSetting(const SettingDef& def, const QString& value);
void DeleteSetting(const SettingDef& def);

// The database password, and the connect text every open of a document database
// passes: ";pwd=" followed by the password.
QString DatabasePassword();
QString DatabaseConnectText();

// Parsers for the values the program reads back as numbers; nothing when the text
// is not in the value's form.
std::optional<int> ParseWndState(const QString& text);    // 0, 1 or 2
std::optional<QRect> ParseWndPos(const QString& text);    // "{l,t,w,h}", width and height > 0
std::optional<int> ParsePaneWidth(const QString& text);   // a whole number >= 0
std::optional<int> ParseCurrentTip(const QString& text);  // a whole number >= 0
std::optional<bool> ParseShowTips(const QString& text);   // "1" or "0"
QString FormatWndPos(const QRect& pixels);

// The settings read through their parsers, falling back to their defaults.
int ReadWndState();                  // 2 unless a valid state is stored
std::optional<QRect> ReadWndPos();   // nothing: keep the designed placement
std::optional<int> ReadPaneWidth();  // nothing: keep the designed width
bool ReadShowTipsAtStartup();        // true unless "0" is stored
int ReadCurrentTip();                // 0 unless a valid number is stored

}  // namespace klv
