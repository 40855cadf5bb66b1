#include "core/CvkWinWritableFile.h"

#include "core/CvkWinFileIdentity.h"
#include "core/CvkWinWriteError.h"

CvkWinWritableFile::CvkWinWritableFile()
    : handle_(INVALID_HANDLE_VALUE), error_(0), errorCode_(ERROR_SUCCESS) {}

CvkWinWritableFile::~CvkWinWritableFile() { Close(); }

int CvkWinWritableFile::Open(const char* path) {
    Close();
    handle_ = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return handle_ != INVALID_HANDLE_VALUE ? 1 : 0;
}

int CvkWinWritableFile::OpenReplacing(const char* path, const CvkWinFileIdentity& keep) {
    Close();
    // CREATE_ALWAYS would empty the file before its identity can be asked.
    handle_ = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    // A file the call made itself is empty and cannot be keep's, which was
    // there before it: nothing to compare or cut.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 1;
    CvkWinFileIdentity identity;
    identity.Read(handle_);
    const bool same = identity.IsSameFileAs(keep);
    // A fresh handle stands at the first byte, so the end of file moves there.
    // Only a disk file has an end to move: a device (NUL) is written as it
    // is, as CREATE_ALWAYS writes it, where SetEndOfFile would fail.
    if (!same && (GetFileType(handle_) != FILE_TYPE_DISK || SetEndOfFile(handle_))) return 1;
    const DWORD code = same ? ERROR_SHARING_VIOLATION : GetLastError();
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    SetLastError(code);
    return 0;
}

int CvkWinWritableFile::Write(const void* buffer, unsigned size) {
    DWORD written = 0;
    const BOOL succeeded = WriteFile(handle_, buffer, size, &written, nullptr);
    if (!succeeded || written != size) {
        SetShortWriteError(succeeded);
        if (!error_) errorCode_ = GetLastError();
        error_ = 1;
        return 0;
    }
    return 1;
}

int CvkWinWritableFile::GetError() const { return error_; }

DWORD CvkWinWritableFile::GetErrorCode() const { return errorCode_; }

int CvkWinWritableFile::Close() {
    const BOOL closed = handle_ != INVALID_HANDLE_VALUE ? CloseHandle(handle_) : TRUE;
    handle_ = INVALID_HANDLE_VALUE;
    error_ = 0;
    errorCode_ = ERROR_SUCCESS;
    return closed ? 1 : 0;
}
