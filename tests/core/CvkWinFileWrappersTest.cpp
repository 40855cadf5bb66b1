/*
 * Checks the file wrappers on real files: when a file is emptied, when it is closed and when the
 * error flag is raised or cleared. Opening a second file through the same object closes the first,
 * and CvkAutoDelete closes a file by deleting the wrapper that holds it. What was written is read
 * back by name afterwards, which shows that the bytes arrived.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/CvkAutoDelete.h"
#include "core/CvkWinReadableFile.h"
#include "core/CvkWinWritableFile.h"
#include "tests/TempDirectory.h"

namespace {

TEST(CvkWinWritableFile, ErrorFlagStaysUntilClose) {
    CvkWinWritableFile file;
    file.Close();  // never opened: nothing happens
    EXPECT_EQ(0, file.GetError());
    // A device that refuses every byte.
    if (!file.Open("/dev/full") || file.Write("x", 1)) GTEST_SKIP() << "no full device here";
    EXPECT_EQ(1, file.GetError());
    // A later write, even one that succeeds, leaves the flag raised.
    file.Write("", 0);
    EXPECT_EQ(1, file.GetError());
    file.Close();
    EXPECT_EQ(0, file.GetError());
}

TEST(CvkWinWritableFile, OpenEmptiesAnExistingFileAndClosesThePreviousOne) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("a.txt"), "old content");
    CvkWinWritableFile file;
    ASSERT_EQ(1, file.Open(dir.Path("a.txt").c_str()));
    // Empty before any Write: opening alone drops the old content.
    EXPECT_EQ("", ReadWholeFile(dir.Path("a.txt")));
    ASSERT_EQ(1, file.Write("first", 5));
    // There is no Close before this on purpose; Open has to finish a.txt itself.
    ASSERT_EQ(1, file.Open(dir.Path("b.txt").c_str()));
    ASSERT_EQ(1, file.Write("second", 6));
    file.Close();
    EXPECT_EQ("first", ReadWholeFile(dir.Path("a.txt")));
    EXPECT_EQ("second", ReadWholeFile(dir.Path("b.txt")));
}

TEST(CvkWinReadableFile, ReadsToTheEndThenZero) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("a.txt"), "hello");
    CvkWinReadableFile file;
    EXPECT_EQ(0, file.Open(dir.Path("missing.txt").c_str()));
    EXPECT_EQ(-1, file.GetSize()) << "no file open";
    ASSERT_EQ(1, file.Open(dir.Path("a.txt").c_str()));
    EXPECT_EQ(5, file.GetSize());
    char buffer[16];
    EXPECT_EQ(3, file.Read(buffer, 3));
    // Asks for 16 bytes with 2 left of "hello": a short count is no error, and neither is the 0
    // that follows at the end. Only -1 means failure.
    EXPECT_EQ(2, file.Read(buffer, sizeof buffer));
    EXPECT_EQ(0, file.Read(buffer, sizeof buffer));
    EXPECT_EQ(0, file.GetError());
    file.Close();
    EXPECT_EQ(-1, file.Read(buffer, 1)) << "a read without a file fails";
    EXPECT_EQ(1, file.GetError());
}

TEST(CvkAutoDelete, ReplacingOrDestroyingTheHolderClosesTheFile) {
    TempDirectory dir;
    CvkWinReadableFile probe;
    {
        CvkAutoDelete<CvkWinWritableFile> holder;
        holder.Attach(new CvkWinWritableFile);
        ASSERT_EQ(1, holder.Get()->Open(dir.Path("a.txt").c_str()));
        holder.Get()->Write("a", 1);
        // Attach deletes the wrapper held so far, and that closes a.txt.
        holder.Attach(new CvkWinWritableFile);
        // The first file is closed: its byte is on disk.
        EXPECT_EQ("a", ReadWholeFile(dir.Path("a.txt")));
        ASSERT_EQ(1, holder.Get()->Open(dir.Path("b.txt").c_str()));
        holder.Get()->Write("b", 1);
    }
    EXPECT_EQ("b", ReadWholeFile(dir.Path("b.txt")));
    CvkAutoDelete<CvkWinWritableFile> empty;  // destroying an empty holder does nothing
}

}  // namespace
