// A sequential-scan handle that writes gathers its writes. Seen from outside
// the layer (stat), the gathered bytes must reach the file before anything
// that follows them changes a file or a name, and a failure must show in the
// calls that follow it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

const std::string kBlock(4096, 'k');

HANDLE OpenGathering(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

BOOL WriteBlock(HANDLE file, DWORD* written = nullptr) {
    DWORD ignored = 0;
    return WriteFile(file, kBlock.data(), static_cast<DWORD>(kBlock.size()),
                     written ? written : &ignored, nullptr);
}

// The size the system gives the file, past the layer.
long long SizeOnDisk(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The file size limit of the process, lowered for a test and put back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    struct rlimit saved_;
};

TEST(GatheredWrite, ReachesTheFileBeforeAnyChangeThatFollows) {
    TempDirectory dir;
    const std::string other = dir.Path("other.bin");
    const std::function<void()> changes[] = {
        [&] {
            HANDLE made = CreateFileA(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            CloseHandle(made);
        },
        [&] {
            WriteWholeFile(other, "x");
            DeleteFileA(other.c_str());
        },
        [&] {
            WriteWholeFile(other, "x");
            MoveFileExA(other.c_str(), dir.Path("moved.bin").c_str(), MOVEFILE_REPLACE_EXISTING);
        },
        [&] {
            HANDLE straight = CreateFileA(other.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
            WriteBlock(straight);
            CloseHandle(straight);
        },
    };
    int index = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE("change " + std::to_string(index++));
        WriteWholeFile(other, "");
        const std::string path = dir.Path("gathering.bin");
        HANDLE file = OpenGathering(path);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        for (int i = 0; i < 3; i++) ASSERT_TRUE(WriteBlock(file));
        EXPECT_EQ(0, SizeOnDisk(path)) << "the writes were not gathered";
        change();
        EXPECT_EQ(3 * 4096, SizeOnDisk(path));
        EXPECT_TRUE(CloseHandle(file));
    }
}

TEST(GatheredWrite, ReachesTheFileWhenTheProcessEnds) {
    TempDirectory dir;
    const std::string path = dir.Path("gathering.bin");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HANDLE file = OpenGathering(path);
        for (int i = 0; i < 3; i++) WriteBlock(file);
        ExitProcess(SizeOnDisk(path) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the writes were not gathered";
    EXPECT_EQ(3 * 4096, SizeOnDisk(path));
}

// The write that passes the file size limit fails itself, after the bytes
// that fit, as it does written straight.
TEST(GatheredWrite, FailsAtTheFileSizeLimitWhereAStraightWriteFails) {
    PlatformSetUpProcess(0, nullptr);
    TempDirectory dir;
    const std::string path = dir.Path("limited.bin");
    FileSizeLimit limit(10000);
    HANDLE file = OpenGathering(path);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_TRUE(WriteBlock(file));
    EXPECT_TRUE(WriteBlock(file));
    DWORD written = 0;
    EXPECT_FALSE(WriteBlock(file, &written));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), GetLastError());
    EXPECT_EQ(10000u - 8192u, written);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(10000, SizeOnDisk(path));
}

// Gathered bytes the system refuses when they are handed over fail the call
// that handed them over, every later write of their handle and its close.
TEST(GatheredWrite, LostBytesFailTheCallsThatFollow) {
    PlatformSetUpProcess(0, nullptr);
    TempDirectory dir;
    HANDLE file = OpenGathering(dir.Path("gathering.bin"));
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    for (int i = 0; i < 3; i++) ASSERT_TRUE(WriteBlock(file));
    {
        FileSizeLimit limit(5000);
        const std::string other = dir.Path("other.bin");
        EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(other.c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), GetLastError());
        EXPECT_EQ(-1, SizeOnDisk(other));
    }
    EXPECT_FALSE(WriteBlock(file));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), GetLastError());
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), GetLastError());
}

// The explicit hand-over, lighter than FlushFileBuffers: the bytes reach
// the file, or their loss fails it and the writes after it; until then they
// are counted as gathered.
TEST(GatheredWrite, HandOverPutsThemOnTheFileOrTellsTheirLoss) {
    PlatformSetUpProcess(0, nullptr);
    TempDirectory dir;
    const std::string path = dir.Path("gathering.bin");
    HANDLE file = OpenGathering(path);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    for (int i = 0; i < 3; i++) ASSERT_TRUE(WriteBlock(file));
    EXPECT_EQ(0, SizeOnDisk(path)) << "the writes were not gathered";
    EXPECT_EQ(3u * 4096u, PlatformGatheredBytes(file));
    EXPECT_TRUE(PlatformHandOverWrites(file));
    EXPECT_EQ(3 * 4096, SizeOnDisk(path));
    EXPECT_EQ(0u, PlatformGatheredBytes(file));
    EXPECT_TRUE(PlatformHandOverWrites(file)) << "nothing left to hand over";
    for (int i = 0; i < 3; i++) ASSERT_TRUE(WriteBlock(file));
    {
        FileSizeLimit limit(5 * 4096);
        EXPECT_FALSE(PlatformHandOverWrites(file));
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), GetLastError());
    }
    EXPECT_FALSE(WriteBlock(file));
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_FALSE(PlatformHandOverWrites(INVALID_HANDLE_VALUE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

}  // namespace
