/*
 * Checks how two file identities are compared. Each is set from the record Windows gives for an
 * open handle, and two are the same file only when volume serial, file index, size and last write
 * time agree. An index of 0 or an identity that was never set matches nothing, not even itself.
 * The first tests use made-up records to change one value at a time; the last takes its identities
 * from real open files.
 */
#include <gtest/gtest.h>

#include "core/CvkWinFileIdentity.h"
#include "core/CvkWinReadableFile.h"
#include "tests/TempDirectory.h"

namespace {

// A file of serial 7, index 42, 5000 bytes, written at one moment.
BY_HANDLE_FILE_INFORMATION AFile() {
    // Zeroing the record leaves the high halves of index and size at 0, so a row that sets one of
    // them to 1 changes that value alone.
    BY_HANDLE_FILE_INFORMATION information = {};
    information.dwVolumeSerialNumber = 7;
    information.nFileIndexLow = 42;
    information.nFileSizeLow = 5000;
    information.ftLastWriteTime = FILETIME{0x89ABCDEFu, 0x01D9F000u};
    information.nNumberOfLinks = 1;
    return information;
}

struct IdentityRow {
    const char* what;
    void (*change)(BY_HANDLE_FILE_INFORMATION&);
    bool same;
};

const IdentityRow kRows[] = {
    {"the same file", [](BY_HANDLE_FILE_INFORMATION&) {}, true},
    {"another link count and access time",
     [](BY_HANDLE_FILE_INFORMATION& i) {
         // Both may change while the file stays the same, as when a hard link is added or the file
         // is read.
         i.nNumberOfLinks = 2;
         i.ftLastAccessTime.dwLowDateTime = 1;
     },
     true},
    {"another serial", [](BY_HANDLE_FILE_INFORMATION& i) { i.dwVolumeSerialNumber = 8; }, false},
    {"another index", [](BY_HANDLE_FILE_INFORMATION& i) { i.nFileIndexLow = 43; }, false},
    {"another high index", [](BY_HANDLE_FILE_INFORMATION& i) { i.nFileIndexHigh = 1; }, false},
    // Under wine every file of a drive has one serial: the same index on two
    // file systems is two files unless size and time agree too.
    {"another size", [](BY_HANDLE_FILE_INFORMATION& i) { i.nFileSizeLow = 0; }, false},
    {"another high size", [](BY_HANDLE_FILE_INFORMATION& i) { i.nFileSizeHigh = 1; }, false},
    {"another time", [](BY_HANDLE_FILE_INFORMATION& i) { i.ftLastWriteTime.dwLowDateTime++; },
     false},
    {"another high time", [](BY_HANDLE_FILE_INFORMATION& i) { i.ftLastWriteTime.dwHighDateTime++; },
     false},
};

TEST(CvkWinFileIdentity, AllFourMustAgree) {
    for (const IdentityRow& row : kRows) {
        BY_HANDLE_FILE_INFORMATION other = AFile();
        row.change(other);
        CvkWinFileIdentity first, second;
        first.Set(AFile());
        second.Set(other);
        // Asked from both sides, because the answer must not depend on which identity does the
        // asking.
        EXPECT_EQ(row.same, first.IsSameFileAs(second)) << row.what;
        EXPECT_EQ(row.same, second.IsSameFileAs(first)) << row.what;
    }
}

TEST(CvkWinFileIdentity, IndexZeroAndNoFileAreNeverTheSame) {
    // Some network file systems give every file the index 0.
    BY_HANDLE_FILE_INFORMATION zero = AFile();
    // The high half is 0 already, so this makes the whole index 0.
    zero.nFileIndexLow = 0;
    CvkWinFileIdentity first, second, none;
    first.Set(zero);
    second.Set(zero);
    EXPECT_FALSE(first.IsSameFileAs(second));
    EXPECT_FALSE(first.IsSameFileAs(first));
    EXPECT_FALSE(none.IsSameFileAs(none));
    first.Set(AFile());
    EXPECT_FALSE(first.IsSameFileAs(none));
    EXPECT_FALSE(none.IsSameFileAs(first));
}

TEST(CvkWinFileIdentity, TwoHandlesOfOneFileAgreeTwoFilesDoNot) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("a.bin"), "same bytes");
    // Equal content gives both files a size of 10, and their write times may be equal too, so the
    // size cannot tell them apart.
    WriteWholeFile(dir.Path("b.bin"), "same bytes");
    CvkWinReadableFile a1, a2, b;
    ASSERT_EQ(1, a1.Open(dir.Path("a.bin").c_str()));
    ASSERT_EQ(1, a2.Open(dir.Path("a.bin").c_str()));
    ASSERT_EQ(1, b.Open(dir.Path("b.bin").c_str()));
    CvkWinFileIdentity ia1, ia2, ib;
    ASSERT_EQ(1, a1.GetIdentity(ia1));
    ASSERT_EQ(1, a2.GetIdentity(ia2));
    ASSERT_EQ(1, b.GetIdentity(ib));
    EXPECT_TRUE(ia1.IsSameFileAs(ia2));
    EXPECT_FALSE(ia1.IsSameFileAs(ib));
}

}  // namespace
