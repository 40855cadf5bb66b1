// POSIX implementation of the Win32 calls declared in Platform.h that act on
// a file by its name alone: deleting, renaming and asking for attributes;
// and the folder for temporary files.
//
// What it keeps of Windows' behaviour, because callers above rely on it: a
// file held open without FILE_SHARE_DELETE cannot be deleted, renamed or
// replaced; a rename without MOVEFILE_REPLACE_EXISTING never replaces; a
// symbolic link that leads nowhere is still a name that exists.
#ifndef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>   // rename, renameat2
#include <stdlib.h>  // getenv
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

using posix::FailWithErrno;
using posix::HeldWithoutDeleteShare;
using posix::TakePath;

namespace {

// Renames without replacing: refused with EEXIST when newPath exists, in one
// step where the file system offers it, else by a hard link and an unlink.
int RenameNoReplace(const std::string& oldPath, const std::string& newPath) {
    if (renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(oldPath.c_str(), newPath.c_str()) != 0) return -1;
    return unlink(oldPath.c_str());
}

// Puts the entries of the folder that holds path on the disk, where the file
// system can (some refuse fsync on a folder).
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (fsync(fd) != 0 && errno == EINTR) {
    }
    close(fd);
}

}  // namespace

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
    std::string path;
    if (!TakePath(fileName, path) || !posix::HandOverWrites()) return FALSE;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        FailWithErrno(errno, path);
        return FALSE;
    }
    if (S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (HeldWithoutDeleteShare(info)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (unlink(path.c_str()) != 0) {
        FailWithErrno(errno, path);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    std::string from, to;
    if (!TakePath(existingFileName, from) || !TakePath(newFileName, to) ||
        !posix::HandOverWrites()) {
        return FALSE;
    }
    struct stat info;
    if (lstat(from.c_str(), &info) != 0) {
        FailWithErrno(errno, from);
        return FALSE;
    }
    if (HeldWithoutDeleteShare(info)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    struct stat existing;
    const bool targetExists = lstat(to.c_str(), &existing) == 0;
    if (targetExists && (flags & MOVEFILE_REPLACE_EXISTING)) {
        // Windows replaces files only, and not one that is held open.
        if (S_ISDIR(existing.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (HeldWithoutDeleteShare(existing)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    const int result = (flags & MOVEFILE_REPLACE_EXISTING) ? rename(from.c_str(), to.c_str())
                                                           : RenameNoReplace(from, to);
    if (result != 0) {
        if (errno == EEXIST || errno == ENOTEMPTY) {
            SetLastError(ERROR_ALREADY_EXISTS);
        } else {
            FailWithErrno(errno, to);
        }
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH) SyncFolderOf(to);
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
    std::string path;
    if (!TakePath(fileName, path)) return INVALID_FILE_ATTRIBUTES;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            return FILE_ATTRIBUTE_REPARSE_POINT;
        }
        FailWithErrno(error, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

namespace {

// TMPDIR's code page 932 form, when it is an absolute path and every
// character of it has an exact one.
bool TemporaryFolderInCp932(std::string& folder) {
    const char* const variable = getenv("TMPDIR");
    if (variable == nullptr || variable[0] != '/') return false;
    folder.clear();
    for (const WCHAR c : posix::Utf8ToWide(variable)) {
        char bytes[2];
        const int length = posix::WideToCp932(c, false, bytes);
        if (length == 0) return false;
        folder.append(bytes, static_cast<size_t>(length));
    }
    if (folder.back() != '/') folder.push_back('/');
    return true;
}

}  // namespace

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    std::string folder;
    if (!TemporaryFolderInCp932(folder)) folder = "/tmp/";
    if (folder.size() + 1 > bufferLength) return static_cast<DWORD>(folder.size() + 1);
    memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}

#endif
