// Scrambling and filling of buffers: the memory buffer's one-pass forms and
// the general forms through the streams, which the Windows file uses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "media/CvkMemoryBuffer.h"
#include "media/CvkWinFile.h"
#include "media/Scrambler.h"
#include "tests/TempDirectory.h"
#include "tests/media/MediaTestHelpers.h"

namespace {

// The pattern repeats every 251 bytes, which does not divide 512, so chunks start on different
// values: byte 512 holds 10, not 0. A chunk repeated or put in the wrong place would therefore
// change the content.
std::string Counting(int length) {
    std::string bytes(static_cast<size_t>(length), '\0');
    for (int i = 0; i < length; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i % 251);
    return bytes;
}

// The content of a closed file after the file object did something to it.
template <class Action>
std::string AfterFileAction(const std::string& path, const std::string& content, Action action) {
    WriteWholeFile(path, content);
    {
        CvkWinFile file;
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns a string. If Open fails, the action still runs, on a closed file.
        EXPECT_EQ(1, file.Open(path.c_str()));
        action(file);
    }
    // The file object is gone by now, so this reads what the action left on disk.
    return ReadWholeFile(path);
}

}  // namespace

// GoogleTest builds a new fixture object for each test, so each one gets its own directory and the
// fixed file name cannot clash.
class Scramble : public ::testing::Test {
protected:
    std::string FilePath() const { return dir_.Path("scrambled.bin"); }
    TempDirectory dir_;
};

// Sizes around the general form's 512-byte chunks: the keystream must run on
// across chunks exactly as in the memory buffer's single pass.
TEST_F(Scramble, FileAndMemoryBufferGiveTheSameBytesAndASecondPassRestores) {
    // 511 stays within one chunk, 512 fills it exactly, 513 puts a single byte in a second, and
    // 3000 takes five full chunks and 440 bytes more.
    for (int size : {1, 511, 512, 513, 3000}) {
        SCOPED_TRACE(size);
        const std::string original = Counting(size);

        CvkMemoryBuffer memory;
        Hold(memory, original);
        EXPECT_EQ(1, memory.Scramble(20240601));
        const std::string scrambled = Content(memory);
        // At size 1 the original is a single zero byte, which scrambles to the first keystream
        // byte itself. The check thus needs a seed whose first byte is not zero; keep that in mind
        // when changing it.
        EXPECT_NE(original, scrambled);

        const std::string fromFile = AfterFileAction(
            FilePath(), original, [](CvkWinFile& file) { EXPECT_EQ(1, file.Scramble(20240601)); });
        EXPECT_EQ(scrambled, fromFile);

        // The same seed starts the same keystream again, so scrambling and restoring are one
        // operation and the seed must match.
        EXPECT_EQ(1, memory.Scramble(20240601));
        EXPECT_EQ(original, Content(memory));
        const std::string restored = AfterFileAction(
            FilePath(), fromFile, [](CvkWinFile& file) { EXPECT_EQ(1, file.Scramble(20240601)); });
        EXPECT_EQ(original, restored);
    }
}

TEST_F(Scramble, TheKeystreamDependsOnTheSeedAndVariesFromByteToByte) {
    const std::string zeros(3000, '\0');
    CvkMemoryBuffer first;
    Hold(first, zeros);
    first.Scramble(1);
    CvkMemoryBuffer second;
    Hold(second, zeros);
    second.Scramble(2);
    EXPECT_NE(Content(first), Content(second));

    // Over zeros the content is the keystream itself.
    const std::string key = Content(first);
    // A byte has 256 values, and 3000 bytes of a well-spread keystream show nearly all of them. A
    // constant or a short cycle would stay far below 200.
    EXPECT_GT(std::set<char>(key.begin(), key.end()).size(), 200u);
}

