#include "controls/texteditor/VeTextCtrlServer.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "controls/texteditor/txtCtrl.h"
#include "platform/com/ComRegistry.h"

namespace {

const QString kProgId = QStringLiteral("VeTextCtrl.txtCtrl");
const QString kTypeName = QStringLiteral("VeTextCtrl Control");

QString ThisLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || !info.dli_fname) return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

}  // namespace

QObject* VeTextCtrlServer::CreateInstance(const QString& progId) {
    if (progId.compare(kProgId, Qt::CaseInsensitive) != 0) return nullptr;
    return new txtCtrl;
}

int DllRegisterServer() {
    const QString library = ThisLibraryPath();
    if (library.isEmpty()) return 1;
    const QString store = klv::com::ComRegistry::StorePath();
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
    QSettings settings(klv::com::ComRegistry::StorePath(), QSettings::IniFormat);
    settings.remove(kProgId);
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : 1;
}
