#ifndef KERFCUT_CORE_CVKWINWRITABLEFILE_H
#define KERFCUT_CORE_CVKWINWRITABLEFILE_H

#include "platform/Platform.h"

// One Win32 handle of a file created for writing, and a sticky error flag
// that a failed or short write raises and only Close clears, so a writer may
// issue a series of writes and test the flag once.
class CvkWinWritableFile {
public:
    CvkWinWritableFile();
    CvkWinWritableFile(const CvkWinWritableFile&) = delete;
    CvkWinWritableFile& operator=(const CvkWinWritableFile&) = delete;
    virtual ~CvkWinWritableFile();

    // Closes, then creates the file (an existing one is emptied), sharing read
    // and write. 1 when the file is open, 0 otherwise.
    int Open(const char* path);
    // Writes exactly size bytes: 1 when all were written, else 0 with the flag raised.
    int Write(const void* buffer, unsigned size);
    int GetError() const;
    // Closes the handle if one is open; the flag goes back to 0.
    void Close();

private:
    HANDLE handle_;
    int error_;
};

#endif
