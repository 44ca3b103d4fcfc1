// The status-bar ticker of due reminders and to-dos: the texts it shows, and one step of the
// main window's wake-up timer as a result the window applies.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace klv {

// The due memos of one subtype as the ticker shows them, and the IDs of those that ask for a
// sticky note ("Yes" in Arguments, any case), in the order found; complete when every row was read.
struct DueTexts {
    QStringList texts;
    QList<qint32> stickyIds;
    bool complete = false;
};

// The ticker texts of the due memos of the subtype in the database at dbPath (opened through the
// open routine), by end date: reminders neither "Stopped" nor "Expired"; started to-dos except
// completed ones whose end does not lie ahead. The text is the description (the name when it is
// empty), for a to-do after its status and ":- "; trimmed of blanks, one line of at most 128
// characters. Empty when the database does not open; a failure part-way keeps what was gathered.
// Never throws.
DueTexts GetDueReminderTexts(const QString& dbPath, const QString& subtype);

// What one tick shows in a status-bar panel.
struct TickerPanel {
    QString text;
    QString toolTip;
};

struct TickOutcome {
    // No database is current or connected, or it does not open: the timer stops and the panels
    // stay as they are.
    bool stopTimer = false;
    TickerPanel reminder;
    TickerPanel todo;
    // The database and the IDs of the due memos that ask for a sticky note, to open now.
    QString stickyDbPath;
    QList<qint32> stickyIds;
};

class ReminderTicker {
public:
    // The texts still to show; a list that has run out is refilled at the next tick, after the
    // states of its subtype were refreshed.
    QStringList DueReminderTexts;
    QStringList DueToDoTexts;

    // One step: refills an empty list, then shows and takes off the first text of each. A refill
    // refreshes the subtype's states and collects its texts, unless neither the database file
    // nor the clock has moved past anything since the last refill: then the texts of that refill
    // are shown again, as refreshing and collecting would give them.
    TickOutcome Tick();
    // Forgets the texts collected, so none of them outlives the database it came from.
    void Clear();

private:
    // What a refill collected, and how long it holds: until the database file changes or the
    // clock reaches the next start or end of a memo of the subtype (never, when invalid).
    struct Collected {
        QString dbPath;
        QByteArray generation;
        QDateTime quietUntil;
        DueTexts due;
    };
    DueTexts refill(const QString& dbPath, const char* subtype, std::optional<Collected>& last);

    std::optional<Collected> reminders_;
    std::optional<Collected> todos_;
};

}  // namespace klv
