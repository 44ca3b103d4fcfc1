#include "platform/zlibtool/ZlibToolServer.h"

#include "platform/com/ComServerRegistration.h"
#include "platform/zlibtool/CZlibToolCtrl.h"

namespace {

const QString kProgId = QStringLiteral("ZlibTool.zlibtoolctrl.1");
const QString kTypeName = QStringLiteral("ZlibTool Control");

}  // namespace

QObject* ZlibToolServer::CreateInstance(const QString& progId) {
    if (progId.compare(kProgId, Qt::CaseInsensitive) != 0) return nullptr;
    return new CZlibToolCtrl;
}

int DllRegisterServer() {
    return klv::com::RegisterComServer(kProgId, kTypeName,
                                       klv::com::LibraryHolding(reinterpret_cast<void*>(&DllRegisterServer)));
}

int DllUnregisterServer() { return klv::com::UnregisterComServer(kProgId); }
