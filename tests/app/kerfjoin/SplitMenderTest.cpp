// SplitMender on a small split with its set: the slices each piece takes
// and loses (a short last piece, a piece with bytes appended), the same
// bytes rebuilt in memory and through the scratch file in passes, damage
// that the rebuild's CRC32s find in a piece taken as intact unread, and the
// intact slices of two damaged copies taken together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/RecoveryLookup.h"
#include "app/kerfjoin/SplitMender.h"
#include "digest/Md5.h"
#include "platform/Platform.h"
#include "tests/TempDirectory.h"
#include "tests/app/RecoveryTestSet.h"
#include "tests/app/kerfjoin/MendTestSplit.h"

namespace {

using recovery_test::PatternBytes;
using recovery_test::Piece;

const uint64_t kSliceSize = 256;

// Three pieces: two of four slices, the last of two and a half.
std::vector<Piece> Split() {
    return {{"A.bin.001.div", PatternBytes(1024, 1)},
            {"A.bin.002.div", PatternBytes(1024, 2)},
            {"A.bin.003.div", PatternBytes(600, 3)}};
}

std::string HexMd5(const std::string& bytes) {
    unsigned char md5[16];
    recovery_test::Digest(bytes, md5);
    CvkString text;
    Md5ToHex(md5, text);
    return text.GetText();
}

// The pieces as the join found them in dir: each copy read and its MD5
// taken, or missing; trusted, each present one is taken as intact unread.
std::vector<MendPiece> Found(const TempDirectory& dir, const std::vector<Piece>& split,
                             bool trusted = false) {
    std::vector<MendPiece> pieces;
    for (const Piece& piece : split) {
        MendPiece found;
        found.name = piece.name;
        found.shown = piece.name;
        found.recorded = HexMd5(piece.data);
        const std::string path = dir.Path(piece.name);
        if (!std::filesystem::exists(path)) {
            found.missing = true;
        } else {
            found.path = path;
            found.trusted = trusted;
            if (!trusted) {
                found.digest = HexMd5(ReadWholeFile(path));
                found.failed = found.digest != found.recorded;
            }
        }
        pieces.push_back(found);
    }
    return pieces;
}

// Every byte of piece p as mended.
std::string Mended(SplitMender& mender, int p) {
    std::string bytes(static_cast<size_t>(mender.GetPieceLength(p)), '\0');
    // Odd steps, so that reads cross the slices' bounds.
    for (size_t done = 0; done < bytes.size(); done += 100) {
        const unsigned step =
            static_cast<unsigned>(bytes.size() - done < 100 ? bytes.size() - done : 100);
        EXPECT_EQ(1, mender.ReadPiece(p, static_cast<int64_t>(done),
                                      reinterpret_cast<unsigned char*>(&bytes[done]), step));
    }
    return bytes;
}

void Flip(const std::string& path, size_t offset) {
    std::string bytes = ReadWholeFile(path);
    bytes[offset] = static_cast<char>(bytes[offset] ^ 1);
    WriteWholeFile(path, bytes);
}

TEST(SplitMender, CountsTheSlicesOfAShortAndALongPiece) {
    TempDirectory dir;
    const std::vector<Piece> split = Split();
    ASSERT_TRUE(mend_test::WriteSplitAndSet(dir, split, kSliceSize, 1, 4, "A.bin"));
    // The short last piece lost, and the first with bytes appended.
    std::filesystem::remove(dir.Path(split[2].name));
    WriteWholeFile(dir.Path(split[0].name), split[0].data + "tail");
    PieceFolders folders(dir.Path("A.bin.salvage.bat").c_str());
    RecoveryLookup lookup;
    ASSERT_EQ(1, lookup.Find(folders, {split[0].name, split[1].name, split[2].name}));
    const std::vector<MendPiece> pieces = Found(dir, split);
    SplitMender mender(lookup, folders, pieces);
    ASSERT_EQ(1, mender.Plan());
    EXPECT_EQ(3u, mender.GetLostSlices());
    const struct {
        uint32_t slices, lost;
        bool mend;
        int64_t length;
    } kRows[] = {{4, 0, true, 1024}, {4, 0, false, 1024}, {3, 3, true, 600}};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(kRows[p].slices, mender.GetPieceSlices(p));
        EXPECT_EQ(kRows[p].lost, mender.GetPieceLostSlices(p));
        EXPECT_EQ(kRows[p].mend, mender.NeedsMending(p));
        EXPECT_EQ(kRows[p].length, mender.GetPieceLength(p));
        EXPECT_EQ(HexMd5(split[static_cast<size_t>(p)].data), mender.GetRecordedMd5(p));
    }
    EXPECT_EQ(4u, mender.GetMostSlicesOfAPiece());
    ASSERT_EQ(1, mender.Rebuild(INVALID_HANDLE_VALUE, 0));
    EXPECT_EQ(split[0].data, Mended(mender, 0));  // cut back to its length
    EXPECT_EQ(split[2].data, Mended(mender, 2));
}

