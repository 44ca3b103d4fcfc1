#pragma once

#include "platform/error/NumberedError.h"

namespace klv::com {

// Standard numbers of failures in the late-binding layer itself.
enum ComErrorNumber : int {
    kErrTypeMismatch = 13,
    kErrObjectNotSet = 91,
    kErrCannotCreate = 429,
    kErrNoSuchMember = 438,
    kErrWrongArguments = 450,
};

// A failure raised by a component or by the late-binding layer, as a caller sees it:
// number, description and source. `detail` says more for logs (e.g. a loader message).
class ComError : public klv::NumberedError {
public:
    ComError(int number, QString description, QString source = QString(), QString detail = QString());

    const QString& detail() const { return detail_; }

private:
    QString detail_;
};

}  // namespace klv::com
