// The one form of the program's temporaries: only a name that carries a process number is taken
// for one, so a start-up never removes a file of another kind that merely starts alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fileio/TempName.h"

using namespace klv::fileio;

TEST(TempName, OnlyANameThatCarriesAProcessNumberIsATemporary) {
    struct Case {
        const char* name;
        bool temporary;
        pid_t pid;
    };
    const Case cases[] = {
        {".klv-123-0a1b2c3d.tmp", true, 123},
        {".klv-4194304-0a1b2c3d.tmp-journal", true, 4194304},
        {".klv--0a1b2c3d.tmp", false, 0},
        {".klv-notes.tmp", false, 0},
        {".klv-12a-0a1b2c3d.tmp", false, 0},
        {".klv-123", false, 0},
        {".klv-", false, 0},
        {"klv-123-0a1b2c3d.tmp", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t pid = -1;
        EXPECT_EQ(IsTempFileName(c.name, &pid), c.temporary);
        if (c.temporary) {
            EXPECT_EQ(pid, c.pid);
        }
    }
    pid_t own = -1;
    EXPECT_TRUE(IsTempFileName(TempFileName(), &own));
    EXPECT_EQ(own, ::getpid());
}
