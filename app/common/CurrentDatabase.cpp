#include "app/common/CurrentDatabase.h"

#include "platform/dao/Database.h"

namespace klv {

CurrentDatabase& currentDatabase() {
    static CurrentDatabase current;
    return current;
}

DbState& dbstate() { return currentDatabase().state; }

bool HasOpenConnection() {
    const DbState& s = dbstate();
    return s.CurrentDb && s.CurrentDb->IsOpen();
}

}  // namespace klv
