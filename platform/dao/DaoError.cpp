#include "platform/dao/DaoError.h"

namespace dao {

DaoError::DaoError(int number, QString description, QString source)
    : NumberedError(number, std::move(description), std::move(source)) {
    setWhat(QStringLiteral("Error %1: %2").arg(this->number()).arg(this->description()));
}

}  // namespace dao
