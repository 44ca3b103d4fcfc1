// Registering one internet link or one memo: the Add buttons of the Register dialog's link and
// memo pages, on plain values.
#pragma once

#include <QDateTime>
#include <QString>

#include "app/database/ObjectTypes.h"

namespace klv {

struct ItemAdded {
    enum Result {
        Added,
        NoDatabase,  // the open routine has said why
        Duplicate,   // text names the row found; nothing written
        Refused,     // text says why; nothing written
    };
    Result result = NoDatabase;
    qint32 id = 0;
    QString text;
    // A link whose name another item of the container has: it is stored all the same and the
    // user is told this.
    QString warning;
};

struct NewLink {
    QString name;  // empty: the link is named by its address
    QString url;   // stored exactly as typed
    QString location;
    QString keywords;
    QString description;
    QDateTime registeredOn;  // the moment the page was entered
    bool favourite = false;
};

// Adds the link unless the container holds that address already (any letter case). Its
// ObjectID is taken inside the write transaction; the row is announced once written.
// Engine errors go to the caller; nothing is written then.
ItemAdded AddInternetLink(const NewLink& link);

struct NewMemo {
    QString subtype;  // a memotype
    QString name;
    QString location;
    QString keywords;
    QString description;  // RTF for a note, plain text for the others
    QString placedAt;     // where a note, paper document or miscellaneous item is kept
    QDateTime first;
    QDateTime second;
    int reschedule = 0;       // RescheduleCode of a reminder or to-do
    bool stickyNote = false;  // a reminder or to-do shows as a sticky note when due
    QDateTime now;            // the moment of registration
};

// Adds the memo unless anything of that name (any letter case) lies in the container.
ItemAdded AddMemo(const NewMemo& memo);

// The message for a row found under the name or address: its stored text and " already exists.".
QString ExistsText(const QString& found);

}  // namespace klv
