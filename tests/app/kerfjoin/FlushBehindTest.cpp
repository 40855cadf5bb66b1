#include <gtest/gtest.h>

#include <string>

#include "app/kerfjoin/FlushBehind.h"
#include "tests/TempDirectory.h"

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const unsigned kStep = 4096;

// A file written through one handle while a FlushBehind flushes it through
// a second, opened with access.
class FlushBehindTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.Path("written.bin");
        writer_ = CreateFileA(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, writer_);
    }
    void TearDown() override {
        if (writer_ != INVALID_HANDLE_VALUE) CloseHandle(writer_);
    }

    HANDLE Second(DWORD access) {
        return CreateFileA(path_.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    // Writes count steps, telling flush of each.
    void WriteSteps(FlushBehind& flush, int count) {
        const std::string block(kStep, 'x');
        for (int i = 0; i < count; ++i) {
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(writer_, block.data(), kStep, &written, nullptr));
            flush.Wrote(kStep);
        }
    }

    TempDirectory dir_;
    std::string path_;
    HANDLE writer_ = INVALID_HANDLE_VALUE;
};

TEST_F(FlushBehindTest, FlushesThroughItsOwnHandleWhileTheWriterGoesOn) {
    FlushBehind flush(kStep);
    const HANDLE second = Second(GENERIC_WRITE);
    ASSERT_NE(INVALID_HANDLE_VALUE, second);
    flush.Start(second);
    WriteSteps(flush, 8);
    EXPECT_EQ(1, flush.Finish());
    // The second handle is closed: the writer's is the file's only one.
    ASSERT_TRUE(CloseHandle(writer_));
    writer_ = INVALID_HANDLE_VALUE;
    EXPECT_EQ(8 * kStep, ReadWholeFile(path_).size());
}

// A flush the system refused is reported at the end, whatever came after
// it, and not by a later round.
TEST_F(FlushBehindTest, AFailedFlushFailsFinish) {
    FlushBehind flush(kStep);
    // A handle without write access cannot flush, on either system.
    const HANDLE reader = Second(GENERIC_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    flush.Start(reader);
    WriteSteps(flush, 3);
    EXPECT_EQ(0, flush.Finish());
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());

    flush.Start(Second(GENERIC_WRITE));
    WriteSteps(flush, 1);
    EXPECT_EQ(1, flush.Finish()) << "a new round starts clean";
}

TEST_F(FlushBehindTest, NothingToFlushWithoutAHandleOrAStep) {
    FlushBehind flush(kStep);
    WriteSteps(flush, 2);
    EXPECT_EQ(1, flush.Finish()) << "never started";

    flush.Start(Second(GENERIC_READ));
    const std::string block(kStep - 1, 'x');
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer_, block.data(), kStep - 1, &written, nullptr));
    flush.Wrote(kStep - 1);
    EXPECT_EQ(1, flush.Finish()) << "less than a step asks for no flush";
}

}  // namespace
