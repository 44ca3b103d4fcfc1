/*
 * Builds the wordings for an unexpected error and shows them in message boxes. The Text functions
 * only assemble strings, so a wording can be had without a box; each Show function passes the
 * matching text to MsgBox with its default buttons, icon and caption.
 */
#include "platform/prompt/ErrorBox.h"

#include "platform/prompt/Prompt.h"

namespace klv {

QString NumberWithSign(long long number) {
    // Zero counts as not negative: 0 gives " 0", while -5 gives "-5".
    return number < 0 ? QString::number(number) : QLatin1Char(' ') + QString::number(number);
}

// With number 5, no line, description "Disk full " and source "Main" the result is "Error #5: Disk
// full . reported by Main". Trailing blanks go first, so that a full stop before them is still
// found.
QString StandardErrorText(long long number, const QString& line, const QString& description,
                          const QString& source) {
    QString text = QStringLiteral("Error #") + QString::number(number);
    // No line known: none is named, rather than an empty place for it.
    const QString at = line.trimmed();
    text += at.isEmpty() ? QStringLiteral(": ") : QStringLiteral(" at line ") + at + QStringLiteral(" . ");
    QString said = description;
    while (!said.isEmpty() && said.back().isSpace()) said.chop(1);
    // A description that ends its own sentence gets no second full stop.
    text += said + (said.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(" . "));
    return text + QStringLiteral("reported by ") + source;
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
