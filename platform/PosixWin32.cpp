// POSIX implementation of the Win32 calls declared in Platform.h.
//
// What it keeps of Windows' behaviour, because callers above rely on it:
// - a handle is a pointer to an open-file record; INVALID_HANDLE_VALUE and
//   handles that were closed are refused with ERROR_INVALID_HANDLE;
// - share modes are enforced between the handles of this process: a second
//   open of the same file is refused with ERROR_SHARING_VIOLATION when its
//   access is not shared by an open handle, or an open handle's access is not
//   shared by it, and CREATE_ALWAYS empties a file only once that check passed;
// - a directory cannot be opened as a file (ERROR_ACCESS_DENIED);
// - a missing file is ERROR_FILE_NOT_FOUND, a missing directory on the way to
//   it ERROR_PATH_NOT_FOUND;
// - file positions are 64-bit, with SetFilePointer's split into a low and a
//   high part and its refusal of negative positions;
// - a file held open without FILE_SHARE_DELETE cannot be deleted, renamed or
//   replaced; a rename without MOVEFILE_REPLACE_EXISTING never replaces;
// - FormatMessageA gives Windows' English message text, with its "\r\n";
// - a write beyond a file size limit fails (ERROR_FILE_TOO_LARGE) instead of
//   ending the process with SIGXFSZ.
//
// A handle opened for reading only with FILE_FLAG_SEQUENTIAL_SCAN reads ahead
// in larger requests and serves small reads from what it read; nothing else
// about it changes: its position, its end-of-file and its failures are those
// of reading straight from the file.
#ifndef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>  // rename, renameat2
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wchar.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace {

// Bytes read ahead for a sequential-scan handle, in one request.
const size_t kReadAhead = 65536;

struct OpenFile {
    int fd;
    dev_t device;
    ino_t inode;
    DWORD access;
    DWORD share;
    // Read-ahead: the bytes ahead[next, end) are the file's next ones; the
    // descriptor's offset is end - next bytes beyond the handle's position.
    bool readsAhead;
    unsigned char* ahead;
    size_t next;
    size_t end;
};

// Reads up to size bytes at the descriptor's offset, retrying when a signal
// interrupts; the count, 0 at the end, -1 with errno on failure.
ssize_t ReadSome(int fd, void* buffer, size_t size) {
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Fills the read-ahead buffer when it is empty. A failed read-ahead leaves it
// empty (the offset does not move on a failed read), so that the caller's own
// read meets the failure where reading straight would.
void ReadAhead(OpenFile* file) {
    if (file->next != file->end) return;
    file->next = file->end = 0;
    if (file->ahead == nullptr) {
        void* memory = nullptr;
        if (posix_memalign(&memory, 4096, kReadAhead) != 0) return;
        file->ahead = static_cast<unsigned char*>(memory);
    }
    const ssize_t got = ReadSome(file->fd, file->ahead, kReadAhead);
    if (got > 0) file->end = static_cast<size_t>(got);
}

std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

std::set<OpenFile*>& Registry() {
    static std::set<OpenFile*> files;
    return files;
}

thread_local DWORD lastError = ERROR_SUCCESS;

// A write beyond the process's file size limit fails on Windows with a code;
// here it would end the process with SIGXFSZ. Ignored, the write fails with
// EFBIG instead, and the caller reports it.
const bool kFileSizeSignalIgnored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;

// Looks a handle up among the open files; null (with ERROR_INVALID_HANDLE set)
// when it is not one of them.
OpenFile* FindFile(HANDLE handle) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    OpenFile* file = static_cast<OpenFile*>(handle);
    if (Registry().count(file) == 0) {
        lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return file;
}

std::string ToPosixPath(const char* path) {
    std::string result(path);
    for (char& c : result) {
        if (c == '\\') c = '/';
    }
    return result;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The directory a path names its last component in ("." when it has none).
std::string ParentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The Win32 code for an errno left by an operation on the given path (empty
// when no path is involved). ENOENT tells a missing file from a missing
// directory the way Windows does, by whether the parent directory exists.
DWORD CodeForErrno(int error, const std::string& path = std::string()) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        if (!path.empty() && !IsDirectory(ParentOf(path))) return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EIO:
        return ERROR_IO_DEVICE;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case EBUSY:
    case ETXTBSY:
        return ERROR_BUSY;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    default:
        return PLATFORM_ERRNO_CODE_BIT | static_cast<DWORD>(error);
    }
}

// 100-nanosecond intervals since 1601 of a POSIX time.
FILETIME ToFileTime(const struct timespec& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.tv_sec) + 11644473600ull) * 10000000ull +
                           static_cast<uint64_t>(time.tv_nsec) / 100u;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// One argument as CommandLineToArgvW reads it back: in double quotes, a
// double quote escaped by a backslash, and the backslashes before a double
// quote (or before the closing one) doubled.
void AppendQuoted(std::wstring& line, const std::string& argument) {
    line += L'"';
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += static_cast<WCHAR>(static_cast<unsigned char>(c));
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

bool IsBlank(WCHAR c) { return c == L' ' || c == L'\t'; }

void FailWithErrno(int error, const std::string& path = std::string()) {
    lastError = CodeForErrno(error, path);
}

struct MessageText {
    DWORD code;
    const char* text;
};

// Windows' English system message texts for the codes this layer reports.
const MessageText kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY,
     "Not enough memory resources are available to process this command.\r\n"},
    {ERROR_WRITE_PROTECT, "The media is write protected.\r\n"},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_FILE_EXISTS, "The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, "The pipe has been ended.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_NEGATIVE_SEEK,
     "An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {ERROR_BUSY, "The requested resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved.\r\n"},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for "
     "%2.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error.\r\n"},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system.\r\n"},
};

