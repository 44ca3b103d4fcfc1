// What a copy, move or delete command did, for the window to show and the tests to check.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace klv {

struct ItemOpResult {
    // Copy: the new rows in the order their ObjectIDs were given; move: every row that got
    // another container; delete: every row deleted.
    QList<qint32> changed;
    // One message for each object left as it was, saying why.
    QStringList refused;
    // Objects named by the command whose rows are gone ("Item: 'x' does not exist.").
    QStringList missing;
    // Copy: objects left out because their name is taken in the target (the paste says nothing
    // of them).
    QList<qint32> skipped;
    // Delete: the stored files that were not deleted after their rows went, one line each.
    QStringList filesKept;

    bool done() const { return !changed.isEmpty(); }
    // Everything the user is told after the command, one line each; empty when there is nothing
    // to tell.
    QStringList lines() const {
        QStringList all = missing + refused;
        if (!filesKept.isEmpty()) {
            all << QStringLiteral("These stored files were not deleted:");
            all << filesKept;
        }
        return all;
    }
    QString report() const { return lines().join(QLatin1Char('\n')); }
};

}  // namespace klv
