#include "controls/cipher/VeDesServer.h"

#include "controls/cipher/CVeDesCtrl.h"
#include "platform/com/ComServerRegistration.h"

namespace {

const QString kProgId = QStringLiteral("VEDES.VeDesCtrl.1");
const QString kTypeName = QStringLiteral("VeDes Control");

}  // namespace

QObject* VeDesServer::CreateInstance(const QString& progId) {
    if (progId.compare(kProgId, Qt::CaseInsensitive) != 0) return nullptr;
    return new CVeDesCtrl;
}

int DllRegisterServer() {
    return klv::com::RegisterComServer(kProgId, kTypeName,
                                       klv::com::LibraryHolding(reinterpret_cast<void*>(&DllRegisterServer)));
}

int DllUnregisterServer() { return klv::com::UnregisterComServer(kProgId); }
