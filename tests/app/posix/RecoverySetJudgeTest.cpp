// Debian's par2 as the outside judge of the sets RecoverySet writes: it
// verifies a small set, and repairs a deleted piece and a changed piece from
// its volume, for ASCII names and for Japanese ones (which reach the disk in
// UTF-8, as the POSIX layer names files).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"
#include "tests/app/RecoveryTestSet.h"

namespace {

using recovery_test::Piece;

// Writes bytes to the file of the code page 932 path through the platform,
// which names it on disk in UTF-8.
bool WriteFileAt(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::string ReadFileAt(const std::string& path) {
    std::string bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// par2's verify or repair of set.par2 in the folder; its exit code. One thread: its
// default threads take a tenth of a second to start, which is all of the
// work on files this small.
int Par2(const TempDirectory& dir, const std::string& action) {
    const std::string command =
        "cd '" + dir.Path("") + "' && par2 " + action + " -t1 -T1 set.par2 >par2.log 2>&1";
    const int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct JudgeCase {
    const char* label;
    std::vector<Piece> pieces;
};

TEST(RecoverySetJudge, Par2VerifiesAndRepairs) {
    ASSERT_EQ(0, system("par2 -V >/dev/null 2>&1")) << "Debian's par2 is not installed";
    const JudgeCase rows[] = {
        {"ASCII names",
         {{"plain.001.div", recovery_test::PatternBytes(100, 3)},
          {"plain.002.div", recovery_test::PatternBytes(37, 4)}}},
        {"Japanese names", recovery_test::GoldenPieces()},
    };
    for (const JudgeCase& row : rows) {
        TempDirectory dir;
        recovery_test::SetFiles files;
        ASSERT_TRUE(recovery_test::MakeSet(row.pieces, 64, 1, 2, "set", files)) << row.label;
        for (const Piece& piece : row.pieces) {
            ASSERT_TRUE(WriteFileAt(dir.Path(piece.name), piece.data)) << row.label;
        }
        ASSERT_TRUE(WriteFileAt(dir.Path("set.par2"), files.index));
        ASSERT_TRUE(WriteFileAt(dir.Path(files.volumeNames[0]), files.volumes[0]));
        EXPECT_EQ(0, Par2(dir, "verify")) << row.label << ReadFileAt(dir.Path("par2.log"));

        // The first piece, two slices, deleted; then the second, one slice,
        // changed: each mended from the volume's two recovery slices.
        ASSERT_TRUE(DeleteFileA(dir.Path(row.pieces[0].name).c_str())) << row.label;
        EXPECT_NE(0, Par2(dir, "verify")) << row.label;
        EXPECT_EQ(0, Par2(dir, "repair")) << row.label << ReadFileAt(dir.Path("par2.log"));
        EXPECT_EQ(row.pieces[0].data, ReadFileAt(dir.Path(row.pieces[0].name))) << row.label;

        std::string changed = row.pieces[1].data;
        changed[5] = static_cast<char>(changed[5] ^ 0x40);
        ASSERT_TRUE(WriteFileAt(dir.Path(row.pieces[1].name), changed));
        EXPECT_NE(0, Par2(dir, "verify")) << row.label;
        EXPECT_EQ(0, Par2(dir, "repair")) << row.label << ReadFileAt(dir.Path("par2.log"));
        EXPECT_EQ(row.pieces[1].data, ReadFileAt(dir.Path(row.pieces[1].name))) << row.label;
    }
}

}  // namespace
