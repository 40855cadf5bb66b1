#include "core/CvkWinWritableFile.h"

#include "core/CvkWinReplaceFile.h"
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
    handle_ = CvkWinReplaceFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                FILE_FLAG_SEQUENTIAL_SCAN, keep);
    return handle_ != INVALID_HANDLE_VALUE ? 1 : 0;
}

int CvkWinWritableFile::Write(const void* buffer, unsigned size) {
    DWORD written = 0;
    const BOOL succeeded = PlatformWriteFile(handle_, buffer, size, &written);
    if (!succeeded || written != size) {
        SetShortWriteError(succeeded);
        if (!error_) errorCode_ = GetLastError();
        error_ = 1;
        return 0;
    }
    return 1;
}

int CvkWinWritableFile::HandOver() {
    if (PlatformHandOverWrites(handle_)) return 1;
    if (!error_) errorCode_ = GetLastError();
    error_ = 1;
    return 0;
}

unsigned CvkWinWritableFile::GetGatheredBytes() const {
    return static_cast<unsigned>(PlatformGatheredBytes(handle_));
}

int64_t CvkWinWritableFile::GetSize() const {
    // The bytes gathered first, so that the system's size counts them; one
    // that fails to go is lost, and the size shows what the system took.
    PlatformHandOverWrites(handle_);
    // A size whose low half is all ones is told from a failure by the last
    // error alone.
    SetLastError(ERROR_SUCCESS);
    DWORD high = 0;
    const DWORD low = GetFileSize(handle_, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

int CvkWinWritableFile::GetError() const { return error_; }

DWORD CvkWinWritableFile::GetErrorCode() const { return errorCode_; }

int CvkWinWritableFile::Close() {
    BOOL handedOver = TRUE;
    BOOL closed = TRUE;
    if (handle_ != INVALID_HANDLE_VALUE) {
        // The gathered bytes go before the handle does: none may wait for a
        // handle that is gone.
        handedOver = PlatformHandOverWrites(handle_);
        const DWORD code = GetLastError();
        closed = CloseHandle(handle_);
        if (!handedOver) SetLastError(code);
    }
    handle_ = INVALID_HANDLE_VALUE;
    error_ = 0;
    errorCode_ = ERROR_SUCCESS;
    return handedOver && closed ? 1 : 0;
}
