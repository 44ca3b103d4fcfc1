#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace dao {

// An engine error: the number callers test (see JetErrors.h) and the text they show.
class DaoError : public std::exception {
public:
    DaoError(int number, QString description, QString source = QStringLiteral("DAO.Database"));

    int number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const QString& source() const noexcept { return source_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    int number_;
    QString description_;
    QString source_;
    QByteArray what_;
};

}  // namespace dao
