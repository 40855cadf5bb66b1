// The intact slices of a damaged file, found by the checksums its set
// records: at their fixed offsets, CRC32 then MD5, the last slice
// zero-padded; a file cut short loses its tail slices, one that grew keeps
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RecoverySetReader.h"
#include "app/RecoverySliceCheck.h"
#include "platform/Platform.h"
#include "tests/TempDirectory.h"
#include "tests/app/RecoveryTestSet.h"

namespace {

const uint64_t kSliceSize = 64;

// The record of one file of 300 bytes (five slices, the last of 44 bytes),
// as the reader gives it from the writer's set.
RecoveryFileRecord RecordOf(const std::string& data) {
    recovery_test::SetFiles files;
    EXPECT_TRUE(recovery_test::MakeSet({{"p.001.div", data}}, kSliceSize, 1, 1, "p", files));
    RecoverySetReader reader;
    reader.ScanBytes(reinterpret_cast<const unsigned char*>(files.index.data()), files.index.size(),
                     0);
    reader.Finish();
    EXPECT_EQ(1, reader.GetSetCount());
    return reader.GetSet(0).files.at(0);
}

std::string Flipped(std::string bytes, std::vector<size_t> at) {
    for (size_t i : at) bytes[i] = static_cast<char>(bytes[i] ^ 0x10);
    return bytes;
}

struct Damage {
    const char* label;
    std::string now;  // the file's bytes now
    std::vector<bool> intact;
};

TEST(RecoverySliceCheck, FindsTheIntactSlices) {
    const std::string data = recovery_test::PatternBytes(300, 11);
    const RecoveryFileRecord record = RecordOf(data);
    ASSERT_EQ(5u, record.slices.size());
    const Damage rows[] = {
        {"intact", data, {true, true, true, true, true}},
        {"a byte changed in the second", Flipped(data, {70}), {true, false, true, true, true}},
        {"the first and the last byte changed",
         Flipped(data, {0, 299}),
         {false, true, true, true, false}},
        {"one byte short", data.substr(0, 299), {true, true, true, true, false}},
        {"cut at a slice's end", data.substr(0, 128), {true, true, false, false, false}},
        {"cut a byte before it", data.substr(0, 127), {true, false, false, false, false}},
        {"bytes appended", data + "tail", {true, true, true, true, true}},
        {"empty", "", {false, false, false, false, false}},
    };
    for (const Damage& row : rows) {
        // In one call, byte by byte and in parts of 7: the same slices.
        for (const size_t part : {row.now.size() + 1, size_t{1}, size_t{7}}) {
            RecoverySliceCheck check(record.slices, record.length, kSliceSize);
            for (size_t at = 0; at < row.now.size(); at += part) {
                const std::string piece = row.now.substr(at, part);
                check.Update(piece.data(), piece.size());
            }
            check.Finish();
            ASSERT_EQ(5u, check.GetSliceCount()) << row.label;
            for (uint32_t i = 0; i < 5; ++i) {
                EXPECT_EQ(row.intact[i], check.IsIntact(i)) << row.label << " slice " << i;
            }
        }
        // And from a file, read as the join reads it.
        TempDirectory dir;
        WriteWholeFile(dir.Path("p.001.div"), row.now);
        std::vector<bool> intact;
        EXPECT_EQ(
            1, CheckRecoveryFileSlices(dir.Path("p.001.div").c_str(), record, kSliceSize, intact))
            << row.label;
        EXPECT_EQ(row.intact, intact) << row.label;
    }
}

TEST(RecoverySliceCheck, AMissingFileHasNoSlice) {
    const RecoveryFileRecord record = RecordOf(recovery_test::PatternBytes(300, 11));
    TempDirectory dir;
    std::vector<bool> intact;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0, CheckRecoveryFileSlices(dir.Path("gone.div").c_str(), record, kSliceSize, intact));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ(std::vector<bool>(5, false), intact);
}

// A record with fewer checksums than its length needs (a damaged or foreign
// set) leaves the slices without one lost, and reads nothing past them.
TEST(RecoverySliceCheck, ASliceWithoutAChecksumIsLost) {
    const std::string data = recovery_test::PatternBytes(300, 11);
    RecoveryFileRecord record = RecordOf(data);
    record.slices.resize(3);
    RecoverySliceCheck check(record.slices, record.length, kSliceSize);
    check.Update(data.data(), data.size());
    check.Finish();
    EXPECT_EQ(5u, check.GetSliceCount());
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(check.IsIntact(i)) << "slice " << i;
    EXPECT_FALSE(check.IsIntact(3));
    EXPECT_FALSE(check.IsIntact(5)) << "past the last slice";
}

// One slice in memory: the CRC32 decides first, and the MD5 must agree too.
TEST(RecoverySliceCheck, OneSliceNeedsBothChecksums) {
    const std::string data = recovery_test::PatternBytes(300, 11);
    const RecoveryFileRecord record = RecordOf(data);
    const RecoverySliceChecksum& last = record.slices[4];
    EXPECT_TRUE(IsRecoverySliceIntact(data.data() + 256, 44, kSliceSize, last));
    EXPECT_FALSE(IsRecoverySliceIntact(data.data() + 256, 43, kSliceSize, last)) << "short";
    EXPECT_FALSE(IsRecoverySliceIntact(data.data() + 192, 65, kSliceSize, last)) << "too long";
    RecoverySliceChecksum wrongMd5 = last;
    wrongMd5.md5[3] ^= 1;
    EXPECT_FALSE(IsRecoverySliceIntact(data.data() + 256, 44, kSliceSize, wrongMd5));
    RecoverySliceChecksum wrongCrc = last;
    wrongCrc.crc32 ^= 1;
    EXPECT_FALSE(IsRecoverySliceIntact(data.data() + 256, 44, kSliceSize, wrongCrc));
    EXPECT_TRUE(IsRecoverySliceIntact(data.data(), 64, kSliceSize, record.slices[0]));
}

}  // namespace
