// POSIX implementation of the Win32 calls that ask about or move within an
// open file: its position (SetFilePointer), its end (SetEndOfFile), its size,
// its information and its type.
//
// What it keeps of Windows' behaviour, because callers above rely on it: file
// positions are 64-bit, with SetFilePointer's split into a low and a high
// part and its refusal of negative positions; a longer end gets its room at
// once, so that a full disk fails SetEndOfFile itself.
#ifndef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

using posix::FailWithErrno;
using posix::FindFile;
using posix::FindFileWith;
using posix::kChanges;
using posix::OpenFile;

DWORD WINAPI SetFilePointer(HANDLE handle, LONG distanceToMove, PLONG distanceToMoveHigh,
                            DWORD moveMethod) {
    OpenFile* file = FindFile(handle);
    if (file == nullptr) return INVALID_SET_FILE_POINTER;

    // Without a high part the distance is a signed 32-bit value.
    int64_t distance = distanceToMove;
    if (distanceToMoveHigh != nullptr) {
        distance = static_cast<int64_t>(
            (static_cast<uint64_t>(static_cast<uint32_t>(*distanceToMoveHigh)) << 32) |
            static_cast<uint32_t>(distanceToMove));
    }
    int64_t base = 0;
    if (moveMethod == FILE_CURRENT) {
        base = lseek(file->fd, 0, SEEK_CUR);
        // The handle's position is behind the descriptor's by what was read ahead.
        if (base >= 0) base -= static_cast<int64_t>(file->end - file->next);
    } else if (moveMethod == FILE_END) {
        struct stat info;
        base = fstat(file->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    } else if (moveMethod != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
        FailWithErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    const int64_t target = base + distance;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceToMoveHigh == nullptr && target > 0xFFFFFFFFll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        FailWithErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    file->next = file->end = 0;
    if (distanceToMoveHigh != nullptr) *distanceToMoveHigh = static_cast<LONG>(target >> 32);
    const DWORD low = static_cast<DWORD>(target & 0xFFFFFFFFu);
    // A low part that equals the failure value is told apart by the error code.
    if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
    return low;
}

BOOL WINAPI SetEndOfFile(HANDLE handle) {
    OpenFile* file = FindFileWith(handle, GENERIC_WRITE, kChanges);
    if (file == nullptr) return FALSE;
    const off_t position = lseek(file->fd, 0, SEEK_CUR);
    struct stat info;
    if (position < 0 || fstat(file->fd, &info) != 0) {
        FailWithErrno(errno);
        return FALSE;
    }
    // A file that already ends here is left alone: truncating it would change
    // nothing in it, yet some file systems take a truncated file for one being
    // replaced and write it back to disk at its close, which costs a split
    // that empties each new piece this way more than the rest of its I/O.
    if (info.st_size > position && ftruncate(file->fd, position) != 0) {
        FailWithErrno(errno);
        return FALSE;
    }
    // A longer file gets its room now, as on Windows, where extending a file
    // fails on a full disk: a sparse extension would need none, and the
    // bytes written into it later would then fail, leaving NUL bytes. Where
    // the room is lacking the file keeps its size.
    if (info.st_size < position) {
        const int error = posix_fallocate(file->fd, info.st_size, position - info.st_size);
        if (error != 0) {
            if (ftruncate(file->fd, info.st_size) != 0) {
            }
            FailWithErrno(error);
            return FALSE;
        }
    }
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD fileSizeHigh) {
    OpenFile* file = FindFile(handle);
    if (file == nullptr) return INVALID_FILE_SIZE;
    struct stat info;
    if (fstat(file->fd, &info) != 0) {
        FailWithErrno(errno);
        return INVALID_FILE_SIZE;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<DWORD>(size >> 32);
    const DWORD low = static_cast<DWORD>(size & 0xFFFFFFFFu);
    if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
    return low;
}

BOOL WINAPI GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information) {
    OpenFile* file = FindFile(handle);
    if (file == nullptr) return FALSE;
    struct stat info;
    if (information == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (fstat(file->fd, &info) != 0) {
        FailWithErrno(errno);
        return FALSE;
    }
    const uint64_t device = static_cast<uint64_t>(info.st_dev);
    const uint64_t index = static_cast<uint64_t>(info.st_ino);
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    *information = BY_HANDLE_FILE_INFORMATION{};
    information->dwFileAttributes =
        S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    information->ftCreationTime = posix::ToFileTime(info.st_ctim);
    information->ftLastAccessTime = posix::ToFileTime(info.st_atim);
    information->ftLastWriteTime = posix::ToFileTime(info.st_mtim);
    information->dwVolumeSerialNumber = static_cast<DWORD>((device ^ (device >> 32)) & 0xFFFFFFFFu);
    information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    information->nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
    information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    information->nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
    return TRUE;
}

DWORD WINAPI GetFileType(HANDLE handle) {
    int fd = posix::StandardDescriptor(handle);
    if (fd < 0) {
        OpenFile* file = FindFile(handle);
        if (file == nullptr) return FILE_TYPE_UNKNOWN;
        fd = file->fd;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        FailWithErrno(errno);
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISBLK(info.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
    // Windows tells a type it does not know by a clear last error.
    SetLastError(ERROR_SUCCESS);
    return FILE_TYPE_UNKNOWN;
}

#endif
