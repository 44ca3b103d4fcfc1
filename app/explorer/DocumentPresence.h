// Whether the restored documents the item lists mark with "R(<date>)" are in place, known without
// the window waiting on a disk.
#pragma once

// A list is built from the records alone: a row whose mark depends on a look shows what the last
// look at its document found (no mark before the first) and sends a fresh look off. The looks asked
// for in one turn of the event loop go out together on a thread of their own, and their answers come
// back to the window's thread as news (answered, those that come close together told at once), which
// the lists follow. A document whose look has not returned (a share that stopped answering) is not
// looked at again until it does: one thread waits in the kernel for it, and its rows show no mark
// meanwhile.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace klv {

class DocumentPresence : public QObject {
    Q_OBJECT
public:
    // The one instance, on the application's thread; it is never destroyed, as a look may answer
    // at any time.
    static DocumentPresence& instance();

    // What names the document stored at this path of the catalogue at dbPath in the answers.
    static QString lookOf(const QString& dbPath, const QString& stored);
    // What the last look found, by lookOf; nothing before one answered. A look is sent off unless
    // one is under way. Any thread.
    std::optional<bool> known(const QString& look);
    // The same, sending no look off: for following an answer.
    std::optional<bool> answer(const QString& look);
    // Forgets every answer (the tests' reset); looks under way still answer.
    void forget();
    // Looks under way, for tests.
    int underWay();

signals:
    // The answers of these looks (lookOf) changed.
    void answered(const QStringList& looks);

private:
    DocumentPresence() = default;
    void sendLooks();
    void take(const QString& look, bool present);
    void tell();

    std::mutex lock_;
    QHash<QString, bool> answers_;
    QSet<QString> underWay_;
    QSet<QString> asked_;  // sent off at the next turn
    // Answered and not told yet: all of them, and those that changed.
    QStringList answered_;
    QStringList changed_;
    bool telling_ = false;
};

}  // namespace klv
