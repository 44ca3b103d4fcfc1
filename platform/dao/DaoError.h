// The database layer's error: a Jet error number (see JetErrors.h), its text and its source.
#pragma once

#include "platform/error/NumberedError.h"

namespace dao {

class DaoError : public klv::NumberedError {
public:
    DaoError(int number, QString description, QString source = QStringLiteral("DAO.Database"));
};

}  // namespace dao
