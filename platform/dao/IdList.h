// A list of IDs bound as one value: a query reads any number of IDs through one string parameter.
#pragma once

// One bound value for any number of IDs, where a parameter for each would pass SQLite's limit on
// the values one statement binds; the text of the query stays the same whatever the count.

#include <QList>
#include <QString>

namespace dao {

// The IDs as one text (a JSON array) to bind to a string parameter read by IdListIn.
QString IdListText(const QList<qint32>& ids);
// The IDs a string parameter holds as a set for "in": "(select value from json_each([name]))".
QString IdListIn(const QString& parameter);

}  // namespace dao
