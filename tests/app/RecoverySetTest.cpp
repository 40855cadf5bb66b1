// The recovery set's writer: the bytes of a small set against golden files,
// the order of Main, the names of the files and of the set's files, and what
// the writer refuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/RecoveryPackets.h"
#include "app/RecoverySet.h"
#include "app/RecoverySetReader.h"
#include "core/CvkString.h"
#include "platform/Platform.h"
#include "tests/GoldenFile.h"
#include "tests/app/RecoveryTestSet.h"

namespace {

using recovery_test::MakeSet;
using recovery_test::SetFiles;

// With KERFCUT_WRITE_GOLDEN set to a folder, the bytes made are written
// there under the golden files' names, to be looked at and taken in when the
// format's bytes change on purpose.
void CompareWithGolden(const std::string& bytes, const char* name) {
    const char* folder = getenv("KERFCUT_WRITE_GOLDEN");
    if (folder != nullptr) {
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string golden = GoldenFile((std::string("app/golden/") + name).c_str());
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_EQ(golden.size(), bytes.size()) << name;
    EXPECT_TRUE(golden == bytes) << name << " differs from the golden file";
}

// Two pieces of a Japanese name, slices of 64 bytes, one volume of
// exponents 0 and 1: every packet type, a short last slice, UTF-8 and
// UTF-16LE names, the same bytes from both builds.
TEST(RecoverySet, SmallSetIsTheGoldenBytes) {
    SetFiles files;
    ASSERT_TRUE(MakeSet(recovery_test::GoldenPieces(), 64, 1, 2, "表ソ", files));
    ASSERT_EQ(1u, files.volumeNames.size());
    EXPECT_EQ(std::string("表ソ.vol0+2.par2"), files.volumeNames[0]);
    CompareWithGolden(files.index, "recovery-set.par2");
    CompareWithGolden(files.volumes[0], "recovery-set.vol0+2.par2");
}

// The volume begins with the index's packets, and GetSetPacketsLength
// says how long they are.
TEST(RecoverySet, VolumeStartsWithTheSetPackets) {
    SetFiles files;
    ASSERT_TRUE(MakeSet(recovery_test::GoldenPieces(), 64, 1, 2, "x", files));
    EXPECT_EQ(files.index, files.volumes[0].substr(0, files.index.size()));
    EXPECT_EQ(files.index.size() + 2 * (kRecoverySliceHeadSize + 64), files.volumes[0].size());

    RecoverySet set(64, "1.0.0");
    const unsigned char start[16] = {};
    ASSERT_EQ(0, set.AddFile("a.001.div", 1000, start));
    ASSERT_EQ(1, set.AddFile("表.002.div", 3, start));
    ASSERT_TRUE(set.Seal());
    recovery_test::StringSink sink;
    ASSERT_TRUE(set.WriteSetPackets(sink));
    EXPECT_EQ(sink.text.size(), set.GetSetPacketsLength());
    EXPECT_EQ(kRecoverySliceHeadSize + 64u, set.GetRecoveryPacketLength());
}

struct IdOrder {
    const char* label;
    unsigned char a[16];
    unsigned char b[16];
    bool before;
};

// Byte 15 is the most significant: the order is not a byte-wise one.
TEST(RecoverySet, FileIdsOrderAsLittleEndianIntegers) {
    const IdOrder rows[] = {
        {"last byte decides", {0xFF}, {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, true},
        {"last byte decides, other way",
         {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01},
         {0xFF},
         false},
        {"first byte when the rest is equal", {0x01, 9, 9}, {0x02, 9, 9}, true},
        {"equal is not before", {7, 7, 7}, {7, 7, 7}, false},
    };
    for (const IdOrder& row : rows) {
        EXPECT_EQ(row.before, RecoveryFileIdBefore(row.a, row.b)) << row.label;
    }
}

// Main lists the IDs in that order, and the input slices are numbered in it,
// as the join's reader takes the set back.
TEST(RecoverySet, SlicesAreNumberedInMainsOrder) {
    RecoverySet set(64, "1.0.0");
    unsigned char start[16] = {};
    for (int i = 0; i < 5; ++i) {
        start[0] = static_cast<unsigned char>(i);
        ASSERT_EQ(i, set.AddFile("a.div", 64 * static_cast<uint64_t>(i + 1), start));
    }
    ASSERT_TRUE(set.Seal());
    recovery_test::StringSink sink;
    ASSERT_TRUE(set.WriteSetPackets(sink));
    RecoverySetReader reader;
    reader.ScanBytes(reinterpret_cast<const unsigned char*>(sink.text.data()), sink.text.size(), 0);
    reader.Finish();
    ASSERT_EQ(1, reader.GetSetCount());
    const RecoverySetRecord& read = reader.GetSet(0);
    ASSERT_EQ(5u, read.fileIds.size());
    uint32_t first = 0;
    for (size_t position = 0; position < 5; ++position) {
        if (position > 0) {
            EXPECT_TRUE(RecoveryFileIdBefore(read.fileIds[position - 1].bytes,
                                             read.fileIds[position].bytes));
        }
        const RecoveryFileRecord* record = read.FindFile(read.fileIds[position]);
        ASSERT_NE(nullptr, record);
        // File i is 64 × (i + 1) bytes long, i + 1 slices.
        const int file = static_cast<int>(record->length / 64) - 1;
        EXPECT_EQ(first, set.GetFirstInputSlice(file));
        EXPECT_EQ(static_cast<uint32_t>(file + 1), set.GetSliceCount(file));
        first += set.GetSliceCount(file);
    }
    EXPECT_EQ(15u, set.GetInputSliceCount());
    // The set ID is the MD5 of Main's body, which the set's packets start with.
    const std::string main = sink.text.substr(0, 64 + 12 + 5 * 16);
    unsigned char md5[16];
    recovery_test::Digest(main.substr(64), md5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(md5), 16), main.substr(32, 16));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(md5), 16),
              std::string(reinterpret_cast<const char*>(read.setId.bytes), 16));
}

