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
// file's position. Written and read under lock only; the writers are the
// command's thread in practice.
struct Gathered {
    SRWLOCK lock = SRWLOCK_INIT;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD used = 0;
    unsigned char* bytes = nullptr;  // kGatherSize bytes, made on first use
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

// Hands the gathered writes to the system; called with the lock held. They
// are given up either way, so that a failure is met once, by this call.
BOOL HandOverGathered(Gathered& gathered) {
    const HANDLE file = gathered.file;
    const DWORD used = gathered.used;
    gathered.file = INVALID_HANDLE_VALUE;
    gathered.used = 0;
    return used == 0 || WriteAll(file, gathered.bytes, used);
}

}  // namespace

BOOL PlatformWriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    Gathered& gathered = GatheredWrites();
    AcquireSRWLockExclusive(&gathered.lock);
    BOOL done = TRUE;
    if (gathered.file != file || gathered.used + bytesToWrite > kGatherSize) {
        done = HandOverGathered(gathered);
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
    const BOOL done = gathered.file != file || HandOverGathered(gathered);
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
