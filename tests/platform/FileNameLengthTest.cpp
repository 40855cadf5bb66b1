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

// Whether a file of that name can be created in dir (and is gone again).
bool CanCreate(const TempDirectory& dir, const std::string& name) {
    const std::string path = dir.Path(name);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    DeleteFileA(path.c_str());
    return true;
}

TEST(PlatformFileNameLength, TheLimitIsTheLongestNameTheSystemTakes) {
    TempDirectory dir;
    const std::string atLimit(PLATFORM_MAX_FILE_NAME_LENGTH, 'x');
    ASSERT_EQ(PLATFORM_MAX_FILE_NAME_LENGTH, PlatformFileNameLength(atLimit.c_str()));
    EXPECT_TRUE(CanCreate(dir, atLimit));
    EXPECT_FALSE(CanCreate(dir, atLimit + "x"));
}

}  // namespace
