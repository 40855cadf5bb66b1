/*
 * Checks on a temporary directory that CvkWinReplaceFile swaps a new, empty file in at a name and
 * hands back an open handle to it. Each test sets up what stands at the name, calls through
 * Replace, then looks at the handle or last error, the contents and the temporary name. Refused
 * calls must leave the name and its bytes as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/CvkWinFileIdentity.h"
#include "core/CvkWinReadableFile.h"
#include "core/CvkWinReplaceFile.h"
#include "tests/TempDirectory.h"

namespace {

HANDLE Replace(const std::string& path, const CvkWinFileIdentity& keep = CvkWinFileIdentity()) {
    return CvkWinReplaceFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL,
                             keep);
}

// Closes the handle first in the condition, so a failed or short write still releases it before
// the result is false.
bool WriteAndClose(HANDLE file, const std::string& bytes) {
    DWORD done = 0;
    const BOOL written =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    return CloseHandle(file) && written && done == bytes.size();
}

// What stood at the name before: nothing, a file, a second name of another
// file. Each time the name ends up holding a new file of its own.
TEST(CvkWinReplaceFile, PutsANewFileInPlaceOfWhatStoodThere) {
    const char* const befores[] = {"nothing", "file", "hard link"};
    for (const std::string before : befores) {
        TempDirectory dir;
        const std::string path = dir.Path("a.div");
        if (before == "file") WriteWholeFile(path, "old content");
        // Writing through the old file instead of replacing it would change the bytes seen under
        // the other name too.
        if (before == "hard link") {
            WriteWholeFile(dir.Path("other"), "other name's bytes");
            std::filesystem::create_hard_link(dir.Path("other"), path);
        }
        const HANDLE file = Replace(path);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << before << ": error " << GetLastError();
        // Read with the handle still open: the new file must stand at the name before anything is
        // written or closed.
        EXPECT_EQ("", ReadWholeFile(path)) << before << ": new and empty";
        EXPECT_TRUE(WriteAndClose(file, "new")) << before;
        EXPECT_EQ("new", ReadWholeFile(path)) << before;
        // The temporary name swaps the last character for a tilde, so a.div gives a.di~.
        EXPECT_FALSE(std::filesystem::exists(dir.Path("a.di~"))) << before;
        if (before == "hard link") {
            EXPECT_EQ("other name's bytes", ReadWholeFile(dir.Path("other")));
        }
    }
}

TEST(CvkWinReplaceFile, LeavesKeepsFileAsItIs) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("a.bin"), "source bytes");
    // Both names lead to one file, so the refusal must come from comparing identities, as the
    // paths differ.
    std::filesystem::create_hard_link(dir.Path("a.bin"), dir.Path("a.div"));
    CvkWinReadableFile source;
    ASSERT_EQ(1, source.Open(dir.Path("a.bin").c_str()));
    CvkWinFileIdentity identity;
    ASSERT_EQ(1, source.GetIdentity(identity));
    EXPECT_EQ(INVALID_HANDLE_VALUE, Replace(dir.Path("a.div"), identity));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    EXPECT_EQ("source bytes", ReadWholeFile(dir.Path("a.div")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("a.di~")));
}

TEST(CvkWinReplaceFile, FailsWithTheNameLeftAsItWas) {
    TempDirectory dir;
    std::filesystem::create_directory(dir.Path("folder.div"));
    EXPECT_EQ(INVALID_HANDLE_VALUE, Replace(dir.Path("folder.div")));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("folder.div")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("folder.di~"))) << "no temporary name stays";
    // A temporary name left by a run killed between its two steps.
    WriteWholeFile(dir.Path("a.div"), "old");
    // This occupies the temporary name a.div needs; the call must neither overwrite nor delete it.
    WriteWholeFile(dir.Path("a.di~"), "left");
    EXPECT_EQ(INVALID_HANDLE_VALUE, Replace(dir.Path("a.div")));
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
    EXPECT_EQ("old", ReadWholeFile(dir.Path("a.div")));
    EXPECT_EQ("left", ReadWholeFile(dir.Path("a.di~")));
}

}  // namespace
