// POSIX implementation of the Win32 calls that open and close a file:
// CreateFileA and CloseHandle, and the registry of open files that every
// call on a handle looks its handle up in.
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
//   named pipe's client on Windows never waits for a server; its reads wait
//   instead, for a writer and for bytes;
// - a missing file is ERROR_FILE_NOT_FOUND, a missing directory on the way to
//   it ERROR_PATH_NOT_FOUND.
//
// An open that may make or change a file, and a close, first hand over the
// writes gathered for a handle (PosixReadWrite.cpp).
#ifndef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

using posix::FailWithErrno;
using posix::OpenFile;
using posix::Registry;
using posix::RegistryLock;

namespace {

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

// Hands over the writes gathered before when an open with this access and
// disposition may make or change a file, which must follow every write
// before it; false, with the last error set, when they could not be.
bool FollowEarlierWrites(DWORD desiredAccess, DWORD creationDisposition) {
    const bool changes =
        (desiredAccess & GENERIC_WRITE) != 0 || creationDisposition != OPEN_EXISTING;
    return !changes || posix::HandOverWrites();
}

// Puts into flags the open(2) flags of a desired access and a creation
// disposition; false, with ERROR_INVALID_PARAMETER set, for a disposition
// this layer does not know. O_NONBLOCK keeps open(2) from waiting for the
// other end of a FIFO; it is cleared once the file is open, so that reads
// and writes wait as they do on Windows.
bool OpenFlags(DWORD desiredAccess, DWORD creationDisposition, int& flags) {
    flags = O_CLOEXEC | O_NONBLOCK;
    if ((desiredAccess & GENERIC_READ) && (desiredAccess & GENERIC_WRITE)) {
        flags |= O_RDWR;
    } else if (desiredAccess & GENERIC_WRITE) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    switch (creationDisposition) {
    case CREATE_NEW:
        // No link is followed: one at the name, even one that leads
        // nowhere, is a name that exists.
        flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case OPEN_EXISTING:
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// Opens path with the flags of OpenFlags as the disposition asks: the
// descriptor, with existed telling whether the file was there before and
// madeNew whether this open made it; -1, with the last error set, when it
// could not be opened.
//
// Whether the file was there before decides the success code of
// CREATE_ALWAYS and OPEN_ALWAYS, as on Windows. An exclusive create tells
// it in the call that makes a new file, which is how a split makes each
// of its outputs; only a name that is taken is then opened as it is. A
// file an exclusive create made is a new regular file, which no open
// waits for: it needs no O_NONBLOCK, nor the call that clears it.
int OpenAsDisposed(const std::string& path, int flags, DWORD creationDisposition, bool& existed,
                   bool& madeNew) {
    const bool mayCreate =
        creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    existed = false;
    const bool exclusive = mayCreate || creationDisposition == CREATE_NEW;
    int fd = OpenPath(path, exclusive ? (flags | O_EXCL) & ~O_NONBLOCK : flags);
    madeNew = exclusive && fd >= 0;
    if (fd < 0 && mayCreate && errno == EEXIST) {
        existed = true;
        fd = OpenPath(path, flags);
    }
    if (fd < 0) FailWithErrno(errno, path);
    return fd;
}

// Closes fd, the descriptor of an open that is refused, and sets the last
// error for error, an errno met on path.
void Refuse(int fd, int error, const std::string& path) {
    close(fd);
    FailWithErrno(error, path);
}

// Makes the descriptor of path, just opened, one that a handle may hold:
// puts its file's status into info, refuses a directory and clears the
// O_NONBLOCK of an open that did not make the file. False, with fd closed
// and the last error set, when it cannot.
bool SettleOpened(int fd, const std::string& path, bool madeNew, struct stat& info) {
    // The mode is read only from a stat that succeeded; a failed one leaves
    // info as it was, and its errno is the failure.
    const bool known = fstat(fd, &info) == 0;
    if (!known || S_ISDIR(info.st_mode)) {
        Refuse(fd, known ? EISDIR : errno, path);
        return false;
    }
    if (!madeNew && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        Refuse(fd, errno, path);
        return false;
    }
    return true;
}

// Whether every open handle of the file of info shares with a new open of
// the given access and share mode, and the new open with it; called with
// RegistryLock() held.
bool SharedByOpenHandles(const struct stat& info, DWORD desiredAccess, DWORD shareMode) {
    for (const OpenFile* open : Registry()) {
        if (open->device == info.st_dev && open->inode == info.st_ino &&
            !SharesWith(*open, desiredAccess, shareMode)) {
            return false;
        }
    }
    return true;
}

// Empties the file of fd when the disposition is CREATE_ALWAYS and it is not
// empty yet; false, with fd closed and the last error set, when it cannot.
bool EmptyIfAsked(int fd, const std::string& path, const struct stat& info,
                  DWORD creationDisposition) {
    if (creationDisposition == CREATE_ALWAYS && info.st_size != 0 && ftruncate(fd, 0) != 0) {
        Refuse(fd, errno, path);
        return false;
    }
    return true;
}

// Enters a new handle of fd into the registry: its record, with the
// behaviour its access and flags ask for (read-ahead, gathered writes, the
// system's read-ahead hint). Called with RegistryLock() held.
OpenFile* Register(int fd, const struct stat& info, DWORD desiredAccess, DWORD shareMode,
                   DWORD flagsAndAttributes) {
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
    OpenFile* file = new OpenFile{};
    file->fd = fd;
    file->device = info.st_dev;
    file->inode = info.st_ino;
    file->access = desiredAccess;
    file->share = shareMode;
    file->streams = S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode);
    file->awaitsWriter = S_ISFIFO(info.st_mode);
    file->readsAhead = readsAhead;
    file->gathers = gathers;
    file->sizeLimit = sizeLimit;
    Registry().insert(file);
    return file;
}

}  // namespace

namespace posix {

std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

std::set<OpenFile*>& Registry() {
    static std::set<OpenFile*> files;
    return files;
}

OpenFile* LookUp(HANDLE handle) {
    OpenFile* file = static_cast<OpenFile*>(handle);
    if (Registry().count(file) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return file;
}

OpenFile* FindFile(HANDLE handle, Effect effect) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    OpenFile* file = LookUp(handle);
    return file != nullptr && HandOverGatheredFor(file, effect) ? file : nullptr;
}

OpenFile* FindFileWith(HANDLE handle, DWORD access, Effect effect) {
    OpenFile* file = FindFile(handle, effect);
    if (file != nullptr && !(file->access & access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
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
    int flags = 0;
    if (!posix::TakePath(fileName, path) ||
        !FollowEarlierWrites(desiredAccess, creationDisposition) ||
        !OpenFlags(desiredAccess, creationDisposition, flags)) {
        return INVALID_HANDLE_VALUE;
    }
    bool existed = false;
    bool madeNew = false;
    const int fd = OpenAsDisposed(path, flags, creationDisposition, existed, madeNew);
    struct stat info;
    if (fd < 0 || !SettleOpened(fd, path, madeNew, info)) return INVALID_HANDLE_VALUE;

    std::lock_guard<std::mutex> guard(RegistryLock());
    if (!SharedByOpenHandles(info, desiredAccess, shareMode)) {
        close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    if (!EmptyIfAsked(fd, path, info, creationDisposition)) return INVALID_HANDLE_VALUE;
    OpenFile* file = Register(fd, info, desiredAccess, shareMode, flagsAndAttributes);
    const bool reportsExisting =
        existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return file;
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
        posix::HandOverGatheredOf(file);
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

#endif
