#include "app/kerfjoin/TemporaryTarget.h"

#include <stdio.h>

TemporaryTarget::TemporaryTarget() : handle_(INVALID_HANDLE_VALUE) {}

TemporaryTarget::~TemporaryTarget() { Discard(); }

int TemporaryTarget::Create(const char* folder, const char* targetName) {
    Discard();
    for (int n = 1; n <= 99; ++n) {
        char suffix[32];
        sprintf(suffix, ".join-%d.tmp", n);
        CvkString path(folder);
        path.Append(targetName);
        path.Append(suffix);
        // CREATE_NEW: a file left by someone else keeps its bytes. Nobody
        // writes or deletes the file while the join owns it.
        handle_ = CreateFileA(path.GetText(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) {
            path_.Set(path);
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

int TemporaryTarget::Commit(const char* targetPath, int replace) {
    if (!IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A failure to close may be the last write failing, so it fails the
    // commit too.
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (closed &&
        MoveFileExA(path_.GetText(), targetPath, replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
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
    path_.Empty();
    SetLastError(error);
}

int TemporaryTarget::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE ? 1 : 0; }

const char* TemporaryTarget::GetPath() const { return path_.GetText(); }
