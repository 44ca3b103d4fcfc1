#include "platform/fileio/TempName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>

namespace klv::fileio {

std::string TempFileName() {
    static thread_local std::mt19937 rng{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, "%.*s%ld-%08x%.*s", int(kTempPrefix.size()), kTempPrefix.data(),
                  static_cast<long>(::getpid()), static_cast<unsigned>(rng()), int(kTempSuffix.size()),
                  kTempSuffix.data());
    return name;
}

bool IsTempFileName(std::string_view name, pid_t* pid) {
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
    name.remove_prefix(kTempPrefix.size());
    long value = 0;
    std::size_t digits = 0;
    while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9')
        value = value * 10 + (name[digits++] - '0');
    if (digits == 0 || digits >= name.size() || name[digits] != '-') return false;
    if (pid) *pid = static_cast<pid_t>(value);
    return true;
}

int CreateTempFile(const std::string& folder, std::string* path) {
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = dir + TempFileName();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *path = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

mode_t NewFileMode() {
    // The kernel states the umask without changing it; where it does not, it is read by
    // setting it, which another thread could notice for an instant.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace klv::fileio
