// Which set RecoveryLookup takes when the folders hold the packets of
// several: the one whose files are the split's pieces, all its packets
// merged from every file, others ignored even inside the same file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/RecoveryLookup.h"
#include "tests/TempDirectory.h"
#include "tests/app/RecoveryTestSet.h"
#include "tests/app/kerfjoin/MendTestSplit.h"

namespace {

using recovery_test::PatternBytes;
using recovery_test::Piece;

const std::vector<Piece> kSplit = {{"A.bin.001.div", PatternBytes(128, 1)},
                                   {"A.bin.002.div", PatternBytes(100, 2)}};
const std::vector<std::string> kNames = {"A.bin.001.div", "A.bin.002.div"};

TEST(RecoveryLookup, TakesTheSetOfTheSplitsPieces) {
    TempDirectory dir;
    ASSERT_TRUE(mend_test::WriteSplitAndSet(dir, kSplit, 64, 2, 2, "A.bin"));
    // Another split's set beside it, and a set that names one of the
    // pieces only, under a name that sorts first.
    recovery_test::SetFiles other, part;
    ASSERT_TRUE(
        recovery_test::MakeSet({{"B.bin.001.div", PatternBytes(64, 3)}}, 64, 1, 4, "B.bin", other));
    ASSERT_TRUE(recovery_test::MakeSet({kSplit[0]}, 64, 1, 1, "0", part));
    WriteWholeFile(dir.Path("B.bin.par2"), other.index + other.volumes[0]);
    WriteWholeFile(dir.Path("0.par2"), part.index + part.volumes[0]);
    // The other set's packets inside a file of the split's set, too.
    WriteWholeFile(dir.Path("A.bin.par2"),
                   ReadWholeFile(dir.Path("A.bin.par2")) + other.volumes[0]);

    PieceFolders folders(dir.Path("A.bin.salvage.bat").c_str());
    RecoveryLookup lookup;
    ASSERT_EQ(1, lookup.Find(folders, kNames));
    const RecoverySetRecord& set = lookup.GetSet();
    EXPECT_EQ(2u, set.fileIds.size());
    EXPECT_EQ(64u, set.sliceSize);
    EXPECT_EQ(4u, set.recoverySlices.size());  // both volumes', none of the others
    EXPECT_STREQ("A.bin.par2", lookup.GetSetName());
    EXPECT_EQ(2, lookup.GetVolumeCount());
}

TEST(RecoveryLookup, MergesPacketsFromEveryFolder) {
    TempDirectory dir, more;
    ASSERT_TRUE(mend_test::WriteSplitAndSet(dir, kSplit, 64, 2, 2, "A.bin"));
    // The second volume, and the index, only in the other folder.
    for (const char* name : {"A.bin.par2", "A.bin.vol2+2.par2"}) {
        WriteWholeFile(more.Path(name), ReadWholeFile(dir.Path(name)));
        ASSERT_TRUE(std::filesystem::remove(dir.Path(name))) << name;
    }
    PieceFolders folders(dir.Path("A.bin.salvage.bat").c_str());
    folders.Add(more.Path("").c_str());
    RecoveryLookup lookup;
    ASSERT_EQ(1, lookup.Find(folders, kNames));
    EXPECT_EQ(2u, lookup.GetSet().fileIds.size());
    EXPECT_EQ(4u, lookup.GetSet().recoverySlices.size());
    EXPECT_EQ(2, lookup.GetVolumeCount());
}

TEST(RecoveryLookup, NoSetForTheSplit) {
    TempDirectory dir;
    recovery_test::SetFiles other;
    ASSERT_TRUE(
        recovery_test::MakeSet({{"B.bin.001.div", PatternBytes(64, 3)}}, 64, 1, 1, "B.bin", other));
    WriteWholeFile(dir.Path("B.bin.par2"), other.index + other.volumes[0]);
    PieceFolders folders(dir.Path("A.bin.salvage.bat").c_str());
    RecoveryLookup lookup;
    EXPECT_EQ(0, lookup.Find(folders, kNames));
}

}  // namespace
