#include "app/kerfjoin/TemporaryTarget.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "core/CvkWinFileIdentity.h"

namespace {

// The path of the temporary file being written, for the console handler,
// which runs on a thread of its own: a copy of its own, under a lock, so the
// handler never reads a string the join is replacing.
CRITICAL_SECTION* pendingLock = nullptr;
char pendingPath[1024];

void SetPending(const char* path) {
    if (pendingLock == nullptr) return;
    EnterCriticalSection(pendingLock);
    const size_t length = strlen(path);
    // A longer path is not kept: deleting a cut one could hit another file.
    if (length < sizeof pendingPath) {
        memcpy(pendingPath, path, length + 1);
    } else {
        pendingPath[0] = '\0';
    }
    LeaveCriticalSection(pendingLock);
}

// Every event ends the run the same way: Ctrl-C and Ctrl-Break, which the
// process could survive, as well as the console closing, which it cannot.
BOOL WINAPI RemovePendingAndEnd(DWORD) {
    EnterCriticalSection(pendingLock);
    // The file is open for sharing deletion, so it goes once the process
    // has ended and its handle is closed.
    if (pendingPath[0] != '\0') DeleteFileA(pendingPath);
    ExitProcess(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void TemporaryTarget::RemoveOnInterruption() {
    static CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    pendingLock = &lock;
    pendingPath[0] = '\0';
    SetConsoleCtrlHandler(RemovePendingAndEnd, TRUE);
}

void TemporaryTarget::GetNumberedPath(const char* targetPath, int number, CvkString& path) {
    char suffix[32];
    sprintf(suffix, ".join-%d.tmp", number);
    path.Set(targetPath);
    path.Append(suffix);
}

TemporaryTarget::TemporaryTarget() : handle_(INVALID_HANDLE_VALUE), number_(0) {}

TemporaryTarget::~TemporaryTarget() { Discard(); }

int TemporaryTarget::Create(const char* targetPath) {
    Discard();
    number_ = 0;
    for (int n = 1; n < INT_MAX; ++n) {
        CvkString path;
        GetNumberedPath(targetPath, n, path);
        // CREATE_NEW: a file left by someone else keeps its bytes. Nobody
        // else writes the file while the join owns it; deletion is shared
        // for the console handler of an interrupted run. No sequential-scan
        // hint: with it the system may gather the writes, and a full disk
        // would then show in the piece after the one whose bytes did not fit.
        handle_ = CreateFileA(path.GetText(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) {
            path_.Set(path);
            number_ = n;
            SetPending(path_.GetText());
            return 1;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return 0;
    }
    return 0;
}

int TemporaryTarget::Write(const void* bytes, unsigned size) {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes, size, &written, nullptr)) return 0;
    if (written != size) {
        SetLastError(ERROR_DISK_FULL);
        return 0;
    }
    return 1;
}

int TemporaryTarget::CutBackTo(int64_t size) {
    LONG high = static_cast<LONG>(size >> 32);
    // A low half of 0xFFFFFFFF is a position too: only the last error tells.
    SetLastError(ERROR_SUCCESS);
    const DWORD low =
        SetFilePointer(handle_, static_cast<LONG>(size & 0xFFFFFFFF), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return 0;
    return SetEndOfFile(handle_) ? 1 : 0;
}

int TemporaryTarget::Commit(const char* targetPath, int replace) {
    if (!IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The bytes go to the disk before the name does: renamed first, a power
    // loss could leave the target's name on an empty or partial file. A
    // failure to flush or close may be the last write failing, so it fails
    // the commit too.
    const BOOL flushed = FlushFileBuffers(handle_);
    const DWORD flushError = GetLastError();
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!flushed) SetLastError(flushError);
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (flushed && closed && MoveFileExA(path_.GetText(), targetPath, flags)) {
        // Forgotten only now: a handler that runs before finds no file under
        // the old name once the rename is done, and deletes nothing.
        SetPending("");
        path_.Empty();
        return 1;
    }
    Discard();
    return 0;
}

void TemporaryTarget::Discard() {
    if (path_.IsEmpty()) return;
    const DWORD error = GetLastError();
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    DeleteFileA(path_.GetText());
    SetPending("");
    path_.Empty();
    SetLastError(error);
}

int TemporaryTarget::GetNumber() const { return number_; }

int TemporaryTarget::GetIdentity(CvkWinFileIdentity& identity) const {
    if (!IsOpen()) return 0;
    return identity.Read(handle_);
}

int TemporaryTarget::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE ? 1 : 0; }

const char* TemporaryTarget::GetPath() const { return path_.GetText(); }
