#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kerfjoin/PieceBlockRecord.h"
#include "digest/Crc32.h"

namespace {

const unsigned kBlock = PieceBlockRecord::kBlockBytes;

// The bytes of a piece of size bytes, different at every place.
std::string PieceBytes(size_t size, char seed = 0) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 4099 + seed);
    return bytes;
}

// Records bytes as the copy taken for piece number, fed in reads of step.
void Record(PieceBlockRecord& record, int number, const std::string& bytes, size_t step) {
    record.StartCopy();
    for (size_t at = 0; at < bytes.size(); at += step) {
        const size_t left = bytes.size() - at;
        record.Add(bytes.data() + at, static_cast<unsigned>(left < step ? left : step));
    }
    record.KeepCopy(number);
}

// The first block of piece number whose bytes read again as again does not
// match, or -1 when every block and the end match.
int FirstMismatch(const PieceBlockRecord& record, int number, const std::string& again) {
    for (uint32_t index = 0;; ++index) {
        const size_t start = static_cast<size_t>(index) * kBlock;
        const size_t size = start >= again.size()           ? 0
                            : again.size() - start < kBlock ? again.size() - start
                                                            : kBlock;
        const char* bytes = size == 0 ? "" : again.data() + start;
        const uint32_t crc = Crc32Update(0, bytes, size);
        if (!record.Matches(number, index, crc, static_cast<unsigned>(size))) {
            return static_cast<int>(index);
        }
        if (size == 0) return -1;
    }
}

struct ReadAgain {
    const char* label;
    size_t size;       // the piece's size when checked
    size_t changedAt;  // a byte changed before the second read, or npos
    long sizeChange;   // bytes added (or, below 0, cut) before the second read
    int mismatch;      // the first block found different, or -1
};

TEST(PieceBlockRecord, FindsTheFirstBlockThatDiffers) {
    const size_t none = std::string::npos;
    const ReadAgain rows[] = {
        {"unchanged", 2 * kBlock + 5, none, 0, -1},
        {"unchanged, whole blocks", 2 * kBlock, none, 0, -1},
        {"empty piece", 0, none, 0, -1},
        {"a byte in the first block", 2 * kBlock + 5, 3, 0, 0},
        {"a byte in the last, short block", 2 * kBlock + 5, 2 * kBlock + 4, 0, 2},
        {"a byte in the middle block", 3 * kBlock, kBlock + 1, 0, 1},
        {"grown by a byte", 2 * kBlock + 5, none, 1, 2},
        {"grown past whole blocks", 2 * kBlock, none, 1, 2},
        {"cut by a byte", 2 * kBlock + 5, none, -1, 2},
        {"cut to whole blocks", 2 * kBlock + 5, none, -5, 2},
        {"emptied", kBlock, none, -static_cast<long>(kBlock), 0},
    };
    for (const ReadAgain& row : rows) {
        PieceBlockRecord record;
        const std::string checked = PieceBytes(row.size);
        Record(record, 2, checked, 4096);
        std::string again = checked;
        if (row.changedAt != none) again[row.changedAt] ^= 0x20;
        if (row.sizeChange > 0) again += std::string(static_cast<size_t>(row.sizeChange), 'x');
        if (row.sizeChange < 0) again.resize(again.size() - static_cast<size_t>(-row.sizeChange));
        EXPECT_EQ(row.mismatch, FirstMismatch(record, 2, again)) << row.label;
    }
}

// A copy read and not kept leaves the kept one's record; the one kept last
// for a piece is its record, whatever the reads' sizes were.
TEST(PieceBlockRecord, KeepsTheCopyTakenForEachPiece) {
    PieceBlockRecord record;
    const std::string first = PieceBytes(kBlock + 100, 1);
    const std::string second = PieceBytes(kBlock + 100, 2);
    const std::string third = PieceBytes(3 * kBlock, 3);
    Record(record, 1, first, 4096);
    record.StartCopy();
    record.Add(second.data(), 4096);  // a copy found wrong, not kept
    Record(record, 3, third, 65537);
    EXPECT_EQ(-1, FirstMismatch(record, 1, first));
    EXPECT_EQ(0, FirstMismatch(record, 1, second));
    EXPECT_EQ(-1, FirstMismatch(record, 3, third));
    Record(record, 1, second, kBlock);
    EXPECT_EQ(-1, FirstMismatch(record, 1, second)) << "the copy kept later";
    EXPECT_EQ(0u, record.GetBlockLength(2, 0)) << "a piece never kept has no bytes";
    EXPECT_EQ(100u, record.GetBlockLength(1, 1));
}

}  // namespace
