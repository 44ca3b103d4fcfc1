// The one form of the program's temporaries: only a name that carries a process number is taken
// for one, so a start-up never removes a file of another kind that merely starts alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/fileio/TempName.h"

using namespace klv::fileio;

TEST(TempName, OnlyANameThatCarriesAProcessNumberIsATemporary) {
    struct Case {
        const char* name;
        bool temporary;
        pid_t pid;
        const char* host;  // empty: none (the older form)
    };
    const Case cases[] = {
        {".klv-123-0a1b2c3d.tmp", true, 123, ""},
        {".klv-4194304-0a1b2c3d.tmp-journal", true, 4194304, ""},
        {".klv-123-9f8e7d6c-0a1b2c3d.tmp", true, 123, "9f8e7d6c"},
        {".klv-123-9f8e7d6c-0a1b2c3d.tmp-journal", true, 123, "9f8e7d6c"},
        {".klv-123-9F8E7D6C-0a1b2c3d.tmp", true, 123, ""},
        {".klv-123-9f8e7d6-0a1b2c3d.tmp", true, 123, ""},
        {".klv-123-9f8e7d6c", true, 123, ""},
        {".klv--0a1b2c3d.tmp", false, 0, ""},
        {".klv-notes.tmp", false, 0, ""},
        {".klv-12a-0a1b2c3d.tmp", false, 0, ""},
        {".klv-123", false, 0, ""},
        {".klv-", false, 0, ""},
        {"klv-123-0a1b2c3d.tmp", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t pid = -1;
        std::string host = "unset";
        EXPECT_EQ(IsTempFileName(c.name, &pid, &host), c.temporary);
        if (c.temporary) {
            EXPECT_EQ(pid, c.pid);
            EXPECT_EQ(host, c.host);
        }
    }
    pid_t own = -1;
    std::string host;
    EXPECT_TRUE(IsTempFileName(TempFileName(), &own, &host));
    EXPECT_EQ(own, ::getpid());
    EXPECT_EQ(host, TempHostTag());
    EXPECT_EQ(TempHostTag().size(), 8u);
}

// The host part is this machine's id, which a new name (from DHCP, or set by hand) leaves as it
// was; only a system without one is known by its name.
TEST(TempName, TheHostPartIsTheMachinesIdAndItsNameOnlyWithoutOne) {
    std::string id;
    std::ifstream("/etc/machine-id") >> id;
    if (id.empty()) std::ifstream("/var/lib/dbus/machine-id") >> id;
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    EXPECT_EQ(TempHostTag(), HostTagOf({id, name}));
    if (!id.empty()) {
        EXPECT_EQ(TempHostTag(), HostTagOf({id, "renamed"}));
    }

    EXPECT_EQ(HostTagOf({"3f9a0c5e", "desk-14"}), HostTagOf({"3f9a0c5e", "desk-77"}));
    EXPECT_NE(HostTagOf({"3f9a0c5e", "desk-14"}), HostTagOf({"8c21d0aa", "desk-14"}));
    EXPECT_EQ(HostTagOf({"", "desk-14"}), HostTagOf({"", "desk-14"}));
    EXPECT_NE(HostTagOf({"", "desk-14"}), HostTagOf({"", "desk-77"}));
    EXPECT_EQ(HostTagOf({"", "desk-14"}).size(), 8u);
}
