// The length of a name as the system limits it: the same on both builds for
// plain ASCII, whose every byte is one unit of either form; a name at the
// limit is created and one unit more is refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

struct LengthCase {
    const char* name;
    const char* text;
    int length;
};

TEST(PlatformFileNameLength, AsciiAndTextThatIsNotCodePage932) {
    const LengthCase cases[] = {
        {"empty", "", 0},
        {"plain name", "disk.vhd.001.div.md5", 20},
        {"lead byte without its second byte", "a\x81", -1},
        {"pair the code page leaves undefined", "a\x85\x40", -1},
    };
    for (const LengthCase& c : cases) {
        EXPECT_EQ(c.length, PlatformFileNameLength(c.text)) << c.name;
    }
}

// Whether a file of that name can be created in the current folder (and is
// gone again). The name alone is given: Windows' ANSI calls take no path of
// more than 259 characters, which a folder and a long name would pass.
bool CanCreate(const std::string& name) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    DeleteFileA(name.c_str());
    return true;
}

TEST(PlatformFileNameLength, TheLimitIsTheLongestNameTheSystemTakes) {
    TempDirectory dir;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path(""));
    const std::string atLimit(PLATFORM_MAX_FILE_NAME_LENGTH, 'x');
    EXPECT_EQ(PLATFORM_MAX_FILE_NAME_LENGTH, PlatformFileNameLength(atLimit.c_str()));
    EXPECT_TRUE(CanCreate(atLimit));
    EXPECT_FALSE(CanCreate(atLimit + "x"));
    std::filesystem::current_path(before);
}

}  // namespace
