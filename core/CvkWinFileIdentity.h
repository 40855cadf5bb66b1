#ifndef KERFCUT_CORE_CVKWINFILEIDENTITY_H
#define KERFCUT_CORE_CVKWINFILEIDENTITY_H

#include "platform/Platform.h"

// Which file a handle is open on, as GetFileInformationByHandle tells it: the
// volume serial number and the 64-bit file index, with the file's size and
// last-write time beside them. Two handles are taken for one file, whatever
// names opened them (a hard link, or a symbolic link to it), so that writing
// through one changes what the other reads, only when all four agree.
//
// Serial and index alone are not enough to tell two files apart everywhere:
// under wine every file of a drive has the same serial, so two files with
// the same index on two file systems would look like one; and some network
// file systems give every file the index 0. The size and the time make such
// a mix-up of two different files all but impossible, and an index of 0
// names no file at all. One file read at one moment agrees with itself in
// all four, so a file is never taken for another; a file being written is
// compared with an identity read at the same moment.
class CvkWinFileIdentity {
public:
    // Names no file.
    CvkWinFileIdentity();

    // Takes the identity of the file open on handle: 1, or 0 when the system
    // cannot tell it (a device or a pipe; the identity then names no file and
    // the last error says why).
    int Read(HANDLE file);
    // Takes the identity from what GetFileInformationByHandle gave.
    void Set(const BY_HANDLE_FILE_INFORMATION& information);
    // True when both name the same file: serial, index, size and last-write
    // time agree, and the index is not 0. An identity that names no file is
    // never the same as another: what the system cannot identify is no disk
    // file, so it cannot be one that is.
    bool IsSameFileAs(const CvkWinFileIdentity& other) const;

private:
    DWORD volume_;
    DWORD indexHigh_;
    DWORD indexLow_;
    DWORD sizeHigh_;
    DWORD sizeLow_;
    FILETIME lastWrite_;
    bool known_;
};

#endif
