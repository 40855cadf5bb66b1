// POSIX implementation of the folder listing declared in Platform.h:
// FindFirstFileA, FindNextFileA and FindClose.
//
// What it keeps of Windows' behaviour, because callers above rely on it: the
// wildcards "*" and "?" in the last component only, matched by characters of
// code page 932 (a double-byte character is one) with ASCII letters in either
// case; the entries of the folder as they are, "." and ".." among them; a
// find handle that is no file handle, refused by CloseHandle and by the calls
// on open files, and a file handle refused by these calls. The names are code
// page 932, as every name this layer gives or takes; a name on disk with no
// exact code page 932 form is left out rather than given as another name.
#ifndef _WIN32

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

namespace {

// One listing: every matching entry, taken when it started, and the next one
// to give.
struct Listing {
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

std::mutex& ListingsLock() {
    static std::mutex lock;
    return lock;
}

// The listings open in this process, so that a handle is checked before use.
std::set<Listing*>& Listings() {
    static std::set<Listing*> listings;
    return listings;
}

// The characters of a code page 932 text, each as one number: a single byte
// as it is, a double-byte character as lead * 256 + trail; ASCII letters in
// lower case, so that two names compare as Windows' file systems compare them.
std::vector<unsigned> FoldedCharacters(const std::string& text) {
    std::vector<unsigned> characters;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if (posix::IsCp932Lead(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
            c = c * 256 + static_cast<unsigned char>(text[++i]);
        } else if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        }
        characters.push_back(c);
    }
    return characters;
}

// Whether name matches pattern, both folded characters: "*" any run of
// characters, "?" exactly one. The last "*" seen is where a failed match
// takes up again, one character further, which finds a match whenever there
// is one.
bool Matches(const std::vector<unsigned>& pattern, const std::vector<unsigned>& name) {
    size_t p = 0;
    size_t n = 0;
    size_t starAt = std::string::npos;
    size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt != std::string::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The code page 932 form of a name on disk, when it has one that names it
// again: every character with an exact form, and the form converting back to
// the same bytes (no character of two that share a form).
bool NameInCp932(const std::string& utf8, std::string& name) {
    const std::wstring wide = posix::Utf8ToWide(utf8);
    name.clear();
    for (const WCHAR c : wide) {
        char bytes[2];
        const int length = posix::WideToCp932(c, false, bytes);
        if (length == 0) return false;
        name.append(bytes, static_cast<size_t>(length));
    }
    std::string back;
    return posix::Cp932ToUtf8(name.data(), name.size(), back) && back == utf8;
}

// Fills entry for the name utf8 in the folder open as folderFd, whose code
// page 932 form is name. False when the entry went away meanwhile.
bool DescribeEntry(int folderFd, const std::string& utf8, const std::string& name,
                   WIN32_FIND_DATAA& entry) {
    memset(&entry, 0, sizeof entry);
    struct stat info;
    if (fstatat(folderFd, utf8.c_str(), &info, 0) == 0) {
        entry.dwFileAttributes =
            S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        if (!S_ISDIR(info.st_mode)) {
            const uint64_t size = static_cast<uint64_t>(info.st_size);
            entry.nFileSizeHigh = static_cast<DWORD>(size >> 32);
            entry.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
        }
    } else if (errno == ENOENT &&
               fstatat(folderFd, utf8.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISLNK(info.st_mode)) {
        // A link that leads nowhere, which Windows lists as the link it is.
        entry.dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
    } else {
        return false;
    }
    entry.ftCreationTime = posix::ToFileTime(info.st_ctim);
    entry.ftLastAccessTime = posix::ToFileTime(info.st_atim);
    entry.ftLastWriteTime = posix::ToFileTime(info.st_mtim);
    memcpy(entry.cFileName, name.data(), name.size());  // at most 255 bytes
    return true;
}

// Where the last component of a code page 932 path starts: after its last
// separator, '\' (a single byte, never the second byte of a double-byte
// character) or '/'.
size_t LastComponentAt(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (posix::IsCp932Lead(static_cast<unsigned char>(path[i]))) {
            ++i;
        } else if (path[i] == '\\' || path[i] == '/') {
            start = i + 1;
        }
    }
    return start;
}

// Takes every entry of the folder that matches the pattern into listing. 1
// when some did; 0 with the last error set.
int ListFolder(LPCSTR fileName, Listing& listing) {
    std::string whole;
    if (!posix::TakePath(fileName, whole)) return 0;
    const std::string path = fileName;
    const size_t start = LastComponentAt(path);
    const std::string folderPart = path.substr(0, start);
    if (folderPart.find_first_of("*?") != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    const std::vector<unsigned> pattern = FoldedCharacters(path.substr(start));
    std::string folder = ".";
    if (!folderPart.empty() && !posix::TakePath(folderPart.c_str(), folder)) return 0;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR) {
            SetLastError(ERROR_PATH_NOT_FOUND);
        } else {
            posix::FailWithErrno(errno, folder);
        }
        return 0;
    }
    std::string name;
    for (;;) {
        errno = 0;
        const struct dirent* found = readdir(dir);
        if (found == nullptr) break;
        const std::string utf8 = found->d_name;
        if (!NameInCp932(utf8, name) || !Matches(pattern, FoldedCharacters(name))) continue;
        WIN32_FIND_DATAA entry;
        if (DescribeEntry(dirfd(dir), utf8, name, entry)) listing.entries.push_back(entry);
    }
    const int readError = errno;
    closedir(dir);
    if (readError != 0) {
        posix::FailWithErrno(readError, folder);
        return 0;
    }
    if (listing.entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return 1;
}

// The listing of a handle FindFirstFileA gave and FindClose did not end;
// null, with ERROR_INVALID_HANDLE, for any other. Called with ListingsLock().
Listing* ListingOf(HANDLE handle) {
    Listing* listing = static_cast<Listing*>(handle);
    if (Listings().count(listing) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return listing;
}

}  // namespace

FILETIME posix::ToFileTime(const struct timespec& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.tv_sec) + 11644473600ull) * 10000000ull +
                           static_cast<uint64_t>(time.tv_nsec) / 100u;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findFileData) {
    Listing* listing = new Listing;
    if (!ListFolder(fileName, *listing)) {
        delete listing;
        return INVALID_HANDLE_VALUE;
    }
    *findFileData = listing->entries[listing->next++];
    std::lock_guard<std::mutex> hold(ListingsLock());
    Listings().insert(listing);
    return listing;
}

BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findFileData) {
    std::lock_guard<std::mutex> hold(ListingsLock());
    Listing* listing = ListingOf(findFile);
    if (listing == nullptr) return FALSE;
    if (listing->next == listing->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findFileData = listing->entries[listing->next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE findFile) {
    std::lock_guard<std::mutex> hold(ListingsLock());
    Listing* listing = ListingOf(findFile);
    if (listing == nullptr) return FALSE;
    Listings().erase(listing);
    delete listing;
    return TRUE;
}

#endif
