#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/ProtectSplit.h"
#include "tests/TempDirectory.h"
#include "tests/app/kerfjoin/MendTestSplit.h"

namespace {

// A split of whole MiB (3 unless told) and tail bytes of varied bytes in
// pieces of 1 MiB, in its own folder.
struct Split {
    TempDirectory dir;
    explicit Split(int tail = 1000, int mebibytes = 3) {
        mend_test::CutVariedFile(
            dir, static_cast<size_t>(mebibytes) * 1048576 + static_cast<size_t>(tail));
    }

    // The bytes of the set's files after --protect 2 with tuning.
    std::string Protect(const ProtectTuning& tuning) const {
        const std::string script = dir.Path("A.bin.salvage.bat");
        PieceFolders folders(script.c_str());
        const ProtectRequest request = {script.c_str(), 2,       kProtectReplace,
                                        &folders,       nullptr, "1.0.0"};
        EXPECT_EQ(1, ProtectSplit(request, tuning));
        return ReadWholeFile(dir.Path("A.bin.par2")) + "|" +
               ReadWholeFile(dir.Path("A.bin.vol0+8.par2")) + "|" +
               ReadWholeFile(dir.Path("A.bin.vol8+8.par2"));
    }
};

struct TuningRow {
    const char* name;
    int64_t accumulatorBytes;
    int workers;
    int hashGroup;
    int64_t stripeBytes;
};

// Expects the set that each row's tuning writes to be once, byte for byte;
// what follows each row's name in a failure.
void ExpectTheSameSet(const Split& split, const std::string& once,
                      const std::vector<TuningRow>& rows, const std::string& what) {
    for (const TuningRow& row : rows) {
        ProtectTuning tuning;
        tuning.accumulatorBytes = row.accumulatorBytes;
        tuning.workers = row.workers;
        tuning.hashGroup = row.hashGroup;
        tuning.stripeBytes = row.stripeBytes;
        EXPECT_TRUE(split.Protect(tuning) == once) << row.name << what;
    }
}

// The same set, byte for byte, however the run uses the machine: one pass
// or several (pass widths that do and do not divide the slice), all
// processors, a few workers or the caller's thread alone, each hash task
// taking one, two or (the caller alone) four pieces, and each reading its
// chunks or, with more threads than hash tasks, hashing the chunks that read
// tasks read a step before; and stripes whose chunk is the whole slice, or a
// part of it (16 KiB, 8 of a slice): a piece's own chain then parts from its
// first slice's at the first band's end, or inside the band where the short
// last piece ends (in a chunk, or, for a tail of two chunks, at a chunk's
// start).
TEST(ProtectSplit, SetIsTheSameForAnyPassesAndThreads) {
    for (int tail : {1000, 32768}) {
        Split split(tail);
        const std::string once = split.Protect(ProtectTuning());
        ASSERT_GT(once.size(), 2u * 8 * 131072);
        const std::vector<TuningRow> rows = {
            {"one pass, caller alone (four pieces a hash task)", int64_t(176) << 20, 0, 0, 0},
            {"one pass, a piece a hash task", int64_t(176) << 20, 3, 1, 0},
            {"one pass, two pieces a hash task", int64_t(176) << 20, 3, 2, 0},
            {"one pass, chunks of 16 KiB", int64_t(176) << 20, -1, 0, 4 * 16384},
            {"one pass, chunks of 16 KiB, a piece a hash task", int64_t(176) << 20, 3, 1,
             4 * 16384},
            {"one pass, chunks of 16 KiB, caller alone", int64_t(176) << 20, 0, 0, 4 * 16384},
            {"one pass, reads a step ahead (more threads than hash tasks)", int64_t(176) << 20, 7,
             1, 0},
            {"one pass, chunks of 16 KiB, reads a step ahead", int64_t(176) << 20, 7, 1, 4 * 16384},
            {"four passes, the last one short", 16 * 40000, -1, 0, 0},
            {"four passes, reads a step ahead", 16 * 40000, 7, 0, 0},
            {"32 passes of 4 KiB, two workers", 16 * 4096, 2, 0, 0},
        };
        ExpectTheSameSet(split, once, rows, ", tail " + std::to_string(tail));
    }
}

// The same set with more pieces than the widest hash task takes: eight
// pieces a task (their sixteen chains in the lanes side by side, sixteen
// pieces in the first band, where a piece has one chain) and a shorter task
// for the rest, in one pass and in passes.
TEST(ProtectSplit, SetIsTheSameForWideHashTasks) {
    Split split(1000, 17);
    const std::string once = split.Protect(ProtectTuning());
    const std::vector<TuningRow> rows = {
        {"a piece a hash task", int64_t(176) << 20, 3, 1, 0},
        {"eight pieces a hash task", int64_t(176) << 20, 2, 8, 0},
        {"eight pieces a hash task, chunks of 16 KiB", int64_t(176) << 20, 2, 8, 4 * 16384},
        {"four passes", 16 * 40000, 2, 0, 0},
    };
    ExpectTheSameSet(split, once, rows, "");
}

}  // namespace
