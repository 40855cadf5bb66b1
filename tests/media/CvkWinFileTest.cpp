/*
 * Runs CvkWinFile against real files in a temporary directory and compares three things that can
 * drift apart: the object's size, its two positions and the bytes on disk. A typical test lays
 * down a file through the fixture, opens it, acts on the object and reads the disk back by a
 * separate route, often while the object still holds the file. Open has to succeed before anything
 * else works; on a closed object transfers answer 0 and size calls answer -1. Input and output
 * each keep a position of their own, and resizing moves neither.
 */
#include <gtest/gtest.h>
#include <limits.h>

#include <string>
#include <vector>

#include "core/CvkWinReadableFile.h"
#include "core/CvkWinWritableFile.h"
#include "media/CvkWinFile.h"
#include "tests/media/MediaTestHelpers.h"
#include "tests/media/TempDirectory.h"

namespace {

// Each digit equals its offset, so a cut or a shift is visible in the content.
std::string Ten() { return "0123456789"; }

}  // namespace

class CvkWinFileTest : public TempDirectoryTest {};

TEST_F(CvkWinFileTest, OpenCreatesAMissingFileEmpty) {
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(PathOf("new.bat").c_str()));
    EXPECT_EQ(0, file.GetSize());
    EXPECT_STREQ(PathOf("new.bat").c_str(), file.GetName());
    EXPECT_TRUE(Exists("new.bat"));
}

TEST_F(CvkWinFileTest, OpenKeepsAnExistingFile) {
    WriteFile("old.txt", "hello world");
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(PathOf("old.txt").c_str()));
    EXPECT_EQ(11, file.GetSize());
    EXPECT_EQ(0, InputPosition(file));
    EXPECT_EQ(0, OutputPosition(file));

    char out[32] = {};
    // The buffer has room for 32 bytes; the result is the count delivered, 11, not the count asked
    // for.
    EXPECT_EQ(11, file.Output(out, sizeof out));
    EXPECT_EQ("hello world", std::string(out, 11));
}

TEST_F(CvkWinFileTest, OpenFailsWherePathCannotBeOpened) {
    std::filesystem::create_directory(PathOf("folder"));
    // The writer has to stay open through the whole loop: its handle is what makes busy.txt refuse
    // the third Open.
    CvkWinWritableFile writer;
    ASSERT_EQ(1, writer.Open(PathOf("busy.txt").c_str()));

    const std::string paths[] = {PathOf("folder"), PathOf("missing/file.txt"), PathOf("busy.txt")};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        CvkWinFile file;
        EXPECT_EQ(0, file.Open(path.c_str()));
        // A failed Open still keeps the path it was given, unlike Close, which leaves the name
        // empty. The size of -1 is what marks the object as not open.
        EXPECT_STREQ(path.c_str(), file.GetName());
        EXPECT_EQ(-1, file.GetSize());
    }
}

TEST_F(CvkWinFileTest, AnOpenFileMayBeReadButNotWrittenElsewhere) {
    WriteFile("script.bat", "text");
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(PathOf("script.bat").c_str()));

    CvkWinReadableFile reader;
    EXPECT_EQ(1, reader.Open(PathOf("script.bat").c_str()));
    CvkWinWritableFile writer;
    EXPECT_EQ(0, writer.Open(PathOf("script.bat").c_str()));
    // A second CvkWinFile is refused just as the plain writer is, so two objects cannot hold one
    // file at the same time.
    CvkWinFile second;
    EXPECT_EQ(0, second.Open(PathOf("script.bat").c_str()));
}

TEST_F(CvkWinFileTest, OpenOnAnOpenObjectClosesTheFirstFile) {
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(PathOf("first.txt").c_str()));
    ASSERT_EQ(1, file.Open(PathOf("second.txt").c_str()));
    EXPECT_STREQ(PathOf("second.txt").c_str(), file.GetName());

    CvkWinFile other;
    // This Open can succeed only if the second Open above released first.txt, because an open
    // CvkWinFile keeps others from opening the same file.
    EXPECT_EQ(1, other.Open(PathOf("first.txt").c_str()));
}

