/*
 * Reads a file through one Win32 handle, with INVALID_HANDLE_VALUE standing for none. Open starts
 * with Close, so a reused object begins with the error flag at 0, even if opening then fails. Each
 * Read goes on where the last one stopped, as the handle keeps the file position.
 */
#include "core/CvkWinReadableFile.h"

#include "core/CvkWinFileIdentity.h"

CvkWinReadableFile::CvkWinReadableFile() : handle_(INVALID_HANDLE_VALUE), error_(0) {}

CvkWinReadableFile::~CvkWinReadableFile() { Close(); }

int CvkWinReadableFile::Open(const char* path) {
    Close();
    handle_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return handle_ != INVALID_HANDLE_VALUE ? 1 : 0;
}

int CvkWinReadableFile::Read(void* buffer, unsigned size) {
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, size, &got, nullptr)) {
        error_ = 1;
        return -1;
    }
    return static_cast<int>(got);
}

int CvkWinReadableFile::GetError() const { return error_; }

int64_t CvkWinReadableFile::GetSize() const {
    // A size whose low half is all ones is told from a failure by the last
    // error alone.
    SetLastError(ERROR_SUCCESS);
    DWORD high = 0;
    const DWORD low = GetFileSize(handle_, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return -1;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined: high 1 and low 5
    // give 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

int CvkWinReadableFile::GetIdentity(CvkWinFileIdentity& identity) const {
    return identity.Read(handle_);
}

int CvkWinReadableFile::IsDiskFile() const {
    if (GetFileType(handle_) != FILE_TYPE_DISK) return 0;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle_, &information)) return 0;
    // A folder's handle counts as disk type too, so only the attributes rule it out.
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
}

void CvkWinReadableFile::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    // Reset so that a second Close, such as the destructor's, does not close the handle twice.
    handle_ = INVALID_HANDLE_VALUE;
    error_ = 0;
}
