#include "controls/cipher/VeDesServer.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "controls/cipher/CVeDesCtrl.h"

namespace {

const QString kProgId = QStringLiteral("VEDES.VeDesCtrl.1");
const QString kTypeName = QStringLiteral("VeDes Control");

// Same place and layout as the host's class store reads (platform/com ComRegistry).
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

QObject* VeDesServer::CreateInstance(const QString& progId) {
    if (progId.compare(kProgId, Qt::CaseInsensitive) != 0) return nullptr;
    return new CVeDesCtrl;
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
