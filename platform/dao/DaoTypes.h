#pragma once

#include <memory>

namespace dao {

class Database;
class QueryDef;
class Recordset;
class Workspace;

using DatabasePtr = std::shared_ptr<Database>;
using QueryDefPtr = std::shared_ptr<QueryDef>;
using RecordsetPtr = std::shared_ptr<Recordset>;
using WorkspacePtr = std::shared_ptr<Workspace>;

// Recordset::EditMode values.
enum class EditMode : int { None = 0, InProgress = 1, Add = 2 };

}  // namespace dao
