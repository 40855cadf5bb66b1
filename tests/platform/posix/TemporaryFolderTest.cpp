// GetTempPathA of the POSIX layer: TMPDIR when it is a usable absolute path,
// in code page 932 with a separator at its end, and /tmp/ otherwise; a buffer
// too small gets the size it needs and is left as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/Platform.h"

namespace {

// Sets TMPDIR (unset for null) while it lives, and puts it back after.
class TemporaryVariable {
public:
    explicit TemporaryVariable(const char* value) {
        const char* const old = getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value == nullptr) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", value, 1);
        }
    }
    ~TemporaryVariable() {
        if (had_) {
            setenv("TMPDIR", old_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    bool had_;
    std::string old_;
};

struct FolderCase {
    const char* name;
    const char* variable;  // null: unset
    const char* folder;    // what GetTempPathA gives, code page 932
};

const FolderCase kFolders[] = {
    {"unset", nullptr, "/tmp/"},
    {"empty", "", "/tmp/"},
    {"relative", "scratch", "/tmp/"},
    {"absolute", "/var/scratch", "/var/scratch/"},
    {"with its separator", "/var/scratch/", "/var/scratch/"},
    {"Japanese", u8"/var/\u4E00\u6642", "/var/\x88\xEA\x8E\x9E/"},
    {"no code page 932 form", u8"/var/\u00E9t\u00E9", "/tmp/"},
};

TEST(PosixTemporaryFolder, TakenFromTmpdirWhenUsable) {
    for (const FolderCase& row : kFolders) {
        TemporaryVariable variable(row.variable);
        char buffer[MAX_PATH + 1];
        const DWORD length = GetTempPathA(sizeof buffer, buffer);
        EXPECT_EQ(std::string(row.folder), std::string(buffer, length)) << row.name;
        EXPECT_EQ('\0', buffer[length]) << row.name;
    }
}

TEST(PosixTemporaryFolder, ASmallBufferGetsTheSizeItNeeds) {
    TemporaryVariable variable("/var/scratch");
    char buffer[8] = "unset";
    EXPECT_EQ(14u, GetTempPathA(sizeof buffer, buffer));
    EXPECT_STREQ("unset", buffer);
    EXPECT_EQ(14u, GetTempPathA(13, buffer));
    char exact[14];
    EXPECT_EQ(13u, GetTempPathA(sizeof exact, exact));
    EXPECT_STREQ("/var/scratch/", exact);
}

}  // namespace
