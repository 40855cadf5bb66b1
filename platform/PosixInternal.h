// What the files of the POSIX layer share among themselves and nothing above
// platform/ sees: the step from an errno to the last error, plain reads, the
// POSIX form of a path argument and the share check of a name's file against
// this process's open handles.
#ifndef KERFCUT_PLATFORM_POSIXINTERNAL_H
#define KERFCUT_PLATFORM_POSIXINTERNAL_H

#ifndef _WIN32

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/Platform.h"

namespace posix {

// Sets the last error to the Win32 code for an errno left by an operation on
// path (empty when no path is involved): for ENOENT, ERROR_PATH_NOT_FOUND
// when the path's directory is missing too, else ERROR_FILE_NOT_FOUND.
void FailWithErrno(int error, const std::string& path = std::string());

// Reads up to size bytes at the descriptor's offset, retrying when a signal
// interrupts; the count, 0 at the end, -1 with errno on failure.
ssize_t ReadSome(int fd, void* buffer, size_t size);

// The POSIX form of a Win32 path argument, every '\' turned into '/'; false,
// with ERROR_PATH_NOT_FOUND set, when there is none (null or empty).
bool TakePath(LPCSTR fileName, std::string& path);

// Whether a handle of this process holds the file without sharing deletion,
// which on Windows keeps it from being deleted, renamed or replaced.
bool HeldWithoutDeleteShare(const struct stat& info);

// The descriptor of a standard handle (GetStdHandle); -1 for any other.
int StandardDescriptor(HANDLE handle);

}  // namespace posix

#endif

#endif
