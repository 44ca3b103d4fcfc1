// Opening what items stand for: one item by its ObjectID (OpenObject), and the selected rows of
// an item list (OpenSelectedObjects), which every list's double-click and Open command use.
#pragma once

// A note opens in the note editor, an internet link through ShellOpenLink, an electronic file
// after its medium was asked for, its layers removed and its medium checked; a catalogue file
// becomes the current database. Opening stamps LastAccessed and announces the item, so every
// list shows it. The dialogs of other parts (restore, properties, the note editor) are reached
// through the installed OpenServices; a part that is missing is said, never silently passed.

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "app/storage/layers/TransformStoredFile.h"
#include "app/storage/opening/OpenObjectResult.h"

namespace klv {

// The note editor: takes a note's rich text, lets the user edit it modally, gives the text back.
class NoteEditor {
public:
    virtual ~NoteEditor();
    virtual void SetContent(const QString& rtf) = 0;
    // Returns when the user closed the editor.
    virtual void Run() = 0;
    virtual QString Content() const = 0;
};

// What the openers ask of other parts of the program.
struct OpenServices {
    // A new note editor, or nothing when none can be made (the note is then left as it is).
    std::function<std::unique_ptr<NoteEditor>()> createNoteEditor;
    // The restore dialog; none: a missing document with a version is only reported missing.
    RestoreOffer* restore = nullptr;
    // Shows the Properties dialog modally for these items; false when the program has none,
    // and the user is told so (also when unset).
    std::function<bool(const QList<qint32>& objectIds)> showProperties;
};

// The services every opener uses, as the program installed them.
OpenServices& openServices();
// Installs the services (the program at start-up, tests); ResetOpenServices puts none back.
void InstallOpenServices(OpenServices services);
void ResetOpenServices();

// Opens one item of the current database and says what became of it. With openNotes a note
// opens in the note editor and its edited text is stored; otherwise every memo gives
// kOpenNothingToOpen; a document or address is stamped only when the desktop took it. A document missing from
// a ready medium gives kOpenFileMissingWithVersion when an archived or migrated version exists; a catalogue
// file becomes the current database (kOpenBecameCurrentDatabase). Whatever was reported to the user, or could
// not be done silently, gives kOpenDone. An encrypted document is decrypted in place only as far as its plain
// form was verified: a wrong key leaves it encrypted. The document's file and medium are reached
// through the FileDoor; a disk that does not answer is said in its one message. Never throws.
OpenObjectResult OpenObject(qint32 objectId, bool openNotes);

// Opens the selected rows in order. A row whose item is gone says "Item: '<text>' does not
// exist."; a missing document with a version is offered for restore ("<text> does not exist."
// and "Do you wish to restore it?"), after which the restored ones are opened once more; the
// memos are shown together in the Properties dialog. A row that became the current database
// ends the run, without either dialog. Each item is opened once. Errors go to the caller, and so
// do a disk that did not answer (DiskDidNotAnswer) and a wait the user cancelled (DoorCancelled):
// either ends the run.
void OpenSelectedObjects(const QList<ListRow>& rows);

}  // namespace klv
