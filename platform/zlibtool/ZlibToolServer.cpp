#include "platform/zlibtool/ZlibToolServer.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "platform/zlibtool/CZlibToolCtrl.h"

namespace {

const QString kProgId = QStringLiteral("ZlibTool.zlibtoolctrl.1");
const QString kTypeName = QStringLiteral("ZlibTool Control");

// Same place and layout as the host's class store reads (platform/com ComRegistry); the
// library links no part of the program, so it cannot call that code.
QString ClassStorePath() {
    QString dir = qEnvironmentVariable("KLV_CONFIG_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
              QStringLiteral("/Velmora");
    return QDir(dir).filePath(QStringLiteral("classes.ini"));
}

QString ThisLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || !info.dli_fname) return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

}  // namespace

QObject* ZlibToolServer::CreateInstance(const QString& progId) {
    if (progId.compare(kProgId, Qt::CaseInsensitive) != 0) return nullptr;
    return new CZlibToolCtrl;
}

int DllRegisterServer() {
    const QString library = ThisLibraryPath();
    if (library.isEmpty()) return 1;
    const QString store = ClassStorePath();
    QDir().mkpath(QFileInfo(store).absolutePath());
    QSettings settings(store, QSettings::IniFormat);
    settings.beginGroup(kProgId);
    settings.setValue(QStringLiteral("Library"), library);
    settings.setValue(QStringLiteral("Name"), kTypeName);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : 1;
}

int DllUnregisterServer() {
    QSettings settings(ClassStorePath(), QSettings::IniFormat);
    settings.remove(kProgId);
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : 1;
}
