// POSIX implementation of the volume calls declared in platform/Platform.h.
#ifndef _WIN32

#include <errno.h>
#include <string.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <string>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

namespace {

// The magic numbers of statfs's f_type (linux/magic.h) that have a name of
// Windows' own, and a few others named as Linux names them.
struct FileSystemName {
    unsigned long magic;
    const char* name;
};

// Lookups read the whole table without stopping at a match, so each magic must appear once. ext2,
// ext3 and ext4 share one number and all read as EXT4.
const FileSystemName kFileSystemNames[] = {
    {0x4d44, "FAT32"},        // MSDOS_SUPER_MAGIC: vfat and msdos
    {0x2011BAB0, "exFAT"},    // EXFAT_SUPER_MAGIC
    {0x5346544e, "NTFS"},     // NTFS_SB_MAGIC, ntfs3 as well
    {0xEF53, "EXT4"},         // EXT2/3/4_SUPER_MAGIC
    {0x01021994, "TMPFS"},    // TMPFS_MAGIC
    {0x9123683E, "BTRFS"},    // BTRFS_SUPER_MAGIC
    {0x58465342, "XFS"},      // XFS_SUPER_MAGIC
    {0x794c7630, "OVERLAY"},  // OVERLAYFS_SUPER_MAGIC
};

}  // namespace

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                                PULARGE_INTEGER totalNumberOfBytes,
                                PULARGE_INTEGER totalNumberOfFreeBytes) {
    std::string path;
    if (!posix::TakePath(directoryName, path)) return FALSE;
    struct statvfs info;
    if (statvfs(path.c_str(), &info) != 0) {
        posix::FailWithErrno(errno, path);
        return FALSE;
    }
    // statvfs counts blocks in units of f_frsize, not f_bsize. The 64-bit unit keeps the products
    // from wrapping: 2,000,000 blocks of 4096 bytes are 8,192,000,000 bytes, more than 32 bits
    // hold.
    const uint64_t unit = info.f_frsize;
    // f_bavail leaves out the blocks reserved for privileged users, so this can be less than the
    // total free bytes below.
    if (freeBytesAvailableToCaller) freeBytesAvailableToCaller->QuadPart = info.f_bavail * unit;
    if (totalNumberOfBytes) totalNumberOfBytes->QuadPart = info.f_blocks * unit;
    if (totalNumberOfFreeBytes) totalNumberOfFreeBytes->QuadPart = info.f_bfree * unit;
    return TRUE;
}

// Gives back the path itself, not its mount point. statfs and statvfs accept any existing path on
// a file system, so the result still serves the other two calls here.
BOOL WINAPI GetVolumePathNameA(LPCSTR fileName, LPSTR volumePathName, DWORD bufferLength) {
    if (fileName == nullptr || volumePathName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const size_t length = strlen(fileName);
    if (length + 1 > bufferLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(volumePathName, fileName, length + 1);
    return TRUE;
}

// Only the file system's name is reported; the unnamed output arguments are left unwritten.
BOOL WINAPI GetVolumeInformationA(LPCSTR rootPathName, LPSTR, DWORD, LPDWORD, LPDWORD, LPDWORD,
                                  LPSTR fileSystemNameBuffer, DWORD fileSystemNameSize) {
    std::string path;
    if (!posix::TakePath(rootPathName, path)) return FALSE;
    struct statfs info;
    if (statfs(path.c_str(), &info) != 0) {
        posix::FailWithErrno(errno, path);
        return FALSE;
    }
    // Without a name buffer the call only tells whether statfs accepts the path.
    if (fileSystemNameBuffer == nullptr) return TRUE;
    char unknown[32];
    const char* name = unknown;
    // The fallback for a magic the table lacks: 0xABCD gives "0xABCD". Even 16 digits take 19
    // bytes with the prefix and the NUL.
    snprintf(unknown, sizeof unknown, "0x%lX", static_cast<unsigned long>(info.f_type));
    for (const FileSystemName& known : kFileSystemNames) {
        if (static_cast<unsigned long>(info.f_type) == known.magic) name = known.name;
    }
    // The NUL counts too: "EXT4" needs 5 bytes.
    if (strlen(name) + 1 > fileSystemNameSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    strcpy(fileSystemNameBuffer, name);
    return TRUE;
}

#endif
