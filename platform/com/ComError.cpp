#include "platform/com/ComError.h"

namespace klv::com {

ComError::ComError(int number, QString description, QString source, QString detail)
    : number_(number),
      description_(std::move(description)),
      source_(std::move(source)),
      detail_(std::move(detail)) {
    QString text = QString::number(number_) + QStringLiteral(": ") + description_;
    if (!detail_.isEmpty()) text += QStringLiteral(" (") + detail_ + QLatin1Char(')');
    what_ = text.toStdString();
}

}  // namespace klv::com
