#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "app/kerfjoin/JoinProgress.h"
#include "app/kerfjoin/JoinReport.h"

namespace {

// The report of these tests, on standard output, which the tests capture.
JoinReport& Report() {
    static JoinReport report(stdout);
    return report;
}

const std::string kDots34(JoinProgress::kSteps, '.');

struct ProgressRow {
    const char* what;
    bool shown;
    int64_t size;
    std::vector<int64_t> reads;  // the bytes read so far, after each block
    std::function<void()> end;   // the text that ends the piece's line
    std::string expected;
};

void PieceOk() { Report().Print(kPieceOk, "a.001.div"); }

// A piece's line on a console, from the piece's start to the text that ends
// it, and the same line anywhere else.
TEST(JoinProgress, PieceLineFromStartToItsText) {
    const ProgressRow rows[] = {
        {"a whole piece: every dot, then the text after a blank",
         true,
         340,
         {10, 170, 340},
         PieceOk,
         "a.001.div: " + kDots34 + " OK\n"},
        {"one block of a small piece",
         true,
         1000,
         {1000},
         PieceOk,
         "a.001.div: " + kDots34 + " OK\n"},
        {"an empty piece: no dots, the line as anywhere", true, 0, {}, PieceOk, "a.001.div: OK\n"},
        {"a size the system cannot tell", true, -1, {4096}, PieceOk, "a.001.div: OK\n"},
        {"a piece grown since it was opened",
         true,
         10,
         {10, 20},
         PieceOk,
         "a.001.div: " + kDots34 + " OK\n"},
        {"a read that fails halfway",
         true,
         340,
         {170},
         [] { Report().Print(kPieceCannotRead, "a.001.div", "Broken"); },
         "a.001.div: " + std::string(17, '.') + " FAILED (cannot be read: Broken)\n"},
        {"the run's last line instead of the piece's text",
         true,
         340,
         {20},
         [] { Report().Print(kTemporaryWriteFailed, "a", "a.join-1.tmp", "Disk full"); },
         "a.001.div: ..\na: FAILED (cannot write a.join-1.tmp: Disk full); nothing written\n"},
        {"not a console: the line alone", false, 340, {10, 170, 340}, PieceOk, "a.001.div: OK\n"},
    };
    for (const ProgressRow& row : rows) {
        JoinProgress progress(Report(), row.shown);
        testing::internal::CaptureStdout();
        progress.StartPiece("a.001.div", row.size);
        for (int64_t read : row.reads) progress.Advance(read);
        row.end();
        EXPECT_EQ(row.expected, testing::internal::GetCapturedStdout()) << row.what;
    }
}

// The dots are printed as the piece is read, not when its line ends.
TEST(JoinProgress, DotsShowWhileThePieceIsRead) {
    JoinProgress progress(Report(), true);
    testing::internal::CaptureStdout();
    progress.StartPiece("a.001.div", 340);
    progress.Advance(100);
    progress.Advance(200);
    EXPECT_EQ("a.001.div: ....................", testing::internal::GetCapturedStdout());
    testing::internal::CaptureStdout();
    PieceOk();
    EXPECT_EQ(" OK\n", testing::internal::GetCapturedStdout());
}

}  // namespace