struct VolumeName {
    uint32_t first;
    uint32_t count;
    uint32_t lastFirst;
    uint32_t largestCount;
    const char* name;
};

TEST(RecoverySet, VolumeNamesArePaddedToTheLargest) {
    const VolumeName rows[] = {
        {0, 8, 56, 8, "b.vol00+8.par2"},        {8, 8, 56, 8, "b.vol08+8.par2"},
        {56, 8, 56, 8, "b.vol56+8.par2"},       {0, 2, 0, 2, "b.vol0+2.par2"},
        {0, 1, 9, 1, "b.vol0+1.par2"},          {10, 10, 90, 10, "b.vol10+10.par2"},
        {0, 16, 1000, 16, "b.vol0000+16.par2"}, {3, 7, 3, 100, "b.vol3+007.par2"},
    };
    for (const VolumeName& row : rows) {
        CvkString name;
        GetRecoveryVolumeName("b", row.first, row.count, row.lastFirst, row.largestCount, name);
        EXPECT_STREQ(row.name, name.GetText());
    }
    CvkString index;
    GetRecoveryIndexName("表.bin", index);
    EXPECT_STREQ("表.bin.par2", index.GetText());
}

struct NameForms {
    const char* label;
    std::string name;  // code page 932
    std::string utf8;
    std::string utf16le;
};

