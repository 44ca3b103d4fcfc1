// The class store that maps a ProgID to the library that serves it, as a component library
// writes it when it registers and as the host reads it when it creates a component.
#pragma once

// Header-only: the component libraries link no part of the program, yet must agree with the
// host on where the store lies and how a record looks.

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace klv::com {

// classes.ini in the folder named by KLV_CONFIG_DIR, else in the user's config folder.
inline QString ClassStorePath() {
    QString dir = qEnvironmentVariable("KLV_CONFIG_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
              QStringLiteral("/Velmora");
    return QDir(dir).filePath(QStringLiteral("classes.ini"));
}

// The absolute path of the library that holds the given code address; empty when unknown.
inline QString LibraryHolding(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

// Writes the record "progId → library" (with a readable type name); 0 on success, as the
// registration entry points return.
inline int RegisterComServer(const QString& progId, const QString& typeName, const QString& library) {
    if (library.isEmpty()) return 1;
    const QString store = ClassStorePath();
    QDir().mkpath(QFileInfo(store).absolutePath());
    QSettings settings(store, QSettings::IniFormat);
    settings.beginGroup(progId);
    settings.setValue(QStringLiteral("Library"), library);
    settings.setValue(QStringLiteral("Name"), typeName);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : 1;
}

inline int UnregisterComServer(const QString& progId) {
    QSettings settings(ClassStorePath(), QSettings::IniFormat);
    settings.remove(progId);
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : 1;
}

}  // namespace klv::com