TEST_F(Scramble, TheGeneralFormLeavesBothPositionsAtTheSizeTheMemoryFormMovesNone) {
    CvkMemoryBuffer memory;
    Hold(memory, Counting(1000));
    memory.InputSide().SetPosition(10);
    memory.OutputSide().SetPosition(20);
    memory.Scramble(5);
    EXPECT_EQ(10, InputPosition(memory));
    EXPECT_EQ(20, OutputPosition(memory));

    AfterFileAction(FilePath(), Counting(1000), [](CvkWinFile& file) {
        file.InputSide().SetPosition(10);
        file.OutputSide().SetPosition(20);
        // The general form reads and writes through the streams, so it uses up both positions; a
        // caller that needs 10 and 20 again must set them itself.
        file.Scramble(5);
        EXPECT_EQ(1000, InputPosition(file));
        EXPECT_EQ(1000, OutputPosition(file));
    });
}

TEST_F(Scramble, AnEmptyBufferStaysEmpty) {
    CvkMemoryBuffer memory;
    // Having nothing to scramble is a success, 1, while the closed file below returns 0.
    EXPECT_EQ(1, memory.Scramble(5));
    EXPECT_EQ(0, memory.GetSize());

    // Positions left beyond the size by Clear go back to 0.
    const std::string after = AfterFileAction(FilePath(), "0123456789", [](CvkWinFile& file) {
        file.InputSide().SetPosition(5);
        file.OutputSide().SetPosition(3);
        file.Clear();
        EXPECT_EQ(1, file.Scramble(5));
        EXPECT_EQ(0, file.GetSize());
        EXPECT_EQ(0, InputPosition(file));
        EXPECT_EQ(0, OutputPosition(file));
    });
    EXPECT_EQ("", after);
}

TEST_F(Scramble, AClosedFileCannotBeScrambled) {
    CvkWinFile file;
    EXPECT_EQ(0, file.Scramble(5));
}

TEST_F(Scramble, NothingToScrambleLeavesTheGeneratorAlone) {
    srand(77);
    // This is the first number after seeding with 77, and the second srand rewinds to just before
    // it. If ScrambleBytes seeded the generator or drew from it, the rand below would give another
    // number.
    const int expected = rand();
    srand(77);
    unsigned char byte = 0x5A;
    ScrambleBytes(1, &byte, 0, 1);
    EXPECT_EQ(expected, rand());
    EXPECT_EQ(0x5A, byte);
}

class Fill : public ::testing::Test {
protected:
    TempDirectory dir_;
};

TEST_F(Fill, SetsEveryByteToTheLowEightBitsAndKeepsThePositions) {
    CvkMemoryBuffer memory;
    Hold(memory, Counting(700));
    memory.InputSide().SetPosition(300);
    memory.OutputSide().SetPosition(200);
    // The low eight bits of 0x141 are 0x41, the letter A. The memory form returns that byte
    // repeated in all four bytes of the int.
    EXPECT_EQ(0x41414141, memory.Fill(0x141));
    EXPECT_EQ(std::string(700, 'A'), Content(memory));
    EXPECT_EQ(300, InputPosition(memory));
    EXPECT_EQ(200, OutputPosition(memory));

    const std::string after =
        AfterFileAction(dir_.Path("filled.bin"), Counting(700), [](CvkWinFile& file) {
            file.InputSide().SetPosition(300);
            file.OutputSide().SetPosition(200);
            // The general form returns the input position, 300, and not the repeated byte, so the
            // result of Fill means different things for the two classes.
            EXPECT_EQ(300, file.Fill(0x141));
            EXPECT_EQ(300, InputPosition(file));
            EXPECT_EQ(200, OutputPosition(file));
            EXPECT_EQ(700, file.GetSize());
        });
    EXPECT_EQ(std::string(700, 'A'), after);
}

TEST_F(Fill, AnEmptyBufferStaysEmpty) {
    CvkMemoryBuffer memory;
    // The low eight bits of -1 are 0xFF, and four of them make -1 again.
    EXPECT_EQ(static_cast<int>(0xFFFFFFFFu), memory.Fill(-1));
    EXPECT_EQ(0, memory.GetSize());

    const std::string after = AfterFileAction(dir_.Path("empty.bin"), "", [](CvkWinFile& file) {
        // Again the input position, which is 0 in a file just opened.
        EXPECT_EQ(0, file.Fill(0x41));
        EXPECT_EQ(0, file.GetSize());
    });
    EXPECT_EQ("", after);
}
