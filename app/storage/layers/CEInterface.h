// Removing every layer of a stored file in one call, and the plain name of a layered file.
#pragma once

#include <QString>

namespace klv {

class CEInterface {
public:
    // Finds the stored file of fileName (a plain or a layered path) and undoes its layers in
    // place from the outermost inwards, holding the document's StoredFileLock, asking for the
    // key at the first encryption when key is empty (the typed key is written back). Each
    // layer file is deleted once the file under it is written whole and checked (an encrypted
    // one as VeDesInt::DecryptInPlace says). Returns the plain path; empty text when no stored
    // file exists or the key prompt was cancelled (layers already removed stay removed).
    // Errors go to the caller.
    QString CEGetOriginalFile(const QString& fileName, QString& key);

    // The plain form of the stored file of fileName written as a private copy, the stored
    // file left as it is: the path of the copy, under its plain file name in a folder of its
    // own (of the temporary form) inside the program's private temporary folder; fileName
    // itself when its stored file has no layers; empty text when no stored file exists, the
    // key prompt was cancelled or nothing could be written. For a stored file handed to the
    // program from outside, which must not be changed or deleted without asking. The caller
    // removes the copy with RemovePrivateCopy. Errors go to the caller.
    QString CEGetOriginalCopy(const QString& fileName, QString& key);

    // The name without its trailing ".klc" and ".kle" suffixes (any case, any number); empty
    // text for empty text. A suffix text before the end stays (a.klc.doc is returned whole).
    QString CEGetFileName(const QString& fileName);
};

// Removes a private copy that CEGetOriginalCopy made, with its folder; anything else is left
// alone. True when it is gone.
bool RemovePrivateCopy(const QString& copy);

}  // namespace klv
