// The one loop by which every run copies a document's bytes into the file that takes shape for it.
#pragma once

// The kernel copies where the file systems allow it (one file system, or a share that copies on
// its side); elsewhere the bytes are read through the document calls (WatchedRead.h) and written.
// Each write is the work's writing of its destination (WritingTo): a copy given up while the
// destination takes no bytes says that its writing stalled, not its reading. Each chunk counts as
// the work's progress, and once the work is not wanted any more (given up, or asked to end) the
// copy ends at the next chunk.

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>

namespace klv {

// What a copy tells of its chunks.
struct CopyChunks {
    // Each chunk's bytes, as read: a copy that must see them reads by hand, never by the kernel.
    std::function<void(const char* data, std::size_t size)> bytes{};
    // After each chunk.
    std::function<void()> copied{};
};

// Copies in to out from their offsets until the end of in; the count of bytes copied. Throws
// FsoError naming source (a read) or destination (a write), ECANCELED's once the work is not
// wanted any more.
qint64 CopyFileBytes(int in, int out, const QString& source, const QString& destination,
                     const CopyChunks& chunks = {});

// Reads fd from its offset to its end through the document calls (WatchedRead.h), handing each
// chunk to take. Throws FsoError naming path.
void ReadDocumentChunks(int fd, const QString& path,
                        const std::function<void(const char* data, std::size_t size)>& take);

}  // namespace klv
