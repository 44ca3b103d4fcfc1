// File-to-file compression in the gzip format (RFC 1952), so a compressed stored file can
// always be recovered with standard tools.
#pragma once

#include <cstdint>

#include "platform/fileio/FileOperation.h"

namespace zlibtool {

// One file operation: paths and the host's message pump, and the compression level.
struct GzipJob : klv::fileio::FileOperation {
    int level = 6;  // 0 (stored) to 9
};

// Both stream the input in chunks and write the output beside itself under a temporary
// name, renamed into place only when complete and on disk; the output takes the input's
// file times, a replaced file keeps its owner and permissions, and an output that is a
// symlink is written through to its target. Every failure throws ZlibToolError and leaves
// the output as it was: a missing or unreadable input, an output that cannot be created,
// is read-only (70), is a link that leads nowhere or names the input itself, a full device,
// and for DecompressFile an input that is not gzip data or is cut short or damaged (its CRC
// and length are checked). Each returns the number of bytes written.
std::int64_t CompressFile(const GzipJob& job);
// Reads every member of a multi-member file, as gzip does.
std::int64_t DecompressFile(const GzipJob& job);

}  // namespace zlibtool
