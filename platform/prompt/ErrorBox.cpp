#include "platform/prompt/ErrorBox.h"

#include "platform/prompt/Prompt.h"

namespace klv {

QString NumberWithSign(long long number) {
    return number < 0 ? QString::number(number) : QLatin1Char(' ') + QString::number(number);
}

QString StandardErrorText(long long number, const QString& line, const QString& description,
                          const QString& source) {
    return QStringLiteral("Error #") + QString::number(number) + QStringLiteral(" at line ") + line +
           QStringLiteral(" . ") + description + QStringLiteral(" . reported by ") + source;
}

QString NumberedErrorText(long long number, const QString& description) {
    return QStringLiteral("Error #") + NumberWithSign(number) + QLatin1Char(':') + description;
}

QString ShortErrorText(long long number, const QString& description) {
    return QString::number(number) + QLatin1Char(':') + description;
}

void ShowStandardError(long long number, const QString& line, const QString& description,
                       const QString& source) {
    MsgBox(StandardErrorText(number, line, description, source));
}

void ShowNumberedError(long long number, const QString& description) {
    MsgBox(NumberedErrorText(number, description));
}

void ShowShortError(long long number, const QString& description) {
    MsgBox(ShortErrorText(number, description));
}

}  // namespace klv
