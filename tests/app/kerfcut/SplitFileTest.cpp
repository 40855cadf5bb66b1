#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "app/kerfcut/SplitFile.h"
#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

TEST(RoundUpToDecimals, RoundsUpAtTheDecimal) {
    EXPECT_EQ(34.0, RoundUpToDecimals(33.33333333333333, 0));
    EXPECT_EQ(1.0, RoundUpToDecimals(1e-9, 0));
    EXPECT_EQ(0.0, RoundUpToDecimals(0.0, 0));
    EXPECT_DOUBLE_EQ(2.5, RoundUpToDecimals(2.41, 1));
    EXPECT_DOUBLE_EQ(1300.0, RoundUpToDecimals(1234.5, -2));
}

// The powers of ten are made without pow; the results are the ones pow's
// exact powers give.
TEST(RoundUpToDecimals, EqualsTheRoundingByPow) {
    const double values[] = {33.33333333333333, 1e-9, 0.125, 2.41, 1234.5, -7.77, 99999.99};
    for (int decimals = 0; decimals <= 8; decimals++) {
        const double scale = pow(10.0, decimals);
        for (const double value : values) {
            EXPECT_EQ(ceil(value * scale) / scale, RoundUpToDecimals(value, decimals))
                << value << " at " << decimals << " decimals";
        }
    }
}

// A file that opens but whose every read fails: reading the process's own
// memory at offset 0 gives an I/O error on Linux.
const char kUnreadable[] = "/proc/self/mem";

TEST(SplitFile, ReadFailureOnFirstReadLeavesTheEmptyPieceAndReportsIt) {
    HANDLE probe = CreateFileA(kUnreadable, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no unreadable file on this system";
    char byte;
    DWORD got = 0;
    const BOOL readable = ReadFile(probe, &byte, 1, &got, nullptr);
    CloseHandle(probe);
    if (readable) GTEST_SKIP() << kUnreadable << " is readable here";

    TempDirectory dir;
    const std::string out = dir.Path("out");
    std::filesystem::create_directory(out);
    fflush(stdout);
    testing::internal::CaptureStdout();
    const int result = SplitFile(kUnreadable, 1, out.c_str());
    fflush(stdout);
    const std::string report = testing::internal::GetCapturedStdout();

    EXPECT_EQ(0, result);
    // The report line of the piece, then the read's own error (not the
    // success code that creating the piece left behind).
    EXPECT_NE(std::string::npos, report.find("\n[001] mem.001.div error: [0x")) << report;
    EXPECT_EQ(std::string::npos, report.find("error: [0x00000000]")) << report;
    EXPECT_EQ(std::string::npos, report.find("[002]"));
    const std::filesystem::path piece = std::filesystem::path(out) / "mem.001.div";
    ASSERT_TRUE(std::filesystem::exists(piece));
    EXPECT_EQ(0u, std::filesystem::file_size(piece));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out) / "mem.001.div.md5"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out) / "mem.salvage.bat"));
}

}  // namespace
