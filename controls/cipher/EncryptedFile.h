// The encrypted file format, and the file operations and key check of the cipher control.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/fileio/FileOperation.h"

namespace vedes {

class DesEngine;

// One file operation: paths and the host's message pump, and the Status report.
struct FileJob : klv::fileio::FileOperation {
    std::function<void(int)> status;
};

// Encrypted file: 4-byte little-endian plain length L, the data in 8-byte DES-ECB blocks
// (last block zero-filled), then a 128-byte trailer. Both return 0 when the input cannot
// be opened, the output cannot be opened for writing (read-only, not a regular file, a
// symlink that leads nowhere) or both name the same file; refusals and I/O failures throw
// CipherError and leave no output behind. The output is written beside itself under a
// temporary name and renamed into place only when complete; a replaced file keeps its
// owner and permissions, and an output that is a symlink is written through to its target.

// Returns the length of the written file.
std::int64_t EncryptFile(const DesEngine& engine, const FileJob& job);
// Returns the stored plain length L.
std::int64_t DecryptFile(const DesEngine& engine, const FileJob& job);

inline constexpr std::size_t kTrailerSize = 128;

// The trailer written by EncryptFile: a salted check value of the key, no key material.
// Computing a check value runs `job`'s pump, when there is one, until it is done.
void MakeKeyCheckTrailer(const std::uint8_t key[8], std::uint8_t trailer[kTrailerSize],
                         const FileJob* job = nullptr);
enum class KeyCheck { None, Matches, Refuses, Damaged };
// What the trailer says about `key`. Trailers without the check value's tag (files
// written before it) give None and never refuse a key; a round count of 0 or beyond
// the bound gives Damaged without any rounds run.
KeyCheck CheckKeyAgainstTrailer(const std::uint8_t trailer[kTrailerSize], const std::uint8_t key[8],
                                const FileJob* job = nullptr);

}  // namespace vedes
