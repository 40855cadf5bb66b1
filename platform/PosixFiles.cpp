// POSIX implementation of the Win32 calls on open files declared in
// Platform.h: CreateFileA and the calls on the handle it returns.
//
// What it keeps of Windows' behaviour, because callers above rely on it:
// - a handle is a pointer to an open-file record; INVALID_HANDLE_VALUE and
//   handles that were closed are refused with ERROR_INVALID_HANDLE;
// - share modes are enforced between the handles of this process: a second
//   open of the same file is refused with ERROR_SHARING_VIOLATION when its
//   access is not shared by an open handle, or an open handle's access is not
//   shared by it, and CREATE_ALWAYS empties a file only once that check passed;
// - a directory cannot be opened as a file (ERROR_ACCESS_DENIED);
// - opening never waits: a FIFO is opened without blocking in open(2), as a
//   named pipe's client on Windows never waits for a server;
// - a missing file is ERROR_FILE_NOT_FOUND, a missing directory on the way to
//   it ERROR_PATH_NOT_FOUND;
// - file positions are 64-bit, with SetFilePointer's split into a low and a
//   high part and its refusal of negative positions;
// - a write beyond a file size limit fails (ERROR_FILE_TOO_LARGE) instead of
//   ending the process with SIGXFSZ, once PlatformSetUpProcess has run.
//
// A handle opened for reading only with FILE_FLAG_SEQUENTIAL_SCAN reads ahead
// in larger requests and serves small reads from what it read; nothing else
// about it changes: its position, its end-of-file and its failures are those
// of reading straight from the file.
//
// A handle of a regular file opened for writing only with
// FILE_FLAG_SEQUENTIAL_SCAN gathers its small writes and hands them to the
// system in larger requests, as Windows' cache takes them: the system's cost
// of a write is mostly per request and per page-cache folio, and a request
// of 4096 bytes costs nearly what one of 64 KiB does. Gathered bytes reach
// the file before anything that could see them or that comes after them:
// every other call on the handle, a call on another handle of the same file,
// and every call that changes a file or a name (a write elsewhere, an open
// for writing, a deletion, a rename) first hands them over, and so does
// ExitProcess. So the files show, at every moment, what they would show
// written straight at some earlier moment. A write that would pass the file
// size limit is made straight, so that it fails where it would; a failure to
// hand gathered bytes over (a full disk) fails the call that handed them
// over, and the handle's later writes and its close.
#ifndef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

using posix::FailWithErrno;

namespace {

// Bytes read ahead for a sequential-scan handle, in one request.
const size_t kReadAhead = 65536;
// Bytes a gathering handle hands to the system in one request, at most.
const size_t kGatherSize = 65536;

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
    // Whether small writes are gathered; the errno of gathered bytes that
    // could not be handed over, or 0.
    bool gathers;
    int gatherError;
    // The file size limit of the process when the handle was opened, for a
    // gathering handle.
    uint64_t sizeLimit;
};

// What a call does to the files, which decides whether the gathered writes
// must reach the file first.
enum Effect {
    kLooks,    // reads or asks about its handle's file
    kChanges,  // changes a file, its size or a name
};

// The writes gathered for one handle: bytes[0, used), which follow the
// file's offset. One handle of the process gathers at a time, and only
// under RegistryLock().
struct Gathered {
    OpenFile* file = nullptr;
    size_t used = 0;
    // How many bytes this request may hold within the file size limit.
    uint64_t room = 0;
    unsigned char* bytes = nullptr;  // kGatherSize bytes, made on first use
};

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
    const ssize_t got = posix::ReadSome(file->fd, file->ahead, kReadAhead);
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

Gathered& GatheredWrites() {
    static Gathered gathered;
    return gathered;
}

