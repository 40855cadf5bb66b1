// Debian's par2 as the outside judge of the sets RecoverySet writes: it
// verifies a small set, and repairs a deleted piece and a changed piece from
// its volume, for ASCII names and for Japanese ones (which reach the disk in
// UTF-8, as the POSIX layer names files). And the other way: a set that par2
// made is read whole by RecoverySetReader, its pieces' slices found intact
// and its recovery slices sound.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/RecoverySetReader.h"
#include "app/RecoverySliceCheck.h"
#include "app/kerfjoin/SplitInput.h"
#include "platform/Platform.h"
#include "tests/TempDirectory.h"
#include "tests/app/RecoveryTestSet.h"

namespace {

using recovery_test::Piece;

// Whether the recovery packet at location in the file of the code page 932
// path holds the slice its MD5 was made over: the set ID, the exponent and
// the slice's bytes, as the mender checks it.
bool RecoveryPacketSound(const std::string& path, const RecoverySetRecord& set,
                         const RecoverySliceLocation& location) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<unsigned char> slice(static_cast<size_t>(set.sliceSize));
    const int64_t got =
        ReadFileAt(file, location.offset, slice.data(), static_cast<unsigned>(slice.size()));
    CloseHandle(file);
    if (got != static_cast<int64_t>(slice.size())) return false;
    MD5_CTX digest;
    StartRecoverySliceDigest(set.setId.bytes, location.exponent, &digest);
    MD5Update(&digest, slice.data(), static_cast<unsigned>(slice.size()));
    unsigned char md5[16];
    MD5Final(md5, &digest);
    return memcmp(md5, location.packetMd5, 16) == 0;
}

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

// par2's verify or repair of set.par2 in the folder (or its create, with
// more arguments after the name); its exit code. One thread: its default
// threads take a tenth of a second to start, which is all of the work on
// files this small.
int Par2(const TempDirectory& dir, const std::string& action, const std::string& more = "") {
    const std::string command = "cd '" + dir.Path("") + "' && par2 " + action +
                                " -t1 -T1 set.par2" + more + " >par2.log 2>&1";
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

// A set par2 made, of slices of 128 bytes and 5 recovery slices in 2
// volumes, for a piece of an ASCII name and one of a Japanese name: read
// from its files as kerfjoin finds them, it names both pieces.
TEST(RecoverySetJudge, ReadsASetPar2Made) {
    TempDirectory dir;
    const std::vector<Piece> pieces = {{"plain.001.div", recovery_test::PatternBytes(1000, 5)},
                                       {"表ソ.001.div", recovery_test::PatternBytes(129, 6)}};
    for (const Piece& piece : pieces) ASSERT_TRUE(WriteFileAt(dir.Path(piece.name), piece.data));
    ASSERT_EQ(0, Par2(dir, "create -s128 -c5 -n2", " *.div")) << ReadFileAt(dir.Path("par2.log"));

    RecoverySetReader reader;
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path(""))) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 5 || name.substr(name.size() - 5) != ".par2") continue;
        EXPECT_EQ(1, reader.ScanFile(dir.Path(name).c_str(), static_cast<int>(found.size())));
        found.push_back(name);
    }
    EXPECT_EQ(3u, found.size()) << "the index and two volumes";
    reader.Finish();
    ASSERT_EQ(1, reader.GetSetCount());
    const RecoverySetRecord& set = reader.GetSet(0);
    ASSERT_TRUE(set.IsComplete());
    EXPECT_EQ(128u, set.sliceSize);
    EXPECT_EQ(2u, set.fileIds.size());
    for (const Piece& piece : pieces) {
        std::string utf8;
        std::string utf16le;
        ASSERT_TRUE(ConvertRecoveryName(piece.name.c_str(), utf8, utf16le));
        // The file of Main of that name, as the join finds its pieces.
        const RecoveryFileRecord* file = nullptr;
        for (const RecoveryId& id : set.fileIds) {
            const RecoveryFileRecord* record = set.FindFile(id);
            if (record != nullptr && record->name == utf8) file = record;
        }
        ASSERT_NE(nullptr, file) << utf8;
        EXPECT_EQ(piece.data.size(), file->length);
        unsigned char md5[16];
        recovery_test::Digest(piece.data, md5);
        EXPECT_EQ(0, memcmp(md5, file->md5, 16));
        std::vector<bool> intact;
        ASSERT_EQ(
            1, CheckRecoveryFileSlices(dir.Path(piece.name).c_str(), *file, set.sliceSize, intact));
        EXPECT_EQ(std::vector<bool>(CountRecoverySlices(piece.data.size(), 128), true), intact);
    }
    ASSERT_EQ(5u, set.recoverySlices.size());
    for (uint32_t k = 0; k < 5; ++k) {
        const RecoverySliceLocation& location = set.recoverySlices[k];
        EXPECT_EQ(k, location.exponent);
        EXPECT_TRUE(RecoveryPacketSound(dir.Path(found[location.source]), set, location)) << k;
    }
}

}  // namespace
