// -o - of a split that its recovery set must mend, when the rebuilt slices
// do not fit in the memory the join may use: they go through a temporary
// file in the system's temporary folder, which is gone again at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/kerfjoin/JoinSplit.h"
#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/ProtectSplit.h"
#include "tests/TempDirectory.h"
#include "tests/app/kerfjoin/MendTestSplit.h"

namespace {

// A split of 3 MiB and 1000 bytes of varied bytes in pieces of 1 MiB, with
// a recovery set for one piece (eight slices of 128 KiB a piece), and its
// second piece lost.
struct LostPieceSplit {
    TempDirectory dir;
    std::string bytes;
    LostPieceSplit() : bytes(mend_test::CutVariedFile(dir, 3 * 1048576 + 1000)) {
        const std::string script = dir.Path("A.bin.salvage.bat");
        PieceFolders folders(script.c_str());
        const ProtectRequest request = {script.c_str(), 1, 0, &folders, nullptr, "1.0.0"};
        EXPECT_EQ(1, ProtectSplit(request));
        std::filesystem::remove(dir.Path("A.bin.002.div"));
    }
};

// The system's temporary folder, as GetTempPathA gives it (TMPDIR for the
// POSIX layer, TMP on Windows), is folder while this lives, and the one it
// was before afterwards.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const std::string& folder)
        : before_(std::filesystem::temp_directory_path().string()) {
        Set(folder);
    }
    ~TemporaryFolderAt() { Set(before_); }

private:
    void Set(const std::string& folder) {
        // putenv keeps the texts it is given: they live as long as the test.
        tmpdir_ = "TMPDIR=" + folder;
        tmp_ = "TMP=" + folder;
        putenv(&tmpdir_[0]);
        putenv(&tmp_[0]);
    }

    const std::string before_;
    std::string tmpdir_, tmp_;
};

// What a join with -o - gave: its result, standard output, standard error.
struct StreamRun {
    int result;
    std::string out, err;
};

// Runs the join of the split in dir with -o - and a memory budget of 64 KiB
// for the rebuilt slices, standard output and standard error into files of
// dir.
StreamRun StreamWithSmallBudget(const TempDirectory& dir) {
    const std::string script = dir.Path("A.bin.salvage.bat");
    const std::string outPath = dir.Path("out.bin"), errPath = dir.Path("err.txt");
    PieceFolders folders(script.c_str());
    const JoinRequest request = {script.c_str(), 0, &folders, "-"};
    JoinTuning tuning;
    tuning.mendMemoryBytes = 64 << 10;
    fflush(stdout);
    fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    StreamRun run;
    run.result = JoinSplit(request, tuning);
    fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    run.out = ReadWholeFile(outPath);
    run.err = ReadWholeFile(errPath);
    return run;
}

// The file streamed whole, the piece mended, and the temporary folder empty
// again. That the rebuilt slices took the temporary file under this budget
// the next case shows: with no folder to take it, the run fails.
TEST(JoinSplit, StreamsAMendedSplitThroughATemporaryFileAndDeletesIt) {
    LostPieceSplit split;
    TempDirectory temporary;
    StreamRun run;
    {
        TemporaryFolderAt folder(temporary.Path(""));
        run = StreamWithSmallBudget(split.dir);
    }
    EXPECT_EQ(1, run.result) << run.err;
    EXPECT_TRUE(run.out == split.bytes) << run.out.size() << " bytes streamed";
    EXPECT_NE(std::string::npos, run.err.find("A.bin.002.div: MISSING, mended (8 of 8 slices"))
        << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path("")));
}

TEST(JoinSplit, SaysWhenTheTemporaryFolderTakesNoFile) {
    LostPieceSplit split;
    TempDirectory temporary;
    const std::string absent = temporary.Path("absent");
    StreamRun run;
    {
        TemporaryFolderAt folder(absent);
        run = StreamWithSmallBudget(split.dir);
    }
    EXPECT_EQ(0, run.result);
    EXPECT_EQ("", run.out);
    // The run's last line: the join says why it cannot mend here, with the
    // system's error (its wording is the system's), and writes nothing.
    const std::string line =
        std::string("A.bin: FAILED (4 pieces: 1 missing, 0 failed; A.bin.par2 ") +
        "can mend them, but the lost data does not fit in memory and no " +
        "temporary file can be made in " + absent +
        static_cast<char>(std::filesystem::path::preferred_separator) + ": error 0x00000003: ";
    const size_t at = run.err.find(line);
    ASSERT_NE(std::string::npos, at) << run.err;
    const std::string last = run.err.substr(at + line.size());
    const size_t end = last.find("); nothing written");
    ASSERT_NE(std::string::npos, end) << run.err;
    EXPECT_EQ(std::string::npos, last.substr(0, end).find('\n')) << run.err;
    const std::string after = last.substr(end + strlen("); nothing written"));
    EXPECT_TRUE(after == "\n" || after == "\r\n") << run.err;
    EXPECT_FALSE(std::filesystem::exists(absent));
}

}  // namespace
