// The POSIX layer's process set-up: what it changes is what a Windows process
// does without it.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

// Without the set-up the write past the limit ends the test program with
// SIGXFSZ; with it, the write stops at the limit and reports a code.
TEST(PlatformSetUpProcess, WriteBeyondFileSizeLimitFailsWithCode) {
    PlatformSetUpProcess(0, nullptr);
    TempDirectory dir;
    HANDLE file = CreateFileA(dir.Path("limited.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);

    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    struct rlimit lowered = saved;
    lowered.rlim_cur = 4096;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &lowered));
    const std::string bytes(8192, 'x');
    DWORD written = 0;
    const BOOL result =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const DWORD error = GetLastError();
    setrlimit(RLIMIT_FSIZE, &saved);
    CloseHandle(file);

    EXPECT_FALSE(result);
    EXPECT_EQ(ERROR_FILE_TOO_LARGE, error);
    EXPECT_EQ(4096u, written);
}

// Without the set-up a write to a pipe whose reader has gone ends the test
// program with SIGPIPE; with it, the write fails and the program goes on,
// as a Windows process does.
TEST(PlatformSetUpProcess, WriteToClosedPipeFails) {
    PlatformSetUpProcess(0, nullptr);
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    close(ends[0]);
    errno = 0;
    EXPECT_EQ(-1, write(ends[1], "report", 6));
    EXPECT_EQ(EPIPE, errno);
    close(ends[1]);
}

}  // namespace
