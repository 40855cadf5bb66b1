// The Windows build's gathering of a sequential writer's small writes
// (PlatformWriteFile in platform/Platform.h): what the POSIX layer's
// WriteFile does for a handle opened for writing only with
// FILE_FLAG_SEQUENTIAL_SCAN, so that both builds hand the system requests of
// up to 64 KiB rather than one per block.
#ifdef _WIN32

#include <stdlib.h>
#include <string.h>

#include "platform/Platform.h"

namespace {

// Bytes handed to the system in one request, at most.
const DWORD kGatherSize = 65536;

// The writes gathered for one handle: bytes[0, used), which follow the
// file's position; and a handle whose gathered bytes were lost in another
// handle's call, with the system's error, so that its own next write or
// hand-over fails too (its writer keeps the error, CvkWinWritableFile):
// bytes written after lost ones must not look written. The mark goes with
// that call, so that a handle the system gives again after a close starts
// clean. Written and read under lock only; the writers are the command's
// thread in practice.
struct Gathered {
    SRWLOCK lock = SRWLOCK_INIT;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD used = 0;
    unsigned char* bytes = nullptr;  // kGatherSize bytes, made on first use
    HANDLE failed = INVALID_HANDLE_VALUE;
    DWORD failedError = ERROR_SUCCESS;
};

Gathered& GatheredWrites() {
    static Gathered gathered;
    return gathered;
}

// Writes all of size bytes straight: FALSE with the last error when the
// system took fewer (ERROR_DISK_FULL when it gave no reason).
BOOL WriteAll(HANDLE file, const unsigned char* bytes, DWORD size) {
    for (DWORD done = 0; done < size;) {
        DWORD put = 0;
        if (!WriteFile(file, bytes + done, size - done, &put, nullptr)) return FALSE;
        if (put == 0) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        done += put;
    }
    return TRUE;
}

// Hands the gathered writes to the system in a call of caller's; called
// with the lock held. They are given up either way; a failure fails this
// call, and marks their handle when it is not the caller.
BOOL HandOverGathered(Gathered& gathered, HANDLE caller) {
    const HANDLE file = gathered.file;
    const DWORD used = gathered.used;
    gathered.file = INVALID_HANDLE_VALUE;
    gathered.used = 0;
    if (used == 0 || WriteAll(file, gathered.bytes, used)) return TRUE;
    if (file != caller) {
        gathered.failed = file;
        gathered.failedError = GetLastError();
    }
    return FALSE;
}

// FALSE, with the error of its lost bytes, for the handle marked, whose
// mark this call takes; called with the lock held.
BOOL NotFailed(Gathered& gathered, HANDLE file) {
    if (gathered.failed != file) return TRUE;
    gathered.failed = INVALID_HANDLE_VALUE;
    SetLastError(gathered.failedError);
    return FALSE;
}

}  // namespace

BOOL PlatformWriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    Gathered& gathered = GatheredWrites();
    AcquireSRWLockExclusive(&gathered.lock);
    BOOL done = NotFailed(gathered, file);
    if (done && (gathered.file != file || gathered.used + bytesToWrite > kGatherSize)) {
        done = HandOverGathered(gathered, file);
    }
    if (done && bytesToWrite <= kGatherSize && gathered.bytes == nullptr) {
        gathered.bytes = static_cast<unsigned char*>(malloc(kGatherSize));
    }
    const bool gathers = done && bytesToWrite <= kGatherSize && gathered.bytes != nullptr;
    if (gathers) {
        memcpy(gathered.bytes + gathered.used, buffer, bytesToWrite);
        gathered.file = file;
        gathered.used += bytesToWrite;
        if (bytesWritten != nullptr) *bytesWritten = bytesToWrite;
    }
    ReleaseSRWLockExclusive(&gathered.lock);
    if (!done) return FALSE;
    if (gathers) return TRUE;
    // Too large to gather (or no room to gather in): straight, as WriteFile.
    return WriteFile(file, buffer, bytesToWrite, bytesWritten, nullptr);
}

BOOL PlatformHandOverWrites(HANDLE file) {
    Gathered& gathered = GatheredWrites();
    AcquireSRWLockExclusive(&gathered.lock);
    const BOOL done =
        NotFailed(gathered, file) && (gathered.file != file || HandOverGathered(gathered, file));
    ReleaseSRWLockExclusive(&gathered.lock);
    return done;
}

DWORD PlatformGatheredBytes(HANDLE file) {
    Gathered& gathered = GatheredWrites();
    AcquireSRWLockShared(&gathered.lock);
    const DWORD used = gathered.file == file ? gathered.used : 0;
    ReleaseSRWLockShared(&gathered.lock);
    return used;
}

#endif
