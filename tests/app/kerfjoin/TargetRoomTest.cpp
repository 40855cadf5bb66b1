#include <gtest/gtest.h>
#include <stdint.h>

#include "app/kerfjoin/JoinReport.h"
#include "app/kerfjoin/TargetRoom.h"

namespace {

const int64_t kGiB = 1LL << 30;

// The decision before the first byte, for volumes no test machine may be
// able to mount (a FAT32 stick): the file system's limit first, since no
// room freed would help, then the free bytes; a room not known refuses
// nothing.
TEST(TargetRoom, Refusals) {
    const struct {
        const char* what;
        int64_t freeBytes;
        const char* fileSystem;
        int64_t size;
        JoinText refusal;
    } kRows[] = {
        {"FAT32, 4 GiB - 1 fits", 8 * kGiB, "FAT32", 4 * kGiB - 1, kJoinTextCount},
        {"FAT32, 4 GiB does not", 8 * kGiB, "FAT32", 4 * kGiB, kTargetTooLarge},
        {"FAT (12 or 16) as FAT32", 8 * kGiB, "FAT", 5 * kGiB, kTargetTooLarge},
        {"the limit before the room", 1 * kGiB, "FAT32", 5 * kGiB, kTargetTooLarge},
        {"exFAT sets no limit", 8 * kGiB, "exFAT", 5 * kGiB, kJoinTextCount},
        {"NTFS sets no limit", 8 * kGiB, "NTFS", 5 * kGiB, kJoinTextCount},
        {"exactly the free bytes", 1000, "EXT4", 1000, kJoinTextCount},
        {"one byte more", 1000, "EXT4", 1001, kTargetNoRoom},
        {"free bytes not known", -1, "", 100 * kGiB, kJoinTextCount},
        {"an empty file on a full disk", 0, "TMPFS", 0, kJoinTextCount},
    };
    for (const auto& row : kRows) {
        TargetRoom room;
        room.Set(row.freeBytes, row.fileSystem);
        EXPECT_EQ(row.refusal, room.RefusalOf(row.size)) << row.what;
    }
    EXPECT_EQ(kJoinTextCount, TargetRoom().RefusalOf(100 * kGiB)) << "nothing known";
}

// The volume of the current folder is one the system can tell about.
TEST(TargetRoom, ReadsTheCurrentFolder) {
    TargetRoom room;
    ASSERT_EQ(1, room.Read(""));
    EXPECT_GT(room.GetFreeBytes(), 0);
    EXPECT_STRNE("", room.GetFileSystem());
}

}  // namespace
