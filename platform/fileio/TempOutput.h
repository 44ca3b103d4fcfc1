// An output written under a temporary name beside it and renamed into place only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/fileio/Fd.h"
#include "platform/fileio/FilePair.h"

namespace klv::fileio {

// The temporary has the program's one form (TempName.h), short whatever the output's name, so
// outputs with the longest names the file system allows still work; it is created for the
// user alone and removed unless the output is committed. A replaced file keeps its owner and
// permissions, a new one gets those of a file created afresh. Failures throw FileError naming
// the output.
class TempOutput {
public:
    // `target` must outlive this object.
    explicit TempOutput(const Output& target) : target_(target) {}
    ~TempOutput();
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    // 0, or the errno of the failed create when no file can be made beside the output.
    int open();
    void write(const void* data, std::size_t size);
    // Bytes written so far.
    std::int64_t written() const { return written_; }
    // The temporary's descriptor while it is written.
    int fd() const { return fd_.get(); }
    // Puts the owner and permissions of a replaced file (a new file's mode) on the data, makes
    // it durable and renames it over the output.
    void commit();
    // The same, the durable temporary put in the output's place by place (given its path), which
    // returns 0 or an errno: the caller's own placing (one that never replaces, say). Unplaced, the
    // temporary goes.
    void commit(const std::function<int(const std::string& temporary)>& place);

private:
    const Output& target_;
    std::string temp_;
    Fd fd_;
    std::int64_t written_ = 0;
    bool committed_ = false;
};

}  // namespace klv::fileio
