#include "platform/fileio/FileError.h"

#include <cstring>

namespace klv::fileio {

FileError::FileError(Step step, std::string path, int error)
    : std::runtime_error(std::string(Verb(step)) + " " + path + ": " + std::strerror(error)),
      step_(step),
      path_(std::move(path)),
      error_(error) {}

const char* FileError::Verb(Step step) {
    switch (step) {
        case Step::Read:
            return "cannot read";
        case Step::Write:
            return "cannot write";
        case Step::Replace:
            return "cannot replace";
    }
    return "cannot use";
}

}  // namespace klv::fileio
