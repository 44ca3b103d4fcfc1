// File-to-file compression in the gzip format (RFC 1952), so a compressed stored file can
// always be recovered with standard tools.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/fileio/FileOperation.h"

namespace zlibtool {

// The room on the file system an output is written to, in bytes.
struct DiskSpace {
    std::int64_t free = 0;  // what the user may still write
    std::int64_t size = 0;  // the whole file system
};

// One file operation: paths and the host's message pump, and the compression level.
struct GzipJob : klv::fileio::FileOperation {
    int level = 6;  // 0 (stored) to 9
    // The room where the output being written (its descriptor) goes; unset: the file system's
    // own count. Nothing when it cannot be told.
    std::function<std::optional<DiskSpace>(int fd)> space;
};

// What an unpacking leaves free on the output's file system: a tenth of a small one, 64 MiB of
// any other. A small file packed from a huge one must not fill the disk the system works on.
std::int64_t KeptFree(std::int64_t diskSize);

// Both stream the input in chunks and write the output beside itself under a temporary
// name, renamed into place only when complete and on disk; the output takes the input's
// file times, a replaced file keeps its owner and permissions, and an output that is a
// symlink is written through to its target. Every failure throws ZlibToolError and leaves
// the output as it was: a missing or unreadable input, an output that cannot be created,
// is read-only (70), is a link that leads nowhere or names the input itself, a full device,
// and for DecompressFile an input that is not gzip data or is cut short or damaged (its CRC
// and length are checked). Each returns the number of bytes written.
std::int64_t CompressFile(const GzipJob& job);
// Reads every member of a multi-member file, as gzip does. Stops with kErrNoRoom, leaving the
// output as it was, before a write would leave less than KeptFree on the output's file system.
std::int64_t DecompressFile(const GzipJob& job);

}  // namespace zlibtool