// The Windows table of code page 932 on both builds, the rows where tables
// differ included.
TEST(RecoverySet, NamesConvertByTheWindowsTable) {
    const NameForms rows[] = {
        {"ASCII", "a.001.div", "a.001.div", std::string("a\0.\0000\0000\0001\0.\0d\0i\0v\0", 18)},
        {"0x5C second byte", "\x95\x5C", "\xE8\xA1\xA8", "\x68\x88"},
        {"backslash is a backslash", "a\\b", "a\\b", std::string("a\0\\\0b\0", 6)},
        {"tilde is a tilde", "~", "~", std::string("~\0", 2)},
        {"half-width katakana", "\xB1", "\xEF\xBD\xB1", "\x71\xFF"},
        {"full-width tilde", "\x81\x60", "\xEF\xBD\x9E", "\x5E\xFF"},
        {"minus sign", "\x81\x7C", "\xEF\xBC\x8D", "\x0D\xFF"},
        {"circled one (NEC row 13)", "\x87\x40", "\xE2\x91\xA0", "\x60\x24"},
        {"IBM extension", "\xFA\x40", "\xE2\x85\xB0", "\x70\x21"},
        {"NEC-selected IBM extension", "\xED\x40", "\xE7\xBA\x8A", "\x8A\x7E"},
        {"user-defined area", "\xF0\x40", "\xEE\x80\x80", std::string("\x00\xE0", 2)},
    };
    for (const NameForms& row : rows) {
        std::string utf8;
        std::string utf16le;
        EXPECT_TRUE(ConvertRecoveryName(row.name.c_str(), utf8, utf16le)) << row.label;
        EXPECT_EQ(row.utf8, utf8) << row.label;
        EXPECT_EQ(row.utf16le, utf16le) << row.label;
    }
}

struct RefusedName {
    const char* label;
    const char* name;
    DWORD error;
};

TEST(RecoverySet, NamesThatDoNotConvertExactlyAreRefused) {
    const RefusedName rows[] = {
        {"empty", "", ERROR_INVALID_NAME},
        {"lead byte at the end", "a\x81", ERROR_NO_UNICODE_TRANSLATION},
        {"undefined pair", "\x85\x40", ERROR_NO_UNICODE_TRANSLATION},
        {"lead byte before a control byte", "\x81\x1F", ERROR_NO_UNICODE_TRANSLATION},
    };
    for (const RefusedName& row : rows) {
        std::string utf8 = "x";
        std::string utf16le = "x";
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(ConvertRecoveryName(row.name, utf8, utf16le)) << row.label;
        EXPECT_EQ(row.error, GetLastError()) << row.label;
        EXPECT_TRUE(utf8.empty() && utf16le.empty()) << row.label;

        RecoverySet set(64, "1.0.0");
        const unsigned char start[16] = {};
        EXPECT_EQ(-1, set.AddFile(row.name, 10, start)) << row.label;
    }
}

TEST(RecoverySet, RefusesWhatNoSetMayHold) {
    const unsigned char start[16] = {};
    {
        RecoverySet set(64, "1.0.0");
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(-1, set.AddFile("empty.div", 0, start));
        EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
        EXPECT_FALSE(set.Seal()) << "no file";
    }
    for (const uint64_t sliceSize : {uint64_t{0}, uint64_t{6}}) {
        RecoverySet set(sliceSize, "1.0.0");
        EXPECT_EQ(-1, set.AddFile("a.div", 10, start)) << sliceSize;
    }
    {
        RecoverySet set(4, "1.0.0");
        EXPECT_EQ(0, set.AddFile("a.div", 4 * uint64_t{kRecoveryMaxInputSlices} - 4, start));
        EXPECT_EQ(1, set.AddFile("b.div", 4, start)) << "the last slice";
        EXPECT_EQ(-1, set.AddFile("c.div", 1, start)) << "one slice too many";
        ASSERT_TRUE(set.Seal());
        EXPECT_EQ(-1, set.AddFile("d.div", 1, start)) << "after Seal";
        EXPECT_FALSE(set.Seal()) << "twice";
    }
    {
        RecoverySet set(64, "1.0.0");
        EXPECT_EQ(0, set.AddFile("same.div", 10, start));
        EXPECT_EQ(1, set.AddFile("same.div", 10, start));
        EXPECT_FALSE(set.Seal()) << "two files of one ID";
    }
}

}  // namespace
