#include "media/CvkWinFile.h"

#include <string.h>

#include "core/CvkWinFileIdentity.h"
#include "core/CvkWinReplaceFile.h"
#include "core/CvkWinWriteError.h"
#include "media/CvkMemoryBuffer.h"

CvkWinFile::CvkWinFile() : handle_(INVALID_HANDLE_VALUE) {}

CvkWinFile::~CvkWinFile() { Close(); }

int CvkWinFile::Open(const char* path) { return OpenWith(path, OPEN_ALWAYS); }

int CvkWinFile::OpenExisting(const char* path) { return OpenWith(path, OPEN_EXISTING); }

int CvkWinFile::OpenWith(const char* path, DWORD disposition) {
    // A second Open would otherwise lose the first handle for good.
    Close();
    handle_ = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ != INVALID_HANDLE_VALUE) {
        const int length = GetSize();
        // A length of -1 never reaches size_; the previous value stays.
        if (length != -1) size_ = length;
    }
    name_.Set(path);
    return handle_ != INVALID_HANDLE_VALUE ? 1 : 0;
}

int CvkWinFile::OpenReplacing(const char* path, const CvkWinFileIdentity& keep) {
    Close();
    handle_ = CvkWinReplaceFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                FILE_ATTRIBUTE_NORMAL, keep);
    if (handle_ != INVALID_HANDLE_VALUE) size_ = 0;
    name_.Set(path);
    return handle_ != INVALID_HANDLE_VALUE ? 1 : 0;
}

int CvkWinFile::Close() {
    // Having no handle counts as closed, so OpenWith and the destructor can call this in either
    // state.
    const BOOL closed = handle_ != INVALID_HANDLE_VALUE ? CloseHandle(handle_) : TRUE;
    handle_ = INVALID_HANDLE_VALUE;
    name_.Empty();
    return closed ? 1 : 0;
}

int CvkWinFile::GetIdentity(CvkWinFileIdentity& identity) const { return identity.Read(handle_); }

int CvkWinFile::WriteAt(int offset, const void* data, int length) {
    // The cast to DWORD would turn -1 into 4294967295 bytes.
    if (length < 0) return 0;
    if (SetFilePointer(handle_, offset, nullptr, FILE_BEGIN) != static_cast<DWORD>(offset))
        return 0;
    DWORD written = 0;
    const BOOL succeeded = WriteFile(handle_, data, static_cast<DWORD>(length), &written, nullptr);
    // WriteFile can succeed and still write less than asked, so the count is tested as well.
    if (!succeeded || written != static_cast<DWORD>(length)) SetShortWriteError(succeeded);
    return static_cast<int>(written);
}

int CvkWinFile::ReadAt(int offset, void* buffer, int length) {
    if (length < 0) return 0;
    if (SetFilePointer(handle_, offset, nullptr, FILE_BEGIN) != static_cast<DWORD>(offset))
        return 0;
    DWORD read = 0;
    // The result is not needed: end of file and failure both show as a count below length.
    ReadFile(handle_, buffer, static_cast<DWORD>(length), &read, nullptr);
    return static_cast<int>(read);
}

int CvkWinFile::WriteRaw(const void* data, int length) {
    return WriteAt(GetInputPosition(), data, length);
}

int CvkWinFile::ReadRaw(void* buffer, int length) {
    return ReadAt(GetOutputPosition(), buffer, length);
}

int CvkWinFile::Resize(int newSize) {
    if (newSize < 0) return -1;
    if (SetFilePointer(handle_, newSize, nullptr, FILE_BEGIN) != static_cast<DWORD>(newSize)) {
        return -1;
    }
    // SetEndOfFile cuts or extends at the file pointer, so the seek must come first.
    if (!SetEndOfFile(handle_)) return -1;
    size_ = newSize;
    return newSize;
}

int CvkWinFile::Grow(int newSize) { return Resize(newSize); }

int CvkWinFile::Shrink(int newSize) { return Resize(newSize); }

int CvkWinFile::SetSizeExact(int newSize) { return Resize(newSize); }

int CvkWinFile::Clear() {
    // Resize returns the new size, so 0 means success here.
    if (Resize(0) != 0) return -1;
    return 0;
}

int CvkWinFile::GetSize() const {
    if (handle_ == INVALID_HANDLE_VALUE) return -1;
    const DWORD length = GetFileSize(handle_, nullptr);
    if (length == INVALID_FILE_SIZE) return -1;
    return static_cast<int>(length);
}

int CvkWinFile::ReadLine(CvkString& line) {
    // The line is collected in place in a scratch buffer, one byte per Output.
    CvkMemoryBuffer collected(1024, 1024);
    const int end = GetSize();
    const int start = GetOutputPosition();
    int count = 0;
    while (GetOutputPosition() < end) {
        unsigned char byte;
        if (Output(&byte, 1) == 0) return 0;
        if (byte == '\r') continue;
        if (byte == '\n') break;
        // GetSize is the room and count the part filled: at count 1024 the room becomes 2048.
        if (count == collected.GetSize()) collected.SetSize(collected.GetSize() + 1024);
        collected.GetStorage()[count++] = byte;
    }
    line.Allocate(count + 1);
    char* text = line.GetText();
    memcpy(text, collected.GetStorage(), static_cast<size_t>(count));
    text[count] = '\0';
    // Compares positions, not count: "\r\n" stores nothing but moves by 2, so a blank line still
    // gives 1.
    return GetOutputPosition() != start ? 1 : 0;
}
