#include "controls/texteditor/VeTextCtrlServer.h"

#include "controls/texteditor/txtCtrl.h"
#include "platform/com/ComServerRegistration.h"

namespace {

const QString kProgId = QStringLiteral("VeTextCtrl.txtCtrl");
const QString kTypeName = QStringLiteral("VeTextCtrl Control");

}  // namespace

QObject* VeTextCtrlServer::CreateInstance(const QString& progId) {
    if (progId.compare(kProgId, Qt::CaseInsensitive) != 0) return nullptr;
    return new txtCtrl;
}

int DllRegisterServer() {
    return klv::com::RegisterComServer(kProgId, kTypeName,
                                       klv::com::LibraryHolding(reinterpret_cast<void*>(&DllRegisterServer)));
}

int DllUnregisterServer() { return klv::com::UnregisterComServer(kProgId); }
