// Encryption of stored files through the cipher control, and the ".kle" name rules.
#pragma once

// The class holds no state; callers make one for each use. Every transform creates the
// control afresh and releases it right after the call. An empty key is asked for with
// AskEncryptionKey and the typed key written back to the argument; the control gets it as
// "$" and the key, its character-key form. Errors of the file system and of the control
// (ComError: 604 for a key the file's key check refuses) go to the caller. A copy that the
// control reported but that does not check out on disk is removed and raised as FsoError 57.
// A place the copy cannot go is refused before the key is asked for (CheckCopyPlace: 76 no
// folder, 70 not writable or not to be replaced). The in-place transforms hold the
// document's StoredFileLock while they run.

#include <QString>

namespace klv {

class VeDesInt {
public:
    // Writes the encrypted form of input to MakeEncryptedFileName(encrypted); its length and
    // stated plain length are checked. False, with nothing written, when the key prompt was
    // cancelled. The output gets the input's attributes.
    bool Encrypt(const QString& input, const QString& encrypted, QString& key);
    // Writes the plain form of MakeEncryptedFileName(encrypted) to output, checked against the
    // length the encrypted file states. False, with nothing written, when the key prompt was
    // cancelled.
    bool Decrypt(const QString& encrypted, const QString& output, QString& key);
    // Decrypt, after which the encrypted file is deleted: at once when its key check passed.
    // The plain form of a file without a key check (any key decrypts it, a wrong one into
    // garbage) is written into a private folder and takes the place of output only when it is
    // known to be right: a compressed form (output ends in ".klc") when it decompresses whole,
    // any other when the user, shown where it lies, says it reads correctly. Otherwise it is
    // removed, the encrypted file stays and ComError 604 is raised, as for a refused key.
    bool DecryptInPlace(const QString& encrypted, const QString& output, QString& key);

    // True when the last extension is "kle" in any case.
    static bool IsEncrypted(const QString& path);
    // The name with ".kle" appended, unless it carries encryption already.
    static QString MakeEncryptedFileName(const QString& name);
    // The name less a trailing ".kle" (any case); other names unchanged (x.kle.doc stays).
    static QString GetDeCryptedFileName(const QString& name);
    // True when the encrypted file carries the check value by which the cipher control
    // refuses a wrong key. Files written before it had one decrypt under any key, into
    // garbage under a wrong one.
    static bool CarriesKeyCheck(const QString& encrypted);

    // In place: the stored file of path, when encrypted, becomes its plain form (DecryptInPlace).
    // Returns the plain path (path itself when the stored file is not encrypted).
    QString GetOriginalFileDecrypted(const QString& path, QString& key);
    // In place: a plain file becomes its encrypted form under a key the user is asked for,
    // and the plain file is deleted once the encrypted one is checked. An encrypted file
    // already in the place is never replaced: FsoError 58. Returns the encrypted path, which
    // does not exist when the prompt was cancelled.
    QString GetOriginalFileEncrypted(const QString& path);
};

}  // namespace klv
