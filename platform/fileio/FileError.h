// The failure of a read or write in a file operation, which each component reports in its own terms.
#pragma once

#include <stdexcept>
#include <string>

namespace klv::fileio {

class FileError : public std::runtime_error {
public:
    enum class Step { Read, Write, Replace };

    // `error` is the errno of the failed call.
    FileError(Step step, std::string path, int error);

    Step step() const noexcept { return step_; }
    const std::string& path() const noexcept { return path_; }
    int error() const noexcept { return error_; }

    // "cannot read", "cannot write" or "cannot replace".
    static const char* Verb(Step step);

private:
    Step step_;
    std::string path_;
    int error_;
};

}  // namespace klv::fileio