// The restore script writer's sequence: Open, SetSize(n), Input(text, n),
// GetSize, destruction. Whatever the file held, it ends as exactly the text.
TEST_F(CvkWinFileTest, SizeThenInputLeavesExactlyTheText) {
    struct Case {
        const char* name;
        bool exists;
        std::string before;
        std::string text;
    };
    const Case cases[] = {
        {"new file", false, "", "COPY /B \"a.001.div\" \"a\"\r\n"},
        {"longer file, 100 bytes rewritten as 10", true, std::string(100, 'x'), Ten()},
        {"shorter file", true, "short", std::string(3000, 'y')},
        {"empty text over a file", true, "content", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exists) WriteFile("out.bat", c.before);
        const int length = static_cast<int>(c.text.size());
        {
            CvkWinFile file;
            ASSERT_EQ(1, file.Open(PathOf("out.bat").c_str()));
            // Input alone would not shorten a file: writing 10 bytes over 100 would leave 90 old
            // ones behind, so the size is set first. SetSize leaves the input position at 0, and
            // Input then overwrites from the start. With empty text both calls return 0, which
            // here is the length asked for and not a failure.
            EXPECT_EQ(length, file.SetSize(length));
            EXPECT_EQ(length, file.Input(c.text.data(), length));
            EXPECT_EQ(length, file.GetSize());
        }
        // The block above has ended, so the file object is destroyed and its handle no longer
        // plays a part in what is read.
        EXPECT_EQ(c.text, ReadFile("out.bat"));
        // Every case uses the same name, so the file is removed to let a case that expects no file
        // start without one.
        std::filesystem::remove(PathOf("out.bat"));
    }
}

TEST_F(CvkWinFileTest, SetSizeCutsOrExtendsTheFileAndKeepsThePositions) {
    WriteFile("f.bin", Ten());
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(PathOf("f.bin").c_str()));
    // The two positions differ, so a mix-up would show, and both lie beyond the coming size of 4,
    // so pulling them back to the end would show too.
    file.InputSide().SetPosition(8);
    file.OutputSide().SetPosition(9);

    EXPECT_EQ(4, file.SetSize(4));
    EXPECT_EQ(4, file.GetSize());
    EXPECT_EQ("0123", ReadFile("f.bin"));
    EXPECT_EQ(8, InputPosition(file));
    EXPECT_EQ(9, OutputPosition(file));

    EXPECT_EQ(12, file.SetSize(12));
    EXPECT_EQ(12, file.GetSize());
    // Growing from 4 to 12 gives eight zero bytes; the old digits 4 to 7 do not come back after
    // the cut.
    EXPECT_EQ(std::string("0123") + std::string(8, '\0'), ReadFile("f.bin"));
    EXPECT_EQ(8, InputPosition(file));
    EXPECT_EQ(9, OutputPosition(file));

    EXPECT_EQ(-1, file.SetSize(-1));
    EXPECT_EQ(12, file.GetSize());
}

TEST_F(CvkWinFileTest, InputAndOutputGoToTheirOwnPositions) {
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(PathOf("io.bin").c_str()));
    EXPECT_EQ(6, file.Input("abcdef", 6));
    // InputAt moves the input position to the given offset and writes there: three bytes from 2
    // turn abcdef into abXYZf and leave the position at 5, not at the old 6.
    EXPECT_EQ(3, file.InputAt("XYZ", 3, 2));
    // Offset 7 lies beyond the 6 bytes of content, so nothing is written, no gap is made and the
    // position stays at 5.
    EXPECT_EQ(0, file.InputAt("!", 1, 7));
    EXPECT_EQ(5, InputPosition(file));

    char out[8] = {};
    // Two bytes from offset 4 bring the output position to 6, the size, so the next Output has
    // nothing left and returns 0.
    EXPECT_EQ(2, file.OutputAt(out, 2, 4));
    EXPECT_EQ("Zf", std::string(out, 2));
    EXPECT_EQ(0, file.Output(out, 1));
    EXPECT_EQ("abXYZf", ReadFile("io.bin"));
}

// Sizes and positions are 32-bit: a write that would end beyond the largest
// size puts nothing, rather than writing where no size can describe it.
TEST_F(CvkWinFileTest, InputThatWouldPassTheLargestSizePutsNothing) {
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(PathOf("large.bin").c_str()));
    // A sparse file of the largest size costs no disk.
    if (file.SetSize(INT_MAX) != INT_MAX) GTEST_SKIP() << "no file of 2 GiB here";
    // From here only 4 bytes fit below the limit. The 10-byte write is refused whole instead of
    // being cut to 4, and the position does not move, so the 4-byte write can follow at the same
    // place.
    ASSERT_EQ(INT_MAX - 4, file.InputSide().SetPosition(INT_MAX - 4));
    EXPECT_EQ(0, file.Input(Ten().data(), 10));
    EXPECT_EQ(INT_MAX, file.GetSize());
    EXPECT_EQ(INT_MAX - 4, InputPosition(file));
    EXPECT_EQ(4, file.Input(Ten().data(), 4)) << "up to the largest size is fine";
    file.SetSize(0);
}

