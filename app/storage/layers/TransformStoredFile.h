// The compress and decompress commands: adding and removing the layers of the stored files of
// selected items, in place.
#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "app/storage/opening/OpenObjectResult.h"

namespace klv {

// The command group of the command mask that asks for the transform.
enum class TransformOperation : int { ApplyLayers = 16777216, RemoveLayers = 33554432 };
// The entry of the command's menu: compression, encryption or both.
enum class LayerKind : int { Compression = 0, Encryption = 1, Both = 2 };

// The restore dialog, as the archive subsystem offers it: shown modally on the objects listed,
// which it may change; afterwards the transform runs again for those left in the list.
class RestoreOffer {
public:
    virtual ~RestoreOffer();
    virtual void ShowRestoreDialog(QList<qint32>& selectedObjectIds) = 0;
};

// What a transform asks of parts of the program outside these layers.
struct TransformServices {
    // Asks for the medium of a stored file that is not found (path, Label, VolName of its
    // row); false when the user gave up. The medium may come back at another mount point:
    // path then names the file there. Unset: nobody can be asked and the item ends.
    std::function<bool(QString& path, const QString& label, const QString& volName)> mountMediaForFile;
    // Unset: no restore is offered; a missing file with a version is reported as missing.
    RestoreOffer* restore = nullptr;
};

// One row of the list the command acts on: its text, whether it is selected, and the
// ObjectID its ID column holds.
struct ListRow {
    QString text;
    bool selected = false;
    qint32 objectId = 0;
};

// Transforms the stored files of the selected rows in order, each in place, with the
// hourglass shown meanwhile. A missing document that has a version is offered for restore
// (Yes/No, "<row> does not exist." and "Do you wish to restore it?"); after the restore
// dialog the restored ones are transformed too. Errors end the command and go to the caller; so do
// a disk that did not answer (DiskDidNotAnswer) and a wait the user cancelled (DoorCancelled).
void TransformSelectedDocuments(const QList<ListRow>& rows, TransformOperation operation, LayerKind kind,
                                const TransformServices& services = {});

// Transforms the stored file of one item of the current database in place, holding the
// document's StoredFileLock for the whole run, once the medium it was found on passed
// CheckMediaLabel (otherwise "Incorrect Volume Name and label." and nothing is done). The
// item's LastAccessed is stamped when the file is as the command asks (also when it was so
// already), not when the key prompt was cancelled or a layer stood in the way.
// kOpenFileMissingWithVersion when its file is missing and a version exists,
// kOpenNothingToOpen for a memo or link, kOpenDone otherwise. Errors of
// the database, the file system and the components go to the caller, and stamp nothing. Every
// file-system call on the document and its medium goes through the FileDoor, so the window is
// served meanwhile and the user can cancel a wait for a disk.
OpenObjectResult TransformStoredFile(qint32 objectId, TransformOperation operation, LayerKind kind,
                                     const TransformServices& services = {});

}  // namespace klv
