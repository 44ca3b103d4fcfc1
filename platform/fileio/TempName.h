// The one form of every temporary file the program and its controls make beside a file they
// write, and in their private folder: ".klv-<process id>-<host>-<8 hex digits>.tmp", created for
// the user alone, <host> being 8 hex digits of the machine's identity. The process id and the host
// tell a start-up after a crash whose temporaries were left: on a share, a process of the same id
// on another machine may be writing its own. Names of the older form carry no host.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace klv::fileio {

inline constexpr std::string_view kTempPrefix = ".klv-";
inline constexpr std::string_view kTempSuffix = ".tmp";

// A new name of the form for this process; nothing is created.
std::string TempFileName();

// What a machine's host part is made of: its own id (/etc/machine-id), which stays when the
// machine is renamed, or its name on a system that has no id.
struct MachineIdentity {
    std::string id;
    std::string name;
};

// The host part of this machine's temporaries.
std::string TempHostTag();

// The host part of a machine's temporaries.
std::string HostTagOf(const MachineIdentity& machine);

// Tests stand in another machine, or rename this one; nullopt restores this machine's own.
void SetMachineIdentity(std::optional<MachineIdentity> machine);

// True when name (a file name, no folder) begins as the temporaries of a process do:
// ".klv-<digits>-"; *pid gets the process id, and *host the host part (empty in a name of the
// older form). Also true for what the database engine adds to a temporary ("-journal").
bool IsTempFileName(std::string_view name, pid_t* pid = nullptr, std::string* host = nullptr);

// Creates a new empty temporary of the form in folder (empty: the working folder), mode 0600,
// open for writing. Returns the descriptor and sets *path, or -1 with errno set.
int CreateTempFile(const std::string& folder, std::string* path);

// The permission bits a file created afresh gets: 0666 less the process's umask.
mode_t NewFileMode();

}  // namespace klv::fileio
