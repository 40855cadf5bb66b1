#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/kerfjoin/TemporaryTarget.h"
#include "tests/TempDirectory.h"

namespace {

// The names in dir, sorted.
std::string Listing(const TempDirectory& dir) {
    // directory_iterator has no fixed order; the set sorts the names so that the listing can be
    // compared as one text.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path(""))) {
        names.insert(entry.path().filename().string());
    }
    std::string listing;
    for (const std::string& name : names) listing += name + " ";
    return listing;
}

TEST(TemporaryTarget, CommitRenamesToTheTarget) {
    TempDirectory dir;
    TemporaryTarget temporary;
    ASSERT_EQ(1, temporary.Create(dir.Path("A.bin").c_str()));
    EXPECT_EQ(dir.Path("A.bin.join-1.tmp"), temporary.GetPath());
    ASSERT_EQ(1, temporary.Write("rebuilt", 7));
    ASSERT_EQ(1, temporary.Commit(dir.Path("A.bin").c_str(), 0));
    EXPECT_EQ("rebuilt", ReadWholeFile(dir.Path("A.bin")));
    EXPECT_EQ("A.bin ", Listing(dir));
}

// Every way out but a commit leaves the folder as it was; a file under the
// first temporary name is someone else's and keeps its bytes.
TEST(TemporaryTarget, NothingThatExistedChanges) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("A.bin"), "old");
    WriteWholeFile(dir.Path("A.bin.join-1.tmp"), "not ours");
    {
        TemporaryTarget temporary;
        ASSERT_EQ(1, temporary.Create(dir.Path("A.bin").c_str()));
        EXPECT_EQ(dir.Path("A.bin.join-2.tmp"), temporary.GetPath());
        ASSERT_EQ(1, temporary.Write("new", 3));
        EXPECT_EQ(0, temporary.Commit(dir.Path("A.bin").c_str(), 0));
        // Read straight after the refusal, since a later call could overwrite the thread's last
        // error.
        EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    }
    {
        TemporaryTarget temporary;
        ASSERT_EQ(1, temporary.Create(dir.Path("A.bin").c_str()));
        // Neither committed nor discarded: the destructor has to remove the file.
        ASSERT_EQ(1, temporary.Write("new", 3));
    }
    {
        TemporaryTarget temporary;
        ASSERT_EQ(1, temporary.Create(dir.Path("A.bin").c_str()));
        temporary.Discard();
        EXPECT_EQ(0, temporary.IsOpen());
    }
    EXPECT_EQ("old", ReadWholeFile(dir.Path("A.bin")));
    EXPECT_EQ("not ours", ReadWholeFile(dir.Path("A.bin.join-1.tmp")));
    EXPECT_EQ("A.bin A.bin.join-1.tmp ", Listing(dir));

    TemporaryTarget temporary;
    ASSERT_EQ(1, temporary.Create(dir.Path("A.bin").c_str()));
    ASSERT_EQ(1, temporary.Write("new", 3));
    ASSERT_EQ(1, temporary.Commit(dir.Path("A.bin").c_str(), 1)) << "replacing when asked";
    EXPECT_EQ("new", ReadWholeFile(dir.Path("A.bin")));
}

// Small writes are gathered, and reach the file before anything that needs
// them there: a hand-over, a move of the position, a cut, the commit.
TEST(TemporaryTarget, GatheredWritesReachTheFileWhereTheyMust) {
    TempDirectory dir;
    TemporaryTarget temporary;
    ASSERT_EQ(1, temporary.Create(dir.Path("A.bin").c_str()));
    const std::string temporaryPath = temporary.GetPath();
    ASSERT_EQ(1, temporary.Write("abcdef", 6));
    EXPECT_EQ("", ReadWholeFile(temporaryPath)) << "gathered";
    ASSERT_EQ(1, temporary.HandOver());
    EXPECT_EQ("abcdef", ReadWholeFile(temporaryPath));
    ASSERT_EQ(1, temporary.Write("gh", 2));
    ASSERT_EQ(1, temporary.SetPosition(1));
    EXPECT_EQ("abcdefgh", ReadWholeFile(temporaryPath));
    ASSERT_EQ(1, temporary.Write("X", 1));
    ASSERT_EQ(1, temporary.CutBackTo(3));
    EXPECT_EQ("aXc", ReadWholeFile(temporaryPath));
    const std::string large(300 << 10, 'L');
    ASSERT_EQ(1, temporary.Write("yz", 2));
    ASSERT_EQ(1, temporary.Write(large.data(), static_cast<unsigned>(large.size())));
    ASSERT_EQ(1, temporary.Write("!", 1));
    ASSERT_EQ(1, temporary.Commit(dir.Path("A.bin").c_str(), 0));
    EXPECT_EQ("aXcyz" + large + "!", ReadWholeFile(dir.Path("A.bin")));
}

// Past a few buffers the gathered writes are made by the target's thread:
// they still reach the file in their order, each before the call that needs
// it there, and bytes cut back are not written again.
TEST(TemporaryTarget, WritesBehindKeepTheirOrder) {
    TempDirectory dir;
    TemporaryTarget temporary;
    ASSERT_EQ(1, temporary.Create(dir.Path("A.bin").c_str()));
    const std::string temporaryPath = temporary.GetPath();
    std::string expected;
    // Writes of 1 to 4999 bytes, each byte its offset's low bits, so that a
    // write out of its place shows.
    const auto writeBytes = [&](size_t count) {
        for (size_t done = 0; done < count;) {
            std::string bytes(1 + (expected.size() * 7 + done) % 4999, '\0');
            for (size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = static_cast<char>((expected.size() + i) * 131 >> 3);
            }
            ASSERT_EQ(1, temporary.Write(bytes.data(), static_cast<unsigned>(bytes.size())));
            expected += bytes;
            done += bytes.size();
        }
    };
    writeBytes(3 << 20);
    ASSERT_EQ(1, temporary.HandOver());
    EXPECT_EQ(expected, ReadWholeFile(temporaryPath)) << "handed over";
    writeBytes(1 << 20);
    const size_t kept = (3 << 20) + 12345;
    ASSERT_EQ(1, temporary.CutBackTo(static_cast<int64_t>(kept)));
    expected.resize(kept);
    writeBytes(2 << 20);
    ASSERT_EQ(1, temporary.Commit(dir.Path("A.bin").c_str(), 0));
    EXPECT_TRUE(expected == ReadWholeFile(dir.Path("A.bin")));
}

}  // namespace
