#include "platform/com/ComRegistry.h"

#include "platform/com/ComServerRegistration.h"

#include <QDir>
#include <QLibrary>
#include <QSettings>
#include <QStandardPaths>

#include "platform/com/ComError.h"

namespace klv::com::ComRegistry {

namespace {

void CallRegistrationEntry(const QString& libraryPath, const char* entry) {
    QLibrary library(libraryPath);
    using Entry = int (*)();
    const auto fn = reinterpret_cast<Entry>(library.resolve(entry));
    if (!fn)
        throw ComError(kErrCannotCreate, QStringLiteral("ActiveX component can't create object"), QString(),
                       library.errorString());
    if (fn() != 0)
        throw ComError(kErrCannotCreate, QStringLiteral("ActiveX component can't create object"), QString(),
                       QStringLiteral("%1 failed in %2").arg(QLatin1String(entry), libraryPath));
}

}  // namespace

QString StorePath() { return ClassStorePath(); }

QString RegisteredLibrary(const QString& progId, const QString& storePath) {
    if (storePath.isEmpty() || !QFile::exists(storePath)) return QString();
    QSettings settings(storePath, QSettings::IniFormat);
    const QStringList groups = settings.childGroups();
    for (const QString& group : groups) {
        if (group.compare(progId, Qt::CaseInsensitive) != 0) continue;
        return settings.value(group + QStringLiteral("/Library")).toString();
    }
    return QString();
}

void RegisterServer(const QString& libraryPath) { CallRegistrationEntry(libraryPath, "DllRegisterServer"); }

void UnregisterServer(const QString& libraryPath) {
    CallRegistrationEntry(libraryPath, "DllUnregisterServer");
}

}  // namespace klv::com::ComRegistry
