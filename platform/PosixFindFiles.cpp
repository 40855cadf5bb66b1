// POSIX implementation of the Win32 folder listing declared in Platform.h:
// FindFirstFileA, FindNextFileA and FindClose, over readdir, with the names
// in code page 932 as the ANSI calls give them and Windows' "*" and "?" in
// the pattern of the last component.
#ifndef _WIN32

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

using posix::TakePath;

namespace {

// One listing in progress: the folder open for reading and the pattern its
// names must match, in code page 932.
struct Listing {
    DIR* folder;
    std::string pattern;
};

// Whether name matches pattern: "*" any run of bytes, "?" one byte, any
// other byte itself.
bool Matches(const char* pattern, const char* name) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') {
        for (const char* rest = name;; ++rest) {
            if (Matches(pattern + 1, rest)) return true;
            if (*rest == '\0') return false;
        }
    }
    if (*name == '\0') return false;
    if (*pattern != '?' && *pattern != *name) return false;
    return Matches(pattern + 1, name + 1);
}

// The code page 932 form of a UTF-8 name; false when a character has none.
bool ToCp932(const char* utf8, std::string& name) {
    name.clear();
    for (const WCHAR wide : posix::Utf8ToWide(utf8)) {
        char bytes[2];
        const int size = posix::WideToCp932(wide, false, bytes);
        if (size == 0) return false;
        name.append(bytes, static_cast<size_t>(size));
    }
    return true;
}

// Fills data with the next entry that matches; false when there is none.
bool FindNext(Listing& listing, WIN32_FIND_DATAA* data) {
    while (const dirent* entry = readdir(listing.folder)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        std::string name;
        if (!ToCp932(entry->d_name, name) || name.size() >= MAX_PATH) continue;
        if (!Matches(listing.pattern.c_str(), name.c_str())) continue;
        struct stat info;
        const bool folder =
            fstatat(dirfd(listing.folder), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        memset(data, 0, sizeof *data);
        data->dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        memcpy(data->cFileName, name.c_str(), name.size() + 1);
        return true;
    }
    return false;
}

}  // namespace

HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
    if (fileName == nullptr || findData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The pattern starts after the last byte Windows reads as a separator.
    size_t start = 0;
    for (size_t i = 0; fileName[i] != '\0'; ++i) {
        const unsigned char byte = static_cast<unsigned char>(fileName[i]);
        if (posix::IsCp932Lead(byte) && fileName[i + 1] != '\0') {
            ++i;
        } else if (byte == '\\' || byte == '/') {
            start = i + 1;
        }
    }
    std::string folder = ".";
    if (start > 0) {
        const std::string part(fileName, start);
        if (!TakePath(part.c_str(), folder)) return INVALID_HANDLE_VALUE;
    }
    DIR* opened = opendir(folder.c_str());
    if (opened == nullptr) {
        posix::FailWithErrno(errno, folder);
        return INVALID_HANDLE_VALUE;
    }
    Listing* listing = new Listing{opened, fileName + start};
    if (!FindNext(*listing, findData)) {
        closedir(opened);
        delete listing;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return listing;
}

BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData) {
    if (find == INVALID_HANDLE_VALUE || find == nullptr || findData == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (FindNext(*static_cast<Listing*>(find), findData)) return TRUE;
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

BOOL WINAPI FindClose(HANDLE find) {
    if (find == INVALID_HANDLE_VALUE || find == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Listing* listing = static_cast<Listing*>(find);
    closedir(listing->folder);
    delete listing;
    return TRUE;
}

#endif
