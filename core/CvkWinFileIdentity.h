#ifndef KERFCUT_CORE_CVKWINFILEIDENTITY_H
#define KERFCUT_CORE_CVKWINFILEIDENTITY_H

#include "platform/Platform.h"

// Which file a handle is open on: the volume serial number and the 64-bit
// file index that GetFileInformationByHandle gives. Two handles with equal
// identities are open on one file, whatever names opened them (a hard link,
// or a symbolic link to it), so writing through one changes what the other
// reads.
class CvkWinFileIdentity {
public:
    // Names no file.
    CvkWinFileIdentity();

    // Takes the identity of the file open on handle: 1, or 0 when the system
    // cannot tell it (a device or a pipe; the identity then names no file and
    // the last error says why).
    int Read(HANDLE file);
    // True when both name the same file. An identity that names no file is
    // never the same as another: what the system cannot identify is no disk
    // file, so it cannot be one that is.
    bool IsSameFileAs(const CvkWinFileIdentity& other) const;

private:
    DWORD volume_;
    DWORD indexHigh_;
    DWORD indexLow_;
    bool known_;
};

#endif
