#ifndef KERFCUT_CORE_CVKWINREADABLEFILE_H
#define KERFCUT_CORE_CVKWINREADABLEFILE_H

#include <stdint.h>

#include "platform/Platform.h"

class CvkWinFileIdentity;

// One Win32 handle opened for sequential reading, and a sticky error flag
// that a failed read raises and only Close clears.
class CvkWinReadableFile {
public:
    CvkWinReadableFile();
    CvkWinReadableFile(const CvkWinReadableFile&) = delete;
    CvkWinReadableFile& operator=(const CvkWinReadableFile&) = delete;
    virtual ~CvkWinReadableFile();

    // Closes, then opens an existing file for reading, sharing read and write.
    // 1 when the file is open, 0 otherwise (the system's last error tells why).
    int Open(const char* path);
    // Reads at most size bytes: the count read, 0 at the end of the file, -1
    // (with the error flag raised) when the read failed.
    int Read(void* buffer, unsigned size);
    int GetError() const;
    // The size of the open file in bytes, as the system tells it when asked;
    // -1 when it cannot tell (a pipe, a device, no file open).
    int64_t GetSize() const;
    // Takes the identity of the open file (which file it is, whatever name
    // opened it): 1, or 0 when there is none.
    int GetIdentity(CvkWinFileIdentity& identity) const;
    // 1 when the open file is a file on a disk (not a folder, a device or a
    // pipe), whose reads end and never wait; 0 otherwise.
    int IsDiskFile() const;
    // Closes the handle if one is open; the flag goes back to 0.
    void Close();

private:
    HANDLE handle_;
    int error_;
};

#endif
