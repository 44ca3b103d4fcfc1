/*
 * Turns IDs into JSON array text and builds the subquery that unpacks it: 3 and 7 give [3,7].
 */
#include "platform/dao/IdList.h"

namespace dao {

QString IdListText(const QList<qint32>& ids) {
    QString text;
    text.reserve(ids.size() * 8 + 2);
    // No IDs give [], which json_each reads as no rows.
    text += QLatin1Char('[');
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i) text += QLatin1Char(',');
        text += QString::number(ids.at(i));
    }
    text += QLatin1Char(']');
    return text;
}

QString IdListIn(const QString& parameter) {
    return QStringLiteral("(select value from json_each([") + parameter + QStringLiteral("]))");
}

}  // namespace dao
