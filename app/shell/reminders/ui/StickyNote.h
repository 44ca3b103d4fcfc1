// A sticky note: a small window on the desktop that shows a due reminder's or to-do's text, one
// per item during a run.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/shell/reminders/StickyNotes.h"

class QLabel;

namespace klv {

class StickyNote : public QWidget {
    Q_OBJECT
public:
    explicit StickyNote(const StickyNoteContent& content);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* Label1 = nullptr;
};

// Opens a note for the object of the database at dbPath unless one was opened for the same
// database and ID during this run (also when the user has closed it since). Nothing happens, and
// nothing is recorded, when the database does not open or the row is missing or cannot be read,
// so the item is offered again later. Never throws.
void ShowStickyNote(qint32 objectId, const QString& dbPath);

// The note windows opened during the run that are still open.
QList<QPointer<StickyNote>> StickyNoteForms();

// Closes every note and forgets which were shown: the main window's shut-down.
void CloseStickyNotes();

}  // namespace klv
