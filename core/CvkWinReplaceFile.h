#ifndef KERFCUT_CORE_CVKWINREPLACEFILE_H
#define KERFCUT_CORE_CVKWINREPLACEFILE_H

#include "platform/Platform.h"

class CvkWinFileIdentity;

// Puts a new, empty regular file at path in place of whatever stands there,
// and returns a handle of it opened with access, share (FILE_SHARE_DELETE is
// added) and flags; INVALID_HANDLE_VALUE with the last error saying why
// otherwise, the name then left as it was.
//
// Nothing is ever written through what stood at the name: a symbolic link
// (one that leads nowhere too) and a second name of another file (a hard
// link) are replaced as names, and the files they lead to keep every byte.
// Where nothing stands at path the file is made there (CREATE_NEW, which
// follows no link); else it is made under a temporary name beside path, then
// renamed over path while open (MoveFileExA with MOVEFILE_REPLACE_EXISTING),
// so that at every moment the name holds the old entry or the new file. Deleting the name first
// would not do: wine deletes the file a symbolic link leads to rather than the link.
//
// When path leads to the file that keep names, nothing is changed and the
// last error is ERROR_SHARING_VIOLATION (the file is in use as the other
// one). A folder at path, or a path that ends in a separator, is refused
// with ERROR_ACCESS_DENIED.
//
// path must end in an ASCII character other than '~': the temporary name is
// path with that character turned into '~', so that it is no longer than
// path. A temporary name that is taken already (left by a run that was killed
// between the two steps) fails the call with ERROR_FILE_EXISTS.
HANDLE CvkWinReplaceFile(const char* path, DWORD access, DWORD share, DWORD flags,
                         const CvkWinFileIdentity& keep);

#endif