// Hands the gathered writes to the system; called with RegistryLock() held.
// False, with the last error set, when they could not all be written; the
// handle remembers that.
bool HandOverGathered() {
    Gathered& gathered = GatheredWrites();
    OpenFile* file = gathered.file;
    if (file == nullptr) return true;
    const size_t used = gathered.used;
    gathered.file = nullptr;
    gathered.used = 0;
    for (size_t done = 0; done < used;) {
        const ssize_t put = write(file->fd, gathered.bytes + done, used - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            file->gatherError = put < 0 ? errno : ENOSPC;
            FailWithErrno(file->gatherError);
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// Hands the gathered writes over when a call with this effect on file must
// see them or follow them; called with RegistryLock() held.
bool HandOverGatheredFor(const OpenFile* file, Effect effect) {
    const OpenFile* gathering = GatheredWrites().file;
    if (gathering == nullptr) return true;
    const bool sameFile = gathering->device == file->device && gathering->inode == file->inode;
    return effect == kChanges || sameFile ? HandOverGathered() : true;
}

// The open file of a handle; null (with ERROR_INVALID_HANDLE set) when it is
// not one of them. Called with RegistryLock() held.
OpenFile* LookUp(HANDLE handle) {
    OpenFile* file = static_cast<OpenFile*>(handle);
    if (Registry().count(file) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return file;
}

// Gathers a write of size bytes to file when it may wait: the handle
// gathers, the bytes fit in one request, and they stay within the file size
// limit. Called with RegistryLock() held: 1 when gathered, 0 when the write
// is to be made straight, -1 when handing over what was gathered before
// failed (with the last error set).
int Gather(OpenFile* file, const void* bytes, size_t size) {
    Gathered& gathered = GatheredWrites();
    if (!file->gathers || size > kGatherSize) return 0;
    if ((gathered.file != file || gathered.used + size > kGatherSize) && !HandOverGathered())
        return -1;
    if (gathered.used == 0) {
        const off_t position = lseek(file->fd, 0, SEEK_CUR);
        if (position < 0) return 0;
        const uint64_t start = static_cast<uint64_t>(position);
        gathered.room = start < file->sizeLimit ? file->sizeLimit - start : 0;
    }
    if (gathered.used + size > gathered.room) return 0;
    if (gathered.bytes == nullptr) {
        void* memory = nullptr;
        if (posix_memalign(&memory, 4096, kGatherSize) != 0) return 0;
        gathered.bytes = static_cast<unsigned char*>(memory);
    }
    memcpy(gathered.bytes + gathered.used, bytes, size);
    gathered.used += size;
    gathered.file = file;
    return 1;
}

// Looks a handle up among the open files, with what it gathered or another
// handle gathered handed over where the call's effect asks for it; null
// (with ERROR_INVALID_HANDLE set) when it is not one of them, or with the
// hand-over's error.
OpenFile* FindFile(HANDLE handle, Effect effect = kLooks) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    OpenFile* file = LookUp(handle);
    return file != nullptr && HandOverGatheredFor(file, effect) ? file : nullptr;
}

// FindFile for a call that needs the access the handle was opened with:
// null with ERROR_ACCESS_DENIED when the handle lacks it.
OpenFile* FindFileWith(HANDLE handle, DWORD access, Effect effect = kLooks) {
    OpenFile* file = FindFile(handle, effect);
    if (file != nullptr && !(file->access & access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

// open(2) of path with flags, once more each time a signal interrupted it.
int OpenPath(const std::string& path, int flags) {
    int fd;
    do {
        fd = open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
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

}  // namespace

namespace posix {

ssize_t ReadSome(int fd, void* buffer, size_t size) {
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool HandOverWrites() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    return HandOverGathered();
}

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

}  // namespace posix

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE) {
    std::string path;
    if (!posix::TakePath(fileName, path)) return INVALID_HANDLE_VALUE;
    // An open that may make or change a file follows every write before it.
    const bool changes =
        (desiredAccess & GENERIC_WRITE) != 0 || creationDisposition != OPEN_EXISTING;
    if (changes && !posix::HandOverWrites()) return INVALID_HANDLE_VALUE;

    // O_NONBLOCK keeps open(2) from waiting for the other end of a FIFO; it
    // is cleared once the file is open, so that reads and writes wait as
    // they do on Windows.
    int flags = O_CLOEXEC | O_NONBLOCK;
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
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    // Whether the file was there before decides the success code of
    // CREATE_ALWAYS and OPEN_ALWAYS, as on Windows. An exclusive create tells
    // it in the call that makes a new file, which is how a split makes each
    // of its outputs; only a name that is taken is then opened as it is. A
    // file an exclusive create made is a new regular file, which no open
    // waits for: it needs no O_NONBLOCK, nor the call that clears it.
    const bool mayCreate =
        creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    bool existed = false;
    const bool exclusive = mayCreate || creationDisposition == CREATE_NEW;
    int fd = OpenPath(path, exclusive ? (flags | O_EXCL) & ~O_NONBLOCK : flags);
    const bool madeNew = exclusive && fd >= 0;
    if (fd < 0 && mayCreate && errno == EEXIST) {
        existed = true;
        fd = OpenPath(path, flags);
    }
    if (fd < 0) {
        FailWithErrno(errno, path);
        return INVALID_HANDLE_VALUE;
    }
    // The mode is read only from a stat that succeeded; a failed one leaves
    // info as it was, and its errno is the failure.
    struct stat info;
    const bool known = fstat(fd, &info) == 0;
    if (!known || S_ISDIR(info.st_mode)) {
        const int error = known ? EISDIR : errno;
        close(fd);
        FailWithErrno(error, path);
        return INVALID_HANDLE_VALUE;
    }
    if (!madeNew && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        FailWithErrno(error, path);
        return INVALID_HANDLE_VALUE;
    }

    std::lock_guard<std::mutex> guard(RegistryLock());
    for (const OpenFile* open : Registry()) {
        if (open->device == info.st_dev && open->inode == info.st_ino &&
            !SharesWith(*open, desiredAccess, shareMode)) {
            close(fd);
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (creationDisposition == CREATE_ALWAYS && info.st_size != 0 && ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        FailWithErrno(error, path);
        return INVALID_HANDLE_VALUE;
    }
    // The hint steers the system's read-ahead, which a handle that only
    // writes never uses.
    if ((flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) && (desiredAccess & GENERIC_READ)) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    const bool readsAhead = (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) &&
                            (desiredAccess & (GENERIC_READ | GENERIC_WRITE)) == GENERIC_READ;
    const bool gathers = (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) &&
                         (desiredAccess & (GENERIC_READ | GENERIC_WRITE)) == GENERIC_WRITE &&
                         S_ISREG(info.st_mode);
    uint64_t sizeLimit = UINT64_MAX;
    struct rlimit limit;
    if (gathers && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        sizeLimit = static_cast<uint64_t>(limit.rlim_cur);
    OpenFile* file =
        new OpenFile{fd,      info.st_dev, info.st_ino, desiredAccess, shareMode, readsAhead,
                     nullptr, 0,           0,           gathers,       0,         sizeLimit};
    Registry().insert(file);
    const bool reportsExisting =
        existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return file;
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED) {
    if (bytesRead) *bytesRead = 0;
    OpenFile* file = FindFileWith(handle, GENERIC_READ);
    if (file == nullptr) return FALSE;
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
        const ssize_t got = posix::ReadSome(file->fd, into, wanted);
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

namespace {

// Writes all bytesToWrite bytes to descriptor fd, as WriteFile does.
BOOL WriteAllTo(int fd, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) {
    DWORD done = 0;
    while (done < bytesToWrite) {
        const ssize_t put = write(fd, static_cast<const char*>(buffer) + done, bytesToWrite - done);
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

}  // namespace

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED) {
    if (bytesWritten) *bytesWritten = 0;
    const int standard = posix::StandardDescriptor(handle);
    if (standard == STDIN_FILENO) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (standard >= 0) return WriteAllTo(standard, buffer, bytesToWrite, bytesWritten);
    OpenFile* file;
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        file = LookUp(handle);
        if (file == nullptr) return FALSE;
        if (!(file->access & GENERIC_WRITE)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // Bytes gathered before were lost: nothing written after them may
        // look written.
        if (file->gatherError != 0) {
            FailWithErrno(file->gatherError);
            return FALSE;
        }
        const int gathered = Gather(file, buffer, bytesToWrite);
        if (gathered < 0) return FALSE;
        if (gathered > 0) {
            if (bytesWritten) *bytesWritten = bytesToWrite;
            return TRUE;
        }
        if (!HandOverGathered()) return FALSE;
    }
    return WriteAllTo(file->fd, buffer, bytesToWrite, bytesWritten);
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
    if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
    return low;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    OpenFile* file;
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        file = static_cast<OpenFile*>(handle);
        if (Registry().erase(file) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (GatheredWrites().file == file) HandOverGathered();
    }
    const int result = close(file->fd);
    const int error = result != 0 && errno != EINTR ? errno : file->gatherError;
    free(file->ahead);
    delete file;
    // Gathered bytes that were lost make the close fail, as a close fails
    // whose last write the system could not keep.
    if (error != 0) {
        FailWithErrno(error);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE handle) {
    // Windows flushes through a handle with write access only.
    OpenFile* file = FindFileWith(handle, GENERIC_WRITE, kChanges);
    if (file == nullptr) return FALSE;
    int result;
    do {
        result = fsync(file->fd);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        FailWithErrno(errno);
        return FALSE;
    }
    return TRUE;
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
