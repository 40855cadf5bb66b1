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
        JoinProgress progress(Report(),
                              row.shown ? JoinProgress::kOnReport : JoinProgress::kNowhere);
        testing::internal::CaptureStdout();
        progress.StartPiece("a.001.div", row.size);
        for (int64_t read : row.reads) progress.Advance(read);
        row.end();
        EXPECT_EQ(row.expected, testing::internal::GetCapturedStdout()) << row.what;
    }
}

// The dots are printed as the piece is read, not when its line ends.
TEST(JoinProgress, DotsShowWhileThePieceIsRead) {
    JoinProgress progress(Report(), JoinProgress::kOnReport);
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

namespace {

// What a terminal shows of text: a carriage return goes back to the start
// of the line and what follows overwrites it; blanks at a line's end are
// not seen.
std::string Rendered(const std::string& text) {
    std::string shown, line;
    size_t column = 0;
    auto endLine = [&] {
        const size_t last = line.find_last_not_of(' ');
        shown += last == std::string::npos ? "" : line.substr(0, last + 1);
        line.clear();
        column = 0;
    };
    for (char c : text) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            endLine();
            shown += '\n';
        } else {
            if (column < line.size()) {
                line[column] = c;
            } else {
                line += c;
            }
            ++column;
        }
    }
    endLine();
    return shown;
}

// With the run's size known, the open line shows the share of the run read
// and the rate after its dots, drawn again in place as dots come; the text
// that ends the line leaves it as it would be without.
TEST(JoinProgress, StatusAfterTheDots) {
    JoinProgress progress(Report(), JoinProgress::kOnReport);
    progress.SetTotal(680);
    testing::internal::CaptureStdout();
    progress.StartPiece("a.001.div", 340, 340);
    progress.Advance(170);
    const std::string open = testing::internal::GetCapturedStdout();
    const std::string shown = Rendered(open);
    const std::string start = "a.001.div: " + std::string(17, '.') + "  75%  ";
    EXPECT_EQ(start, shown.substr(0, start.size()));
    EXPECT_EQ(" MiB/s", shown.substr(shown.size() - 6));
    testing::internal::CaptureStdout();
    progress.Advance(340);
    PieceOk();
    const std::string rest = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, rest.find("100%"));
    EXPECT_EQ("a.001.div: " + kDots34 + " OK\n", Rendered(open + rest));
}

}  // namespace
