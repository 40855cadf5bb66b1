// Recovery slices read from their volumes at the offsets the reader found,
// each checked by its packet's MD5: sound, damaged, and gone with the file's
// end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RecoverySetReader.h"
#include "app/RecoverySliceFile.h"
#include "platform/Platform.h"
#include "tests/TempDirectory.h"
#include "tests/app/RecoveryTestSet.h"

namespace {

const uint64_t kSliceSize = 64;

struct Volumes {
    TempDirectory dir;
    recovery_test::SetFiles files;
    RecoverySetReader reader;

    // The golden pieces' set in two volumes of two slices, the second
    // volume's third slice byte damaged, both scanned from files.
    Volumes() {
        EXPECT_TRUE(
            recovery_test::MakeSet(recovery_test::GoldenPieces(), kSliceSize, 2, 2, "v", files));
        std::string damaged = files.volumes[1];
        const size_t at = files.index.size() + kRecoverySliceHeadSize + 3;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        WriteWholeFile(Path(0), files.volumes[0]);
        WriteWholeFile(Path(1), damaged);
        EXPECT_EQ(1, reader.ScanFile(Path(0).c_str(), 0));
        EXPECT_EQ(1, reader.ScanFile(Path(1).c_str(), 1));
        reader.Finish();
    }
    std::string Path(int source) const { return dir.Path("v" + std::to_string(source) + ".par2"); }
};

TEST(RecoverySliceFile, ReadsAndChecksEachSlice) {
    Volumes volumes;
    ASSERT_EQ(1, volumes.reader.GetSetCount());
    const RecoverySetRecord& set = volumes.reader.GetSet(0);
    ASSERT_EQ(4u, set.recoverySlices.size());
    // Exponent 2 is the damaged one.
    const int expected[] = {1, 1, -1, 1};
    for (const RecoverySliceLocation& location : set.recoverySlices) {
        RecoverySliceFile file;
        ASSERT_EQ(1, file.Open(volumes.Path(location.source).c_str()));
        std::vector<unsigned char> slice(kSliceSize);
        EXPECT_EQ(expected[location.exponent], file.ReadSlice(set, location, slice.data()))
            << location.exponent;
        EXPECT_EQ(expected[location.exponent], file.CheckSlice(set, location)) << location.exponent;
        if (location.exponent != 2) {
            const std::string& volume = volumes.files.volumes[location.source];
            EXPECT_EQ(volume.substr(location.offset, kSliceSize),
                      std::string(slice.begin(), slice.end()));
        }
    }
}

TEST(RecoverySliceFile, ASliceTheFileNoLongerHoldsIsUnreadable) {
    Volumes volumes;
    const RecoverySetRecord& set = volumes.reader.GetSet(0);
    const RecoverySliceLocation& last = set.recoverySlices.at(1);
    // The file cut after it was scanned, in the middle of the slice.
    WriteWholeFile(volumes.Path(0), volumes.files.volumes[0].substr(0, last.offset + 10));
    RecoverySliceFile file;
    ASSERT_EQ(1, file.Open(volumes.Path(0).c_str()));
    std::vector<unsigned char> slice(kSliceSize);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0, file.ReadSlice(set, last, slice.data()));
    EXPECT_EQ(ERROR_HANDLE_EOF, GetLastError());
    EXPECT_EQ(0, file.CheckSlice(set, last));
    EXPECT_EQ(1, file.CheckSlice(set, set.recoverySlices.at(0))) << "the one before it";

    RecoverySliceFile closed;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0, closed.ReadAt(0, slice.data(), 1));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(0, closed.Open(volumes.dir.Path("gone.par2").c_str()));
}

}  // namespace
