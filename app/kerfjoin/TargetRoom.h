#ifndef KERFCUT_APP_KERFJOIN_TARGETROOM_H
#define KERFCUT_APP_KERFJOIN_TARGETROOM_H

#include <stdint.h>

#include "app/kerfjoin/JoinReport.h"

// The room a folder's volume offers a new file: its free bytes and the
// largest file its file system holds, asked before the first byte is
// written, so that a join that cannot fit is refused at once instead of
// failing after gigabytes (a FAT32 stick ends every file at 4 GiB - 1).
class TargetRoom {
public:
    // The largest file of a FAT file system: 4 GiB - 1.
    static const int64_t kFatMaxFileSize = 0xFFFFFFFFLL;

    // Knows nothing: every file fits.
    TargetRoom();

    // Asks the system about the volume of the folder at folder ("" for the
    // current one). 1 when it told the free bytes; 0 otherwise, and the room
    // stays unknown, which refuses nothing.
    int Read(const char* folder);
    // Sets what is known by hand: the free bytes (-1 for unknown) and the
    // file system's name as Windows gives it.
    void Set(int64_t freeBytes, const char* fileSystem);

    // The largest file a file system of that name (as Windows names it:
    // "FAT32", "FAT", "exFAT", "NTFS", ...) holds; -1 when it sets no limit
    // below what a join can write.
    static int64_t GetMaxFileSize(const char* fileSystem);

    // Why a file of size bytes does not fit, as kTargetTooLarge or
    // kTargetNoRoom; kJoinTextCount when it fits or the room is not known.
    JoinText RefusalOf(int64_t size) const;
    int64_t GetFreeBytes() const;
    int64_t GetMaxFileSize() const;
    const char* GetFileSystem() const;

private:
    int64_t freeBytes_;
    int64_t maxFileSize_;
    char fileSystem_[32];
};

#endif
