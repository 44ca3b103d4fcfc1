#include "platform/registry/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const char kConfigEnv[] = "KLV_CONFIG_DIR";
const QString kStoreFile = QStringLiteral("Velmora/KLV.ini");

QString machineConfigFolder() {
    // The first folder of the system's configuration search path, as XDG names it.
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    const QString first = dirs.section(QLatin1Char(':'), 0, 0);
    return first.isEmpty() ? QStringLiteral("/etc/xdg") : first;
}

// The parts of a subkey, with empty parts dropped ("a\\b\\" is a, b). The
// program's own key is the store file itself, so its sections are the file's.
QStringList subkeyParts(const QString& subkey) {
    QString s = subkey;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = s.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    static const QStringList programKey = {QStringLiteral("Software"), QStringLiteral("Velmora"),
                                           QStringLiteral("KLV")};
    bool own = parts.size() >= programKey.size();
    for (int i = 0; own && i < programKey.size(); ++i)
        own = parts.at(i).compare(programKey.at(i), Qt::CaseInsensitive) == 0;
    if (own) parts.remove(0, programKey.size());
    return parts;
}

// Finds, among names as stored, the one equal to wanted without regard to case.
QString matchName(const QStringList& stored, const QString& wanted) {
    for (const QString& s : stored)
        if (s.compare(wanted, Qt::CaseInsensitive) == 0) return s;
    return QString();
}

std::unique_ptr<QSettings> openStore(RegRoot root) {
    auto s = std::make_unique<QSettings>(RegistryFilePath(root), QSettings::IniFormat);
    s->setFallbacksEnabled(false);
    return s;
}

// Walks down the groups of a subkey, matching each part without case. Returns
// false when a part is missing and create is false; with create, missing parts
// are entered as spelled.
bool enterSubkey(QSettings& s, const QString& subkey, bool create) {
    for (const QString& part : subkeyParts(subkey)) {
        QString found = matchName(s.childGroups(), part);
        if (found.isEmpty()) {
            if (!create) return false;
            found = part;
        }
        s.beginGroup(found);
    }
    return true;
}

// Text of a stored value whatever its type: QSettings reads an unquoted
// "a,b" as a list.
QString asText(const QVariant& v) {
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void reportWriteFailure() {
    MsgBox(QStringLiteral("Error in updating the Registry."), MsgButtons::OK, MsgIcon::Critical);
}

}  // namespace

QString UserConfigFolder() {
    const QString dir = qEnvironmentVariable(kConfigEnv);
    if (!dir.isEmpty()) return QDir::cleanPath(dir);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString RegistryFilePath(RegRoot root) {
    const QString dir = qEnvironmentVariable(kConfigEnv);
    if (root == RegRoot::CurrentUser) return UserConfigFolder() + QLatin1Char('/') + kStoreFile;
    if (!dir.isEmpty()) return QDir::cleanPath(dir) + QStringLiteral("/machine/") + kStoreFile;
    return machineConfigFolder() + QLatin1Char('/') + kStoreFile;
}

QString RegReadString(RegRoot root, const QString& subkey, const QString& name, RegAccess access) {
    const QString file = RegistryFilePath(root);
    QFileInfo fi(file);
    if (!fi.exists()) return QString();
    if (access == RegAccess::Full && !fi.isWritable()) return QString();
    auto s = openStore(root);
    if (s->status() != QSettings::NoError) return QString();
    if (!enterSubkey(*s, subkey, false)) return QString();
    const QString key = matchName(s->childKeys(), name);
    if (key.isEmpty()) return QString();
    return asText(s->value(key));
}

bool RegWriteString(RegRoot root, const QString& subkey, const QString& name, const QString& data) {
    const QString file = RegistryFilePath(root);
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        reportWriteFailure();
        return false;
    }
    auto s = openStore(root);
    if (s->status() != QSettings::NoError || !s->isWritable()) {
        reportWriteFailure();
        return false;
    }
    enterSubkey(*s, subkey, true);
    QString key = matchName(s->childKeys(), name);
    if (key.isEmpty()) key = name;
    s->setValue(key, data);
    s->sync();
    if (s->status() != QSettings::NoError) {
        reportWriteFailure();
        return false;
    }
    return true;
}

void RegDeleteEntry(RegRoot root, const QString& subkey, const QString& name) {
    if (!QFileInfo::exists(RegistryFilePath(root))) return;
    auto s = openStore(root);
    if (s->status() != QSettings::NoError || !s->isWritable()) return;
    if (!enterSubkey(*s, subkey, false)) return;
    const QString group = matchName(s->childGroups(), name);
    if (!group.isEmpty()) {
        s->remove(group);  // the subkey with everything below it
    } else {
        const QString key = matchName(s->childKeys(), name);
        if (key.isEmpty()) return;
        s->remove(key);
    }
    s->sync();
}

QStringList RegValueNames(RegRoot root, const QString& subkey) {
    if (!QFileInfo::exists(RegistryFilePath(root))) return {};
    auto s = openStore(root);
    if (!enterSubkey(*s, subkey, false)) return {};
    return s->childKeys();
}

QStringList RegSubkeyNames(RegRoot root, const QString& subkey) {
    if (!QFileInfo::exists(RegistryFilePath(root))) return {};
    auto s = openStore(root);
    if (!enterSubkey(*s, subkey, false)) return {};
    return s->childGroups();
}

}  // namespace klv
