#ifndef KERFCUT_MEDIA_CVKWINFILE_H
#define KERFCUT_MEDIA_CVKWINFILE_H

#include "core/CvkString.h"
#include "media/CvkBuffer.h"
#include "platform/Platform.h"

class CvkWinFileIdentity;

// A buffer whose bytes are a disk file, opened for reading and writing. Raw
// reads and writes go to the file at the side's position, resizing moves the
// end of file, and GetSize asks the disk each time, so cursor moves are checked
// against the file's real length while Output stops at the size field.
//
// Closed (no handle) after construction and Close; open after a successful
// Open. While closed, GetSize is -1, so every cursor move is refused, and raw
// reads and writes do nothing because the file pointer cannot be set.
class CvkWinFile : public CvkBuffer {
public:
    CvkWinFile();
    // Closes the file.
    ~CvkWinFile() override;

    // Truncates the file to 0 bytes and sets the size field to 0; returns 0, or
    // -1 (size field kept) when that failed. The positions are not changed.
    int Clear() override;
    // Makes the file exactly newSize bytes long; returns newSize or -1.
    int SetSizeExact(int newSize) override;
    // The file's length on disk, -1 when it cannot be read or no file is open.
    int GetSize() const override;
    // Reads one line at the output position into line: carriage returns are
    // dropped wherever they stand, a line feed ends the line and is consumed.
    // 1 when at least one byte was consumed; 0 at the end of the file (line
    // then empty) or when a read failed (line then unchanged).
    virtual int ReadLine(CvkString& line);

    int Store(CvkInputStream& stream) override;

    // Opens path for reading and writing, creating a missing file and keeping
    // an existing one's content; while it is open others may read it but not
    // write or delete it. An object that holds a file closes it first. The
    // size field takes the file's length; the positions are not changed. The
    // name takes path whether or not the open worked. 1 when a file is open.
    int Open(const char* path);
    // As Open, but only a file that exists is opened; a missing one is not
    // created (the result is then 0, the last error ERROR_FILE_NOT_FOUND).
    int OpenExisting(const char* path);
    // As Open, but a new, empty file takes the place of whatever stands at
    // path (CvkWinReplaceFile): a link at the name is replaced, never written
    // through. When path leads to the file that keep names, nothing is
    // changed, the result is 0 and the last error ERROR_SHARING_VIOLATION.
    int OpenReplacing(const char* path, const CvkWinFileIdentity& keep);
    // Closes the file when one is open; the name becomes empty. The size field
    // and the positions stay. 1 when there was nothing to close or it closed;
    // 0 when the system reported a failure (the last error says why).
    int Close();
    // Takes the identity of the open file: 1, or 0 when there is none.
    int GetIdentity(CvkWinFileIdentity& identity) const;
    // The path given to the last Open; empty after Close.
    const char* GetName() const { return name_.GetText(); }

protected:
    int WriteRaw(const void* data, int length) override;
    int ReadRaw(void* buffer, int length) override;
    int Grow(int newSize) override;
    int Shrink(int newSize) override;

private:
    // The one open behind Open and OpenExisting, with its disposition.
    int OpenWith(const char* path, DWORD disposition);
    // The one resize behind Grow, Shrink and SetSizeExact: the end of file
    // moves to newSize, cutting or extending the file.
    int Resize(int newSize);
    // Positioned transfers at a byte offset from the start of the file; 0 when
    // the file pointer cannot be set there.
    int WriteAt(int offset, const void* data, int length);
    int ReadAt(int offset, void* buffer, int length);

    HANDLE handle_;
    CvkString name_;
};

#endif