TEST(SplitMender, RebuildsTheSameBytesInPassesThroughTheScratchFile) {
    TempDirectory dir;
    const std::vector<Piece> split = Split();
    ASSERT_TRUE(mend_test::WriteSplitAndSet(dir, split, kSliceSize, 2, 4, "A.bin"));
    std::filesystem::remove(dir.Path(split[1].name));
    Flip(dir.Path(split[2].name), 300);
    PieceFolders folders(dir.Path("A.bin.salvage.bat").c_str());
    RecoveryLookup lookup;
    ASSERT_EQ(1, lookup.Find(folders, {split[0].name, split[1].name, split[2].name}));
    const std::vector<MendPiece> pieces = Found(dir, split);
    for (const uint64_t budget : {uint64_t{128} << 20, uint64_t{64}, uint64_t{700}}) {
        SCOPED_TRACE(budget);
        SplitMender mender(lookup, folders, pieces);
        ASSERT_EQ(1, mender.Plan());
        EXPECT_EQ(5u, mender.GetLostSlices());
        mender.SetMemoryBudget(budget);
        EXPECT_EQ(budget > 5 * kSliceSize, mender.FitsInMemory());
        const std::string scratchPath = dir.Path("scratch");
        const HANDLE scratch = CreateFileA(scratchPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, scratch);
        ASSERT_EQ(1, mender.Rebuild(scratch, 1000));
        EXPECT_EQ(split[1].data, Mended(mender, 1));
        EXPECT_EQ(split[2].data, Mended(mender, 2));
        CloseHandle(scratch);
        // Beyond scratchBase only, and only when the data did not fit.
        const uintmax_t size = std::filesystem::file_size(scratchPath);
        EXPECT_EQ(mender.FitsInMemory() ? 0u : 1000u + 5 * kSliceSize, size);
        std::filesystem::remove(scratchPath);
    }
}

TEST(SplitMender, TheRebuildFindsDamageInAPieceTakenAsIntact) {
    TempDirectory dir;
    const std::vector<Piece> split = Split();
    ASSERT_TRUE(mend_test::WriteSplitAndSet(dir, split, kSliceSize, 2, 4, "A.bin"));
    std::filesystem::remove(dir.Path(split[0].name));
    Flip(dir.Path(split[1].name), 700);  // its third slice
    PieceFolders folders(dir.Path("A.bin.salvage.bat").c_str());
    RecoveryLookup lookup;
    ASSERT_EQ(1, lookup.Find(folders, {split[0].name, split[1].name, split[2].name}));
    const std::vector<MendPiece> pieces = Found(dir, split, true);
    SplitMender mender(lookup, folders, pieces);
    ASSERT_EQ(1, mender.Plan());
    EXPECT_EQ(4u, mender.GetLostSlices());
    EXPECT_FALSE(mender.NeedsMending(1));
    ASSERT_EQ(1, mender.Rebuild(INVALID_HANDLE_VALUE, 0));
    EXPECT_EQ(1, mender.GetDamageRounds());
    EXPECT_EQ(5u, mender.GetLostSlices());
    EXPECT_TRUE(mender.NeedsMending(1));
    EXPECT_EQ(1u, mender.GetPieceLostSlices(1));
    EXPECT_EQ(split[0].data, Mended(mender, 0));
    EXPECT_EQ(split[1].data, Mended(mender, 1));
}

TEST(SplitMender, TakesEachSliceFromTheFirstCopyThatHoldsItIntact) {
    TempDirectory dir, other;
    const std::vector<Piece> split = Split();
    ASSERT_TRUE(mend_test::WriteSplitAndSet(dir, split, kSliceSize, 1, 1, "A.bin"));
    WriteWholeFile(other.Path(split[1].name), split[1].data);
    Flip(dir.Path(split[1].name), 10);     // slice 0 of the first copy
    Flip(other.Path(split[1].name), 10);   // and of the second
    Flip(other.Path(split[1].name), 600);  // slice 2 of the second only
    Flip(dir.Path(split[1].name), 900);    // slice 3 of the first only
    PieceFolders folders(dir.Path("A.bin.salvage.bat").c_str());
    folders.Add(other.Path("").c_str());
    RecoveryLookup lookup;
    ASSERT_EQ(1, lookup.Find(folders, {split[0].name, split[1].name, split[2].name}));
    std::vector<MendPiece> pieces = Found(dir, split);
    pieces[1].copies.push_back(other.Path(split[1].name));
    SplitMender mender(lookup, folders, pieces);
    ASSERT_EQ(1, mender.Plan());
    EXPECT_EQ(1u, mender.GetLostSlices());  // slice 0, lost from both
    EXPECT_EQ(1u, mender.GetPieceLostSlices(1));
    EXPECT_EQ(1u, mender.GetPieceCopiedSlices(1));  // slice 3
    ASSERT_EQ(1, mender.Rebuild(INVALID_HANDLE_VALUE, 0));
    EXPECT_EQ(split[1].data, Mended(mender, 1));
}

}  // namespace