TEST_F(CvkWinFileTest, ClearEmptiesTheFileAndKeepsThePositions) {
    WriteFile("c.bin", Ten());
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(PathOf("c.bin").c_str()));
    file.InputSide().SetPosition(5);
    file.OutputSide().SetPosition(3);

    // Success is 0 here, the new size; a closed file answers -1. The positions 5 and 3 are then
    // beyond the end of the empty file.
    EXPECT_EQ(0, file.Clear());
    EXPECT_EQ(0, file.GetSize());
    EXPECT_EQ("", ReadFile("c.bin"));
    EXPECT_EQ(5, InputPosition(file));
    EXPECT_EQ(3, OutputPosition(file));
}

TEST_F(CvkWinFileTest, ResetTouchesOnlyPositionsAndSize) {
    WriteFile("r.bin", Ten());
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(PathOf("r.bin").c_str()));
    file.InputSide().SetPosition(5);
    file.OutputSide().SetPosition(3);

    // The call is made through the output stream base, yet the input position returns to 0 as
    // well.
    EXPECT_EQ(0, static_cast<CvkOutputStream&>(file).Reset());
    EXPECT_EQ(0, InputPosition(file));
    EXPECT_EQ(0, OutputPosition(file));
    char out[4];
    EXPECT_EQ(0, file.Output(out, 4));
    // The disk still holds 10 bytes but Output stops at the size field: the
    // line reader sees a failed read and leaves the line alone.
    CvkString line("kept");
    EXPECT_EQ(0, file.ReadLine(line));
    EXPECT_STREQ("kept", line.GetText());
    EXPECT_EQ(Ten(), ReadFile("r.bin"));
}

TEST_F(CvkWinFileTest, ReadLineSplitsLinesAndDropsCarriageReturns) {
    struct Line {
        int result;
        std::string text;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Line> lines;
    };
    const std::string longLine(3000, 'L');
    const Case cases[] = {
        {"CR LF, then a last line without LF", "ab\r\ncd", {{1, "ab"}, {1, "cd"}, {0, ""}}},
        {"a single LF", "\n", {{1, ""}, {0, ""}}},
        {"CR inside a line", "a\rb\n", {{1, "ab"}, {0, ""}}},
        {"a line over 1024 bytes",
         longLine + "\r\n\x82\xA0",
         {{1, longLine}, {1, "\x82\xA0"}, {0, ""}}},
        {"an empty file", "", {{0, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("lines.txt", c.bytes);
        CvkWinFile file;
        ASSERT_EQ(1, file.Open(PathOf("lines.txt").c_str()));
        for (const Line& expected : c.lines) {
            // The preset text shows that reaching the end of the file empties the line as well as
            // returning 0. A last line without LF still counts as a line and returns 1.
            CvkString line("previous");
            EXPECT_EQ(expected.result, file.ReadLine(line));
            EXPECT_EQ(expected.text, line.GetText());
        }
        // The position counts the dropped CR and LF bytes too: for the first case it ends at 6,
        // though the two lines hold only 4 characters.
        EXPECT_EQ(static_cast<int>(c.bytes.size()), OutputPosition(file));
    }
}

TEST_F(CvkWinFileTest, ClosedFileRefusesEverything) {
    WriteFile("k.bin", Ten());
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(PathOf("k.bin").c_str()));
    file.Close();
    // Closing twice is allowed; the checks below hold after the repeated call.
    file.Close();

    EXPECT_EQ(-1, file.GetSize());
    EXPECT_STREQ("", file.GetName());
    EXPECT_EQ(0, file.InputSide().SetPosition(1));
    EXPECT_EQ(0, file.Input("zz", 2));
    EXPECT_EQ(-1, file.SetSize(20));
    EXPECT_EQ(-1, file.Clear());
    CvkString line("kept");
    EXPECT_EQ(0, file.ReadLine(line));
    EXPECT_EQ(Ten(), ReadFile("k.bin"));
}
