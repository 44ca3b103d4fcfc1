// Compression of stored files through the compression control, and the ".klc" name rules.
#pragma once

// The class holds no state; callers make one for each use. Every transform creates the
// control afresh and releases it right after the call. Errors of the file system and of the
// control (ComError, FsoError) go to the caller. A copy that the control reported but that
// does not check out on disk is removed and raised as FsoError 57, so nothing is deleted
// on the strength of it. A place the copy cannot go is refused before the control runs
// (CheckCopyPlace: 76 no folder, 70 not writable or not to be replaced). The in-place
// transforms hold the document's StoredFileLock while they run.

#include <QString>

namespace klv {

class ZlibInt {
public:
    // Writes the compressed form of input to MakeCompressedFileName(compressed), checked by
    // decompressing it again; the output gets the input's attributes. True once written.
    bool Compress(const QString& input, const QString& compressed);
    // Writes the plain form of MakeCompressedFileName(compressed) to output. True once written.
    bool Decompress(const QString& output, const QString& compressed);

    // True when the last extension is "klc" in any case.
    static bool IsCompressed(const QString& path);
    // The name with ".klc" appended, unless it carries compression already.
    static QString MakeCompressedFileName(const QString& name);
    // The name less a trailing ".klc" (any case); other names unchanged (x.klc.doc stays).
    static QString GetDecompressedFileName(const QString& name);

    // In place: the stored file of path, when compressed, becomes its plain form; the
    // compressed file is deleted once the plain one is written whole. Returns the plain path
    // (path itself when the stored file is not compressed).
    QString GetOriginalFileDecompressed(const QString& path);
    // In place: a plain file becomes its compressed form, and the plain file is deleted once
    // the compressed one is checked. Returns the compressed path.
    QString GetOriginalFileCompressed(const QString& path);
};

}  // namespace klv
