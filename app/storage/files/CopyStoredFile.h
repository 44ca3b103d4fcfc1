// Copying a stored document to another place while adding or removing its layers.
#pragma once

#include <QString>

namespace klv {

// Copies the stored file of source (a plain path, found under its layered names) to
// destination, the plain path of the copy, with exactly the layers asked for: ".klc" when
// compress, ".kle" when encrypt, the layers of the source kept when both are asked for.
// A layer of the source that is not wanted is removed on the way and one that is wanted is
// added, compression under encryption; the source is never changed. Intermediate files lie
// in a private folder (ScratchFolder), never beside the destination, only for the step that
// reads them, and are removed on every path; one that cannot be removed is raised as
// FsoError 70 naming it.
//
// The key serves every encryption and decryption; when empty, the first such step asks for
// it and the typed key is written back. A cancelled prompt leaves nothing at the destination.
// A source that is not found is no error: nothing is copied. Errors of the file system and
// of the components go to the caller; success is judged from what exists afterwards.
void CopyStoredFile(const QString& source, const QString& destination, bool compress, bool encrypt,
                    QString& key);

}  // namespace klv
