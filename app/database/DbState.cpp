#include "app/database/DbState.h"

#include "app/database/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"

namespace klv {

DbState& dbstate() {
    static DbState state;
    return state;
}

bool HasOpenConnection() {
    const DbState& s = dbstate();
    return s.CurrentDb && s.CurrentDb->IsOpen();
}

void ResetDbState() {
    DbState& s = dbstate();
    ReleaseConnection();
    if (s.MainWorkspace) Quietly([&] { s.MainWorkspace->Close(); });
    s = DbState{};
}

}  // namespace klv
