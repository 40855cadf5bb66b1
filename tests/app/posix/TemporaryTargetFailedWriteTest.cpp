// A write that the target's thread makes and the system refuses (here past
// a file size limit) fails the target: it shows at a later call, at the
// latest at the hand-over, and again at every hand-over after it, and the
// commit fails and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "app/kerfjoin/TemporaryTarget.h"
#include "tests/TempDirectory.h"

namespace {

TEST(TemporaryTargetFailedWrite, FailsTheHandOverAndTheCommit) {
    PlatformSetUpProcess(0, nullptr);
    TempDirectory dir;
    TemporaryTarget temporary;
    ASSERT_EQ(1, temporary.Create(dir.Path("A.bin").c_str()));
    const std::string block(4096, 'b');
    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    struct rlimit lowered = saved;
    lowered.rlim_cur = 300 << 10;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &lowered));
    int written = 0;
    while (written < 256 && temporary.Write(block.data(), 4096)) ++written;
    const int handedOver = written < 256 ? 0 : temporary.HandOver();
    const DWORD error = GetLastError();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(0, handedOver);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), error);
    EXPECT_GE(written, 300 / 4) << "failed before the limit";
    EXPECT_EQ(0, temporary.HandOver()) << "the failure is kept";
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), GetLastError());
    EXPECT_EQ(0, temporary.Commit(dir.Path("A.bin").c_str(), 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), GetLastError());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path(""))) << "nothing left behind";
}

}  // namespace
