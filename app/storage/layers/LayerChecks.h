// How the program makes sure a transformed copy is whole before the file it came from is
// deleted: the components' results are checked against what is on disk afterwards.
#pragma once

#include <QString>

namespace klv {

// What identifies the file at a path. The components write their output under a temporary
// name and rename it into place, so after a run that wrote something the path names another
// file than before; a stale file of that name never passes for a fresh output.
struct FileStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;

    static FileStamp Of(const QString& path);
    // True when `after` is a file that was not at the path when this stamp was taken.
    bool replacedBy(const FileStamp& after) const;
};

// The encrypted file layout: a 4-byte little-endian plain length, the data in 8-byte blocks
// and a 128-byte trailer, which in files the cipher control writes now begins with the tag
// of its key check value.
struct EncryptedFileFacts {
    bool valid = false;       // the layout holds: whole blocks and a length they can carry
    qint64 plainLength = 0;   // the plain length the header states
    bool keyChecked = false;  // the trailer carries a key check, so a wrong key is refused
};
EncryptedFileFacts ReadEncryptedFileFacts(const QString& path);
// The size of the encrypted form of a plain file of that length.
qint64 EncryptedFileSize(qint64 plainLength);

// True when the gzip file decompresses, with its own checks, to exactly the bytes of the
// plain file (same length and CRC-32); false on any error.
bool CompressedCopyMatches(const QString& compressed, const QString& plain);
// True when the file is whole gzip data: every member decompresses and passes its own CRC-32
// and length checks.
bool IsWholeGzipFile(const QString& path);
// True when the file open as fd holds, from its start, exactly the bytes the gzip file at
// compressed decompresses to (same length and CRC-32); false on any error.
bool HoldsPlainOf(int fd, const QString& compressed);

}  // namespace klv
