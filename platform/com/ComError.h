#pragma once

#include <QString>

#include <exception>
#include <string>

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
class ComError : public std::exception {
public:
    ComError(int number, QString description, QString source = QString(), QString detail = QString());

    int number() const { return number_; }
    const QString& description() const { return description_; }
    const QString& source() const { return source_; }
    const QString& detail() const { return detail_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int number_;
    QString description_;
    QString source_;
    QString detail_;
    std::string what_;
};

}  // namespace klv::com
