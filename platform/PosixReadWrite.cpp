// POSIX implementation of the Win32 calls that read and write an open file:
// ReadFile, WriteFile, FlushFileBuffers and PlatformFlushFileData, with the
// read-ahead and the gathering of writes behind them.
//
// What it keeps of Windows' behaviour, because callers above rely on it:
// - a read from a pipe, a FIFO, a socket or a terminal returns what has
//   arrived, as Windows' ReadFile on a pipe or a console does; a disk file
//   gives every byte asked for up to its end;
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
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

using posix::FailWithErrno;
using posix::FindFileWith;
using posix::kChanges;
using posix::LookUp;
using posix::OpenFile;
using posix::RegistryLock;

namespace {

// Bytes read ahead for a sequential-scan handle, in one request.
const size_t kReadAhead = 65536;
// Bytes a gathering handle hands to the system in one request, at most.
const size_t kGatherSize = 65536;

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

// Reads up to size bytes from the file's descriptor, as ReadSome. A FIFO
// gives the end of file while no writer has opened it yet, which is not its
// end: poll(2) waits until bytes have arrived or a writer that opened it has
// closed it again (POLLHUP, which the kernel reports only for a writer that
// came after this descriptor was opened), and only then does read(2) tell
// bytes from the end.
ssize_t ReadFrom(const OpenFile* file, void* buffer, size_t size) {
    if (file->awaitsWriter) {
        struct pollfd ready = {file->fd, POLLIN, 0};
        while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
        }
    }
    return posix::ReadSome(file->fd, buffer, size);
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
    const ssize_t got = ReadFrom(file, file->ahead, kReadAhead);
    if (got > 0) file->end = static_cast<size_t>(got);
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

namespace posix {

bool HandOverGatheredFor(const OpenFile* file, Effect effect) {
    const OpenFile* gathering = GatheredWrites().file;
    if (gathering == nullptr) return true;
    const bool sameFile = gathering->device == file->device && gathering->inode == file->inode;
    return effect == kChanges || sameFile ? HandOverGathered() : true;
}

bool HandOverGatheredOf(const OpenFile* file) {
    return GatheredWrites().file != file || HandOverGathered();
}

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

}  // namespace posix

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED) {
    if (bytesRead) *bytesRead = 0;
    OpenFile* file = FindFileWith(handle, GENERIC_READ);
    if (file == nullptr) return FALSE;
    // A disk file gives every byte asked for up to its end; a stream what
    // has arrived, after waiting for its first byte.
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
                if (file->streams) break;
                continue;
            }
        }
        const ssize_t got = ReadFrom(file, into, wanted);
        if (got < 0) {
            FailWithErrno(errno);
            if (bytesRead) *bytesRead = done;
            return FALSE;
        }
        if (got == 0) break;
        done += static_cast<DWORD>(got);
        if (file->streams) break;
    }
    if (bytesRead) *bytesRead = done;
    return TRUE;
}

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

BOOL PlatformHandOverWrites(HANDLE handle) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    OpenFile* file = LookUp(handle);
    if (file == nullptr) return FALSE;
    if (!posix::HandOverGatheredOf(file)) return FALSE;
    if (file->gatherError != 0) {
        FailWithErrno(file->gatherError);
        return FALSE;
    }
    return TRUE;
}

DWORD PlatformGatheredBytes(HANDLE handle) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    const Gathered& gathered = GatheredWrites();
    return gathered.file == handle ? static_cast<DWORD>(gathered.used) : 0;
}

namespace {

// Flushes the file of handle with flush (fsync or fdatasync), as
// FlushFileBuffers does.
BOOL FlushWith(HANDLE handle, int (*flush)(int)) {
    // Windows flushes through a handle with write access only.
    OpenFile* file = FindFileWith(handle, GENERIC_WRITE, kChanges);
    if (file == nullptr) return FALSE;
    int result;
    do {
        result = flush(file->fd);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        FailWithErrno(errno);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL WINAPI FlushFileBuffers(HANDLE handle) { return FlushWith(handle, fsync); }

BOOL PlatformFlushFileData(HANDLE handle) { return FlushWith(handle, fdatasync); }

#endif
