#include "core/CvkWinWritableFile.h"

CvkWinWritableFile::CvkWinWritableFile() : handle_(INVALID_HANDLE_VALUE), error_(0) {}

CvkWinWritableFile::~CvkWinWritableFile() { Close(); }

int CvkWinWritableFile::Open(const char* path) {
    Close();
    handle_ = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return handle_ != INVALID_HANDLE_VALUE ? 1 : 0;
}

int CvkWinWritableFile::Write(const void* buffer, unsigned size) {
    DWORD written = 0;
    if (!WriteFile(handle_, buffer, size, &written, nullptr) || written != size) {
        error_ = 1;
        return 0;
    }
    return 1;
}

int CvkWinWritableFile::GetError() const { return error_; }

void CvkWinWritableFile::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    error_ = 0;
}
