#include "core/CvkWinReplaceFile.h"

#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"

namespace {

// Whether path leads to keep's file. A name that cannot be opened leads to
// no file that is open for reading, as keep's is.
bool LeadsTo(const char* path, const CvkWinFileIdentity& keep) {
    const HANDLE existing =
        CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE) return false;
    CvkWinFileIdentity identity;
    identity.Read(existing);
    CloseHandle(existing);
    return identity.IsSameFileAs(keep);
}

}  // namespace

HANDLE CvkWinReplaceFile(const char* path, DWORD access, DWORD share, DWORD flags,
                         const CvkWinFileIdentity& keep) {
    // Where nothing stands at the name (a fresh folder), the new file is
    // made there at once: CREATE_NEW follows no link, and a file it made
    // cannot be keep's.
    const HANDLE made =
        CreateFileA(path, access, share | FILE_SHARE_DELETE, nullptr, CREATE_NEW, flags, nullptr);
    if (made != INVALID_HANDLE_VALUE) return made;
    const DWORD madeError = GetLastError();
    if (madeError != ERROR_FILE_EXISTS && madeError != ERROR_ALREADY_EXISTS &&
        madeError != ERROR_ACCESS_DENIED) {
        return INVALID_HANDLE_VALUE;
    }
    if (LeadsTo(path, keep)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    CvkString temporary(path);
    const int length = temporary.GetLength();
    if (length == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A path that ends in a separator names a folder, never a file.
    char& last = temporary.GetText()[length - 1];
    if (last == '\\' || last == '/') {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    last = '~';
    const HANDLE file = CreateFileA(temporary.GetText(), access, share | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    if (MoveFileExA(temporary.GetText(), path, MOVEFILE_REPLACE_EXISTING)) return file;
    const DWORD code = GetLastError();
    CloseHandle(file);
    DeleteFileA(temporary.GetText());
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}
