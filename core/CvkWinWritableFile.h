#ifndef KERFCUT_CORE_CVKWINWRITABLEFILE_H
#define KERFCUT_CORE_CVKWINWRITABLEFILE_H

#include <stdint.h>

#include "platform/Platform.h"

class CvkWinFileIdentity;

// One Win32 handle of a file created for writing, and a sticky error flag
// that a failed or short write raises and only Close clears, so a writer may
// issue a series of writes and test the flag once. Its writes may be
// gathered and handed to the system later, in larger requests
// (PlatformWriteFile): HandOver, GetSize and Close hand them over first.
class CvkWinWritableFile {
public:
    CvkWinWritableFile();
    CvkWinWritableFile(const CvkWinWritableFile&) = delete;
    CvkWinWritableFile& operator=(const CvkWinWritableFile&) = delete;
    virtual ~CvkWinWritableFile();

    // Closes, then creates the file (an existing one is emptied), sharing read
    // and write. 1 when the file is open, 0 otherwise.
    int Open(const char* path);
    // Closes, then puts a new, empty file at path in place of whatever stands
    // there, and opens it for writing, sharing read and write
    // (CvkWinReplaceFile): a link at the name is replaced, never written
    // through. When path leads to the file that keep names, nothing is
    // changed and the result is 0 with the last error ERROR_SHARING_VIOLATION
    // (the file is in use as the other one); any other failure leaves the
    // system's own code. 1 when the file is open.
    int OpenReplacing(const char* path, const CvkWinFileIdentity& keep);
    // Writes exactly size bytes, or gathers them to be written: 1 when all
    // were taken, else 0 with the flag raised and the last error saying why
    // (ERROR_DISK_FULL when the system wrote fewer bytes without giving a
    // reason; a failed hand-over of bytes gathered before fails this write).
    int Write(const void* buffer, unsigned size);
    // Hands the bytes Write took to the system (PlatformHandOverWrites), so
    // that they are known to be written: 1, else 0 with the flag raised and
    // the last error saying why (a full disk).
    int HandOver();
    // How many of the bytes Write took the system has not taken yet
    // (PlatformGatheredBytes).
    unsigned GetGatheredBytes() const;
    // The size of the open file as the system has it once the gathered
    // bytes were handed over: -1 when it cannot tell.
    int64_t GetSize() const;
    int GetError() const;
    // The last error of the first failed write since the file was opened;
    // ERROR_SUCCESS while the flag is clear.
    DWORD GetErrorCode() const;
    // Hands the gathered bytes over and closes the handle if one is open; the
    // flag goes back to 0. 1 when there was nothing to close or it closed; 0
    // when the system reported a failure (data may not have reached the disk;
    // the last error says why).
    int Close();

private:
    HANDLE handle_;
    int error_;
    DWORD errorCode_;
};

#endif
