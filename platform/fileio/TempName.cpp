#include "platform/fileio/TempName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>

namespace klv::fileio {

namespace {

constexpr std::size_t kHostDigits = 8;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string HostTagOf(const MachineIdentity& machine) {
    const std::string& text = machine.id.empty() ? machine.name : machine.id;
    // FNV-1a: short, and the same for one machine on every start.
    std::uint32_t hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char tag[kHostDigits + 1];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash));
    return tag;
}

namespace {

// Where the system keeps its id, as Qt reads it too.
std::string ReadMachineId() {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(file);
        std::string id;
        if (in >> id) return id;
    }
    return {};
}

MachineIdentity ThisMachine() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return {ReadMachineId(), host};
}

// Made on first use, so naming a temporary reads no file. Never destroyed: the end of the
// process still looks for its own temporaries.
struct Tag {
    std::mutex lock;
    std::optional<std::string> text;
};

Tag& tag() {
    static auto* state = new Tag;
    return *state;
}

}  // namespace

std::string TempHostTag() {
    Tag& t = tag();
    const std::lock_guard<std::mutex> hold(t.lock);
    if (!t.text) t.text = HostTagOf(ThisMachine());
    return *t.text;
}

void SetMachineIdentity(std::optional<MachineIdentity> machine) {
    Tag& t = tag();
    const std::lock_guard<std::mutex> hold(t.lock);
    t.text.reset();
    if (machine) t.text = HostTagOf(*machine);
}

std::string TempFileName() {
    static thread_local std::mt19937 rng{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, "%.*s%ld-%s-%08x%.*s", int(kTempPrefix.size()), kTempPrefix.data(),
                  static_cast<long>(::getpid()), TempHostTag().c_str(), static_cast<unsigned>(rng()),
                  int(kTempSuffix.size()), kTempSuffix.data());
    return name;
}

bool IsTempFileName(std::string_view name, pid_t* pid, std::string* host) {
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
    name.remove_prefix(kTempPrefix.size());
    long value = 0;
    std::size_t digits = 0;
    while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9')
        value = value * 10 + (name[digits++] - '0');
    if (digits == 0 || digits >= name.size() || name[digits] != '-') return false;
    if (pid) *pid = static_cast<pid_t>(value);
    if (host) {
        // "<host>-" after the id's dash; the older form has its random digits and ".tmp" there.
        const std::string_view rest = name.substr(digits + 1);
        const bool tagged = rest.size() > kHostDigits && rest[kHostDigits] == '-' &&
                            std::all_of(rest.begin(), rest.begin() + kHostDigits, isHex);
        *host = tagged ? std::string(rest.substr(0, kHostDigits)) : std::string();
    }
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
