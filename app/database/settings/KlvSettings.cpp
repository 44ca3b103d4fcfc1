#include "app/database/settings/KlvSettings.h"

#include <QRegularExpression>

namespace klv {

namespace settings {
const SettingDef WndState{RegRoot::CurrentUser, kWndSetting, "WndState", "2"};
const SettingDef WndPos{RegRoot::CurrentUser, kWndSetting, "WndPos", ""};
const SettingDef PaneWidth{RegRoot::CurrentUser, kWndSetting, "PaneWidth", ""};
const SettingDef ShowTipsAtStartup{RegRoot::CurrentUser, kOptions, "Show Tips at Startup", "1"};
const SettingDef CurrentTip{RegRoot::CurrentUser, kOptions, "Current Tip", "0"};
const SettingDef DatabasePassword{RegRoot::CurrentUser, kOptions, "DatabasePassword", "Kp314657MRvd"};
const SettingDef CurDB{RegRoot::LocalMachine, "", "CurDB", ""};
}  // namespace settings

QString SettingSubkey(const SettingDef& def) {
    const QString section = QString::fromLatin1(def.subkey);
    if (section.isEmpty()) return QString::fromLatin1(kProgramKey);
    return QString::fromLatin1(kProgramKey) + QLatin1Char('\\') + section;
}

QString ReadSetting(const SettingDef& def) {
    const QString v = RegReadString(def.root, SettingSubkey(def), QString::fromLatin1(def.name));
    return v.isEmpty() ? QString::fromLatin1(def.defaultValue) : v;
}

bool WriteSetting(const SettingDef& def, const QString& value) {
    return RegWriteString(def.root, SettingSubkey(def), QString::fromLatin1(def.name), value);
}

void DeleteSetting(const SettingDef& def) {
    RegDeleteEntry(def.root, SettingSubkey(def), QString::fromLatin1(def.name));
}

QString DatabasePassword() { return ReadSetting(settings::DatabasePassword); }

QString DatabaseConnectText() { return QStringLiteral(";pwd=") + DatabasePassword(); }

namespace {
// A whole decimal number, optionally signed, nothing else.
std::optional<int> parseInt(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}
}  // namespace

std::optional<int> ParseWndState(const QString& text) {
    auto v = parseInt(text);
    if (!v || *v < 0 || *v > 2) return std::nullopt;
    return v;
}

std::optional<QRect> ParseWndPos(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\{\\s*(-?\\d+)\\s*,\\s*(-?\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\}$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = m.captured(i + 1).toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

std::optional<int> ParsePaneWidth(const QString& text) {
    auto v = parseInt(text);
    if (!v || *v < 0) return std::nullopt;
    return v;
}

std::optional<int> ParseCurrentTip(const QString& text) { return ParsePaneWidth(text); }

std::optional<bool> ParseShowTips(const QString& text) {
    const QString t = text.trimmed();
    if (t == QLatin1String("1")) return true;
    if (t == QLatin1String("0")) return false;
    return std::nullopt;
}

QString FormatWndPos(const QRect& r) {
    return QStringLiteral("{%1,%2,%3,%4}").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

int ReadWndState() { return ParseWndState(ReadSetting(settings::WndState)).value_or(2); }

std::optional<QRect> ReadWndPos() { return ParseWndPos(ReadSetting(settings::WndPos)); }

std::optional<int> ReadPaneWidth() { return ParsePaneWidth(ReadSetting(settings::PaneWidth)); }

bool ReadShowTipsAtStartup() {
    return ParseShowTips(ReadSetting(settings::ShowTipsAtStartup)).value_or(true);
}

int ReadCurrentTip() { return ParseCurrentTip(ReadSetting(settings::CurrentTip)).value_or(0); }

}  // namespace klv