// The message text for a code, or an empty string when the system has none.
std::string MessageFor(DWORD code) {
    for (const MessageText& message : kMessages) {
        if (message.code == code) return message.text;
    }
    if ((code & PLATFORM_ERRNO_CODE_BIT) != 0) {
        const int error = static_cast<int>(code & ~PLATFORM_ERRNO_CODE_BIT);
        return std::string(strerror(error)) + "\r\n";
    }
    return std::string();
}

// Whether a new open with the given access and share mode may stand beside an
// open handle of the same file.
bool SharesWith(const OpenFile& open, DWORD access, DWORD share) {
    if ((access & GENERIC_READ) && !(open.share & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE)) return false;
    if ((open.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((open.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    return true;
}

// The POSIX form of a Win32 path argument; false, with ERROR_PATH_NOT_FOUND
// set, when there is none.
bool TakePath(LPCSTR fileName, std::string& path) {
    if (fileName == nullptr || *fileName == '\0') {
        lastError = ERROR_PATH_NOT_FOUND;
        return false;
    }
    path = ToPosixPath(fileName);
    return true;
}

// Whether a handle of this process holds the file without sharing deletion,
// which on Windows keeps it from being deleted, renamed or replaced.
bool HeldWithoutDeleteShare(const struct stat& info) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    for (const OpenFile* open : Registry()) {
        if (open->device == info.st_dev && open->inode == info.st_ino &&
            !(open->share & FILE_SHARE_DELETE)) {
            return true;
        }
    }
    return false;
}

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

}  // namespace

DWORD PlatformErrorForErrno(int error) { return CodeForErrno(error); }

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE) {
    if (fileName == nullptr || *fileName == '\0') {
        lastError = ERROR_PATH_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = ToPosixPath(fileName);

    int flags = O_CLOEXEC;
    if ((desiredAccess & GENERIC_READ) && (desiredAccess & GENERIC_WRITE)) {
        flags |= O_RDWR;
    } else if (desiredAccess & GENERIC_WRITE) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    switch (creationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case OPEN_EXISTING:
        break;
    default:
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }

    // Whether the file was there before decides the success code of
    // CREATE_ALWAYS and OPEN_ALWAYS, as on Windows.
    struct stat before;
    const bool existed = stat(path.c_str(), &before) == 0;

    int fd;
    do {
        fd = open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FailWithErrno(errno, path);
        return INVALID_HANDLE_VALUE;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(fd);
        FailWithErrno(error, path);
        return INVALID_HANDLE_VALUE;
    }

    std::lock_guard<std::mutex> guard(RegistryLock());
    for (const OpenFile* open : Registry()) {
        if (open->device == info.st_dev && open->inode == info.st_ino &&
            !SharesWith(*open, desiredAccess, shareMode)) {
            close(fd);
            lastError = ERROR_SHARING_VIOLATION;
            return INVALID_HANDLE_VALUE;
        }
    }
    if (creationDisposition == CREATE_ALWAYS && info.st_size != 0 && ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        FailWithErrno(error, path);
        return INVALID_HANDLE_VALUE;
    }
    if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    const bool readsAhead = (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) &&
                            (desiredAccess & (GENERIC_READ | GENERIC_WRITE)) == GENERIC_READ;
    OpenFile* file = new OpenFile{
        fd, info.st_dev, info.st_ino, desiredAccess, shareMode, readsAhead, nullptr, 0, 0};
    Registry().insert(file);
    const bool reportsExisting =
        existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    lastError = reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return file;
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED) {
    if (bytesRead) *bytesRead = 0;
    OpenFile* file = FindFile(handle);
    if (file == nullptr) return FALSE;
    if (!(file->access & GENERIC_READ)) {
        lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    // A disk file gives every byte asked for up to its end.
    DWORD done = 0;
    while (done < bytesToRead) {
        unsigned char* into = static_cast<unsigned char*>(buffer) + done;
        const size_t wanted = bytesToRead - done;
        if (file->readsAhead && (file->next != file->end || wanted < kReadAhead)) {
            ReadAhead(file);
            const size_t held = file->end - file->next;
            if (held > 0) {
                const size_t take = held < wanted ? held : wanted;
                memcpy(into, file->ahead + file->next, take);
                file->next += take;
                done += static_cast<DWORD>(take);
                continue;
            }
        }
        const ssize_t got = ReadSome(file->fd, into, wanted);
        if (got < 0) {
            FailWithErrno(errno);
            if (bytesRead) *bytesRead = done;
            return FALSE;
        }
        if (got == 0) break;
        done += static_cast<DWORD>(got);
    }
    if (bytesRead) *bytesRead = done;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED) {
    if (bytesWritten) *bytesWritten = 0;
    OpenFile* file = FindFile(handle);
    if (file == nullptr) return FALSE;
    if (!(file->access & GENERIC_WRITE)) {
        lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    DWORD done = 0;
    while (done < bytesToWrite) {
        const ssize_t put =
            write(file->fd, static_cast<const char*>(buffer) + done, bytesToWrite - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            FailWithErrno(put < 0 ? errno : ENOSPC);
            if (bytesWritten) *bytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(put);
    }
    if (bytesWritten) *bytesWritten = done;
    return TRUE;
}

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
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
        FailWithErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    const int64_t target = base + distance;
    if (target < 0) {
        lastError = ERROR_NEGATIVE_SEEK;
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceToMoveHigh == nullptr && target > 0xFFFFFFFFll) {
        lastError = ERROR_INVALID_PARAMETER;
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
    if (low == INVALID_SET_FILE_POINTER) lastError = ERROR_SUCCESS;
    return low;
}

BOOL WINAPI SetEndOfFile(HANDLE handle) {
    OpenFile* file = FindFile(handle);
    if (file == nullptr) return FALSE;
    if (!(file->access & GENERIC_WRITE)) {
        lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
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
    if (info.st_size != position && ftruncate(file->fd, position) != 0) {
        FailWithErrno(errno);
        return FALSE;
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
    if (low == INVALID_FILE_SIZE) lastError = ERROR_SUCCESS;
    return low;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    OpenFile* file;
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        file = static_cast<OpenFile*>(handle);
        if (Registry().erase(file) == 0) {
            lastError = ERROR_INVALID_HANDLE;
            return FALSE;
        }
    }
    const int result = close(file->fd);
    const int error = errno;
    free(file->ahead);
    delete file;
    if (result != 0 && error != EINTR) {
        FailWithErrno(error);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
    std::string path;
    if (!TakePath(fileName, path)) return FALSE;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        FailWithErrno(errno, path);
        return FALSE;
    }
    if (S_ISDIR(info.st_mode)) {
        lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    if (HeldWithoutDeleteShare(info)) {
        lastError = ERROR_SHARING_VIOLATION;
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
    if (!TakePath(existingFileName, from) || !TakePath(newFileName, to)) return FALSE;
    struct stat info;
    if (lstat(from.c_str(), &info) != 0) {
        FailWithErrno(errno, from);
        return FALSE;
    }
    if (HeldWithoutDeleteShare(info)) {
        lastError = ERROR_SHARING_VIOLATION;
        return FALSE;
    }
    struct stat existing;
    const bool targetExists = lstat(to.c_str(), &existing) == 0;
    if (targetExists && (flags & MOVEFILE_REPLACE_EXISTING)) {
        // Windows replaces files only, and not one that is held open.
        if (S_ISDIR(existing.st_mode)) {
            lastError = ERROR_ACCESS_DENIED;
            return FALSE;
        }
        if (HeldWithoutDeleteShare(existing)) {
            lastError = ERROR_SHARING_VIOLATION;
            return FALSE;
        }
    }
    const int result = (flags & MOVEFILE_REPLACE_EXISTING) ? rename(from.c_str(), to.c_str())
                                                           : RenameNoReplace(from, to);
    if (result != 0) {
        if (errno == EEXIST || errno == ENOTEMPTY) {
            lastError = ERROR_ALREADY_EXISTS;
        } else {
            FailWithErrno(errno, to);
        }
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
    std::string path;
    if (!TakePath(fileName, path)) return INVALID_FILE_ATTRIBUTES;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        FailWithErrno(errno, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL WINAPI GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information) {
    OpenFile* file = FindFile(handle);
    if (file == nullptr) return FALSE;
    struct stat info;
    if (information == nullptr) {
        lastError = ERROR_INVALID_PARAMETER;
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
    information->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    information->ftCreationTime = ToFileTime(info.st_ctim);
    information->ftLastAccessTime = ToFileTime(info.st_atim);
    information->ftLastWriteTime = ToFileTime(info.st_mtim);
    information->dwVolumeSerialNumber = static_cast<DWORD>((device ^ (device >> 32)) & 0xFFFFFFFFu);
    information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    information->nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
    information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    information->nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
    return TRUE;
}

LPWSTR WINAPI GetCommandLineW(void) {
    // Made once, from the arguments the process was started with.
    static const std::wstring line = [] {
        // Plain reads: a C++ stream would bring the locale machinery into
        // every run's memory for this one small file.
        std::string all;
        const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char chunk[4096];
            ssize_t got;
            while ((got = ReadSome(fd, chunk, sizeof chunk)) > 0) {
                all.append(chunk, static_cast<size_t>(got));
            }
            close(fd);
        }
        std::wstring made;
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\0', start);
            if (end == std::string::npos) end = all.size();
            if (!made.empty()) made += L' ';
            AppendQuoted(made, all.substr(start, end - start));
            start = end + 1;
        }
        return made;
    }();
    return const_cast<LPWSTR>(line.c_str());
}

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* count) {
    if (commandLine == nullptr || count == nullptr) {
        lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    std::vector<std::wstring> arguments;
    const WCHAR* p = commandLine;
    // The program name ends at the next double quote when it starts with
    // one, else at the first blank; backslashes are plain characters in it.
    std::wstring program;
    if (*p == L'"') {
        for (++p; *p != L'\0' && *p != L'"'; ++p) program += *p;
        if (*p == L'"') ++p;
    } else {
        for (; *p != L'\0' && !IsBlank(*p); ++p) program += *p;
    }
    arguments.push_back(program);
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (*p == L'\0') break;
        std::wstring argument;
        bool quoted = false;
        for (; *p != L'\0' && (quoted || !IsBlank(*p)); ++p) {
            size_t backslashes = 0;
            while (p[backslashes] == L'\\') ++backslashes;
            if (p[backslashes] == L'"') {
                // 2n backslashes and a quote: n backslashes, the quote
                // toggles; 2n + 1: n backslashes and a literal quote.
                argument.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    argument += L'"';
                } else {
                    quoted = !quoted;
                }
                p += backslashes;
            } else if (backslashes > 0) {
                argument.append(backslashes, L'\\');
                p += backslashes - 1;
            } else {
                argument += *p;
            }
        }
        arguments.push_back(argument);
    }
    // One block, freed with LocalFree: the pointers, then the texts.
    size_t bytes = (arguments.size() + 1) * sizeof(LPWSTR);
    for (const std::wstring& argument : arguments) bytes += (argument.size() + 1) * sizeof(WCHAR);
    LPWSTR* vector = static_cast<LPWSTR*>(malloc(bytes));
    if (vector == nullptr) {
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    WCHAR* text = reinterpret_cast<WCHAR*>(vector + arguments.size() + 1);
    for (size_t i = 0; i < arguments.size(); ++i) {
        vector[i] = text;
        memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(WCHAR));
        text += arguments[i].size() + 1;
    }
    vector[arguments.size()] = nullptr;
    *count = static_cast<int>(arguments.size());
    return vector;
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideLength, LPSTR bytes,
                               int byteLength, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (codePage != CP_ACP || wide == nullptr || byteLength < 0 ||
        (byteLength > 0 && bytes == nullptr)) {
        lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    // -1: up to and with the terminating NUL.
    const int length = wideLength < 0 ? static_cast<int>(wcslen(wide)) + 1 : wideLength;
    if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
    if (byteLength != 0 && byteLength < length) {
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    for (int i = 0; i < length; ++i) {
        const bool fits = wide[i] >= 0 && wide[i] < 256;
        if (!fits && usedDefaultChar != nullptr) *usedDefaultChar = TRUE;
        if (byteLength != 0) {
            bytes[i] = fits ? static_cast<char>(wide[i]) : (defaultChar ? *defaultChar : '?');
        }
    }
    return length;
}

BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE, BOOL) { return TRUE; }

void WINAPI ExitProcess(UINT exitCode) { _exit(static_cast<int>(exitCode)); }

DWORD WINAPI GetLastError(void) { return lastError; }

void WINAPI SetLastError(DWORD errorCode) { lastError = errorCode; }

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                            va_list*) {
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || buffer == nullptr) {
        lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    const std::string text = MessageFor(messageId);
    if (text.empty()) {
        lastError = ERROR_MR_MID_NOT_FOUND;
        return 0;
    }
    const DWORD length = static_cast<DWORD>(text.size());
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // The caller passes the address of its pointer; at least size bytes are allocated.
        const size_t bytes = length + 1 > size ? length + 1 : size;
        char* allocated = static_cast<char*>(malloc(bytes));
        if (allocated == nullptr) {
            lastError = ERROR_NOT_ENOUGH_MEMORY;
            return 0;
        }
        memcpy(allocated, text.c_str(), length + 1);
        *reinterpret_cast<char**>(buffer) = allocated;
        return length;
    }
    if (size < length + 1) {
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    memcpy(buffer, text.c_str(), length + 1);
    return length;
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
    free(memory);
    return nullptr;
}

int WINAPI lstrlenA(LPCSTR string) { return string ? static_cast<int>(strlen(string)) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source) {
    if (destination == nullptr || source == nullptr) return nullptr;
    return strcpy(destination, source);
}

LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source) {
    if (destination == nullptr || source == nullptr) return nullptr;
    return strcat(destination, source);
}

HANDLE WINAPI GetCurrentProcess(void) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

// Only the current process is known. The processors of its affinity beyond the
// mask's width are folded onto the lowest free bits, so that the mask holds as
// many processors as the affinity (up to the width).
BOOL WINAPI GetProcessAffinityMask(HANDLE process, PDWORD_PTR processAffinityMask,
                                   PDWORD_PTR systemAffinityMask) {
    if (process != GetCurrentProcess() || processAffinityMask == nullptr ||
        systemAffinityMask == nullptr) {
        lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        FailWithErrno(errno);
        return FALSE;
    }
    const int width = static_cast<int>(sizeof(DWORD_PTR) * 8);
    DWORD_PTR mask = 0;
    int folded = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        if (cpu < width) {
            mask |= static_cast<DWORD_PTR>(1) << cpu;
        } else {
            folded++;
        }
    }
    for (int bit = 0; bit < width && folded > 0; bit++) {
        const DWORD_PTR one = static_cast<DWORD_PTR>(1) << bit;
        if (!(mask & one)) {
            mask |= one;
            folded--;
        }
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    DWORD_PTR system = mask;
    for (int bit = 0; bit < width && bit < online; bit++)
        system |= static_cast<DWORD_PTR>(1) << bit;
    *processAffinityMask = mask;
    *systemAffinityMask = system;
    return TRUE;
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_t* mutex = new pthread_mutex_t;
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    section->mutex = mutex;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_lock(static_cast<pthread_mutex_t*>(section->mutex));
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(section->mutex));
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(section->mutex);
    pthread_mutex_destroy(mutex);
    delete mutex;
    section->mutex = nullptr;
}

#endif
