// The input and the output of a file-to-file operation, opened and checked before anything is
// written: the cases in which an operation must not start, and why.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/fileio/Fd.h"
#include "platform/fileio/FileOperation.h"

namespace klv::fileio {

struct Input {
    std::string path;
    Fd fd;
    struct stat st {};

    // Up to `size` bytes, fewer only at the end of the file; throws FileError on failure.
    std::size_t read(void* buf, std::size_t size) { return ReadFull(fd.get(), buf, size, path); }
};

// Where the output is written: the output itself, or the file its symlink leads to (a link is
// written through and stays a link), and what is there now.
struct Output {
    std::string path;
    bool exists = false;
    struct stat st {};
    // The operation's outputCalls, told around every call on the output.
    std::function<void(bool)> calls{};
};

// Why an operation cannot start; each component answers these in its own terms.
enum class Refusal {
    None,
    InputMissing,       // cannot be opened; the error says why
    InputUnreadable,    // opened, but its status cannot be read
    InputNotAFile,      // a folder, a device
    OutputUnnamed,      // an empty path
    OutputUnreachable,  // its place cannot be looked at, or it is a link that leads nowhere
    OutputNotAFile,     // only a regular file is ever replaced
    OutputReadOnly,     // no write permission at all, or none for this caller
    SameFile,           // the output is the input under another name
};

struct Check {
    Refusal refusal = Refusal::None;
    int error = 0;  // errno of the call that failed, where one did
    explicit operator bool() const { return refusal == Refusal::None; }
};

// Opens the operation's input and finds where its output goes.
Check OpenFilePair(const FileOperation& operation, Input& in, Output& out);

// Gives the output the access and modification times of `from`; a failure is of no consequence.
void CopyFileTimes(const struct stat& from, const Output& to);

}  // namespace klv::fileio
