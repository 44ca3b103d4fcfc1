#include "platform/com/ComError.h"

namespace klv::com {

ComError::ComError(int number, QString description, QString source, QString detail)
    : NumberedError(number, std::move(description), std::move(source)), detail_(std::move(detail)) {
    if (!detail_.isEmpty()) {
        setWhat(QString::number(this->number()) + QStringLiteral(": ") + this->description() +
                QStringLiteral(" (") + detail_ + QLatin1Char(')'));
    }
}

}  // namespace klv::com
