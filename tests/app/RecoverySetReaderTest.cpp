// The recovery set's reader: the writer's sets read back, and the same sets
// shifted, cut, duplicated, damaged and mixed with foreign packets, in
// memory and from files read in windows.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "app/RecoveryPackets.h"
#include "app/RecoverySet.h"
#include "app/RecoverySetReader.h"
#include "platform/Platform.h"
#include "tests/TempDirectory.h"
#include "tests/app/RecoveryTestSet.h"

namespace {

using recovery_test::MakeSet;
using recovery_test::SetFiles;

const uint64_t kSliceSize = 64;

const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The golden pieces in two volumes of two recovery slices each.
SetFiles TwoVolumes() {
    SetFiles files;
    EXPECT_TRUE(MakeSet(recovery_test::GoldenPieces(), kSliceSize, 2, 2, "s", files));
    return files;
}

// Where each recovery slice's bytes start in a volume: after the set's
// packets, one packet after another.
uint64_t SliceOffset(const SetFiles& files, int k) {
    return files.index.size() + k * (kRecoverySliceHeadSize + kSliceSize) + kRecoverySliceHeadSize;
}

// A packet of type with body, of the set setId, its MD5 made right.
std::string Packet(RecoveryPacketType type, const std::string& setId, const std::string& body) {
    std::string packet(kRecoveryHeaderSize, '\0');
    memcpy(&packet[0], kRecoveryMagic, 8);
    unsigned char length[8];
    PutRecoveryU64(length, kRecoveryHeaderSize + body.size());
    memcpy(&packet[8], length, 8);
    packet.replace(32, 16, setId);
    const unsigned char* typeBytes = GetRecoveryPacketType(type);
    packet.replace(48, 16, std::string(reinterpret_cast<const char*>(typeBytes), 16));
    packet += body;
    unsigned char md5[16];
    recovery_test::Digest(packet.substr(32), md5);
    memcpy(&packet[16], md5, 16);
    return packet;
}

std::string SetIdOf(const SetFiles& files) { return files.index.substr(32, 16); }

// Whether the slice at location in volume has the packet's MD5.
bool SliceIsSound(const RecoverySetRecord& set, const RecoverySliceLocation& location,
                  const std::string& volume) {
    MD5_CTX digest;
    StartRecoverySliceDigest(set.setId.bytes, location.exponent, &digest);
    MD5Update(&digest, Bytes(volume) + location.offset, static_cast<unsigned>(set.sliceSize));
    unsigned char md5[16];
    MD5Final(md5, &digest);
    return memcmp(md5, location.packetMd5, 16) == 0;
}

TEST(RecoverySetReader, ReadsBackWhatTheWriterWrote) {
    const SetFiles files = TwoVolumes();
    RecoverySetReader reader;
    reader.ScanBytes(Bytes(files.index), files.index.size(), 0);
    reader.ScanBytes(Bytes(files.volumes[0]), files.volumes[0].size(), 1);
    reader.ScanBytes(Bytes(files.volumes[1]), files.volumes[1].size(), 2);
    reader.Finish();
    ASSERT_EQ(1, reader.GetSetCount());
    const RecoverySetRecord& set = reader.GetSet(0);
    EXPECT_EQ(SetIdOf(files), std::string(reinterpret_cast<const char*>(set.setId.bytes), 16));
    EXPECT_TRUE(set.IsComplete());
    EXPECT_EQ(kSliceSize, set.sliceSize);
    ASSERT_EQ(2u, set.fileIds.size());

    // What the writer was given, file by file.
    const std::vector<recovery_test::Piece> pieces = recovery_test::GoldenPieces();
    for (int position = 0; position < 2; ++position) {
        const RecoveryFileRecord* file = set.FindFile(set.fileIds[position]);
        ASSERT_NE(nullptr, file);
        // The piece the record names, as the join finds its pieces in Main.
        int number = -1;
        for (size_t p = 0; p < pieces.size() && number < 0; ++p) {
            std::string utf8;
            std::string utf16le;
            ASSERT_TRUE(ConvertRecoveryName(pieces[p].name.c_str(), utf8, utf16le));
            if (utf8 == file->name) number = static_cast<int>(p);
        }
        ASSERT_LE(0, number) << file->name;
        const std::string& data = pieces[number].data;
        EXPECT_EQ(data.size(), file->length);
        unsigned char md5[16];
        recovery_test::Digest(data, md5);
        EXPECT_EQ(0, memcmp(md5, file->md5, 16));
        std::string utf8;
        std::string utf16le;
        ASSERT_TRUE(ConvertRecoveryName(pieces[number].name.c_str(), utf8, utf16le));
        EXPECT_EQ(utf8, file->name);
        EXPECT_EQ(utf16le, file->unicodeName);
        ASSERT_EQ(CountRecoverySlices(data.size(), kSliceSize), file->slices.size());
        std::string last = data.substr((file->slices.size() - 1) * kSliceSize);
        last.resize(kSliceSize, '\0');
        recovery_test::Digest(last, md5);
        EXPECT_EQ(0, memcmp(md5, file->slices.back().md5, 16)) << "zero-padded last slice";
        EXPECT_EQ(Crc32Update(0, last.data(), last.size()), file->slices.back().crc32);
    }

    // Four recovery slices, by exponent, each where its volume holds it.
    ASSERT_EQ(4u, set.recoverySlices.size());
    for (uint32_t e = 0; e < 4; ++e) {
        const RecoverySliceLocation& location = set.recoverySlices[e];
        EXPECT_EQ(e, location.exponent);
        EXPECT_EQ(static_cast<int>(1 + e / 2), location.source);
        EXPECT_EQ(SliceOffset(files, static_cast<int>(e % 2)), location.offset);
        EXPECT_TRUE(SliceIsSound(set, location, files.volumes[e / 2])) << e;
    }
}

// What one volume, changed, still gives: whether the set is complete, and
// the recovery slices' exponents and how far each slice moved from its
// place in the unchanged volume.
struct Damage {
    const char* label;
    std::function<std::string(const SetFiles&)> make;
    bool complete;
    std::vector<uint32_t> exponents;
    std::vector<int64_t> shifts;
};

std::string Flip(std::string bytes, size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

TEST(RecoverySetReader, FindsWhatDamageLeaves) {
    const SetFiles other = [] {
        SetFiles files;
        MakeSet({{"other.001.div", recovery_test::PatternBytes(300, 9)}}, 128, 1, 1, "o", files);
        return files;
    }();
    const Damage rows[] = {
        {"whole", [](const SetFiles& f) { return f.volumes[0]; }, true, {0, 1}, {0, 0}},
        {"shifted by 3 bytes",
         [](const SetFiles& f) { return "abc" + f.volumes[0]; },
         true,
         {0, 1},
         {3, 3}},
        {"cut inside the second slice",
         [](const SetFiles& f) { return f.volumes[0].substr(0, SliceOffset(f, 1) + 10); },
         true,
         {0},
         {0}},
        {"cut inside the set's packets",
         [](const SetFiles& f) { return f.volumes[0].substr(0, f.index.size() / 2); },
         false,
         {},
         {}},
        {"duplicated",
         [](const SetFiles& f) { return f.volumes[0] + f.volumes[0]; },
         true,
         {0, 1},
         {0, 0}},
        {"with a foreign set before it",
         [&other](const SetFiles& f) { return other.volumes[0] + f.volumes[0]; },
         true,
         {0, 1},
         {static_cast<int64_t>(other.volumes[0].size()),
          static_cast<int64_t>(other.volumes[0].size())}},
        {"with an unknown packet before it",
         [](const SetFiles& f) {
             std::string unknown = Packet(kRecoveryMainPacket, SetIdOf(f), std::string(16, 'x'));
             unknown[60] = 'Z';  // the type's last byte: no type of the format
             return unknown + f.volumes[0];
         },
         true,
         {0, 1},
         {64 + 16, 64 + 16}},
        {"a byte of the first slice lost",
         [](const SetFiles& f) {
             std::string bytes = f.volumes[0];
             return bytes.erase(SliceOffset(f, 0) + 5, 1);
         },
         // The first keeps its place (and fails its MD5 when read), the
         // second is found a byte earlier.
         true,
         {0, 1},
         {0, -1}},
        {"Main's MD5 wrong",
         [](const SetFiles& f) { return Flip(f.volumes[0], 20); },
         false,
         {},
         {}},
        {"Main's length past the end",
         [](const SetFiles& f) {
             std::string bytes = f.volumes[0];
             bytes[14] = 0x7F;
             return bytes;
         },
         false,
         {},
         {}},
        {"a recovery packet's exponent beyond the limit",
         [](const SetFiles& f) {
             std::string bytes = f.volumes[0];
             bytes[SliceOffset(f, 1) - 2] = static_cast<char>(0xFF);
             bytes[SliceOffset(f, 1) - 1] = static_cast<char>(0xFF);
             return bytes;
         },
         true,
         {0},
         {0}},
    };
    const SetFiles files = TwoVolumes();
    for (const Damage& row : rows) {
        const std::string volume = row.make(files);
        RecoverySetReader reader;
        reader.ScanBytes(Bytes(volume), volume.size(), 7);
        reader.Finish();
        RecoveryId id;
        memcpy(id.bytes, SetIdOf(files).data(), 16);
        const int index = reader.FindSet(id);
        if (!row.complete && index < 0) continue;
        ASSERT_GE(index, 0) << row.label;
        const RecoverySetRecord& set = reader.GetSet(index);
        EXPECT_EQ(row.complete, set.IsComplete()) << row.label;
        if (!row.complete) continue;
        ASSERT_EQ(row.exponents.size(), set.recoverySlices.size()) << row.label;
        for (size_t k = 0; k < row.exponents.size(); ++k) {
            const RecoverySliceLocation& location = set.recoverySlices[k];
            EXPECT_EQ(row.exponents[k], location.exponent) << row.label;
            EXPECT_EQ(7, location.source) << row.label;
            const int64_t offset = static_cast<int64_t>(SliceOffset(files, row.exponents[k]));
            EXPECT_EQ(offset + row.shifts[k], static_cast<int64_t>(location.offset)) << row.label;
        }
    }
}

// A packet may be damaged where it still passes the header's checks: a
// count or a length inside it that the packet's own length does not allow.
TEST(RecoverySetReader, TrustsNoCountInAPacket) {
    const SetFiles files = TwoVolumes();
    std::string main = files.index.substr(64, 12 + 2 * 16);
    main[8] = 3;  // three file IDs claimed, two present
    unsigned char md5[16];
    recovery_test::Digest(main, md5);
    const std::string id(reinterpret_cast<const char*>(md5), 16);  // a Main of its own ID
    std::string bytes = Packet(kRecoveryMainPacket, id, main);
    bytes += Packet(kRecoverySliceChecksums, id, std::string(16 + 19, 'c'));  // not 20 a slice
    bytes += Packet(kRecoveryFileDescPacket, id, std::string(52, 'd'));       // too short
    RecoverySetReader reader;
    reader.ScanBytes(Bytes(bytes), bytes.size(), 0);
    reader.Finish();
    EXPECT_EQ(0, reader.GetSetCount());
}

// One set from many files, each contributing what it still holds: the
// index alone lacks recovery slices, a volume cut short lacks its critical
// packets; together they are whole.
TEST(RecoverySetReader, MergesPacketsAcrossFiles) {
    const SetFiles files = TwoVolumes();
    const std::string tail = files.volumes[1].substr(files.index.size() / 2);
    RecoverySetReader reader;
    reader.ScanBytes(Bytes(tail), tail.size(), 1);
    reader.ScanBytes(Bytes(files.index), files.index.size(), 0);
    reader.Finish();
    ASSERT_EQ(1, reader.GetSetCount());
    const RecoverySetRecord& set = reader.GetSet(0);
    EXPECT_TRUE(set.IsComplete());
    ASSERT_EQ(2u, set.recoverySlices.size());
    EXPECT_EQ(2u, set.recoverySlices[0].exponent);
    EXPECT_EQ(SliceOffset(files, 0) - files.index.size() / 2, set.recoverySlices[0].offset);
}

// From a file, read in windows: packets that straddle the reads and the
// windows are found, at their offsets.
TEST(RecoverySetReader, ScansAFileInWindows) {
    const SetFiles files = TwoVolumes();
    const size_t mebibyte = size_t{1} << 20;
    std::string bytes = recovery_test::PatternBytes(mebibyte - 100, 5);
    bytes += files.index;  // across the first read
    bytes += recovery_test::PatternBytes(2 * mebibyte - 3, 6);
    const size_t volumeAt = bytes.size();
    bytes += files.volumes[1];  // across the first window
    bytes += recovery_test::PatternBytes(10, 7);
    TempDirectory dir;
    WriteWholeFile(dir.Path("big.par2"), bytes);

    RecoverySetReader reader;
    EXPECT_EQ(1, reader.ScanFile(dir.Path("big.par2").c_str(), 4));
    reader.Finish();
    ASSERT_EQ(1, reader.GetSetCount());
    const RecoverySetRecord& set = reader.GetSet(0);
    EXPECT_TRUE(set.IsComplete());
    ASSERT_EQ(2u, set.recoverySlices.size());
    EXPECT_EQ(volumeAt + SliceOffset(files, 1), set.recoverySlices[1].offset);
    EXPECT_EQ(4, set.recoverySlices[1].source);

    RecoverySetReader none;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0, none.ScanFile(dir.Path("missing.par2").c_str(), 0));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

}  // namespace
