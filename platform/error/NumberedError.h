// The one kind of error every layer throws: a number the user sees, a description and a source.
#pragma once

// Header-only so the controls, which link no part of the program, can derive from it too.

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace klv {

class NumberedError : public std::exception {
public:
    NumberedError(int number, QString description, QString source = QString())
        : number_(number), description_(std::move(description)), source_(std::move(source)) {
        setWhat(QString::number(number_) + QStringLiteral(": ") + description_);
    }

    int number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const QString& source() const noexcept { return source_; }
    const char* what() const noexcept override { return what_.constData(); }

protected:
    // For logs: a derived error may say more than "number: description".
    void setWhat(const QString& text) { what_ = text.toUtf8(); }

private:
    int number_;
    QString description_;
    QString source_;
    QByteArray what_;
};

}  // namespace klv
