// What the files of the POSIX layer share among themselves and nothing above
// platform/ sees: the step from an errno to the last error, plain reads, the
// POSIX form of a path argument, the conversions of code page 932, the open
// files of this process with their registry and the hand-over of gathered
// writes, and the share check of a name's file against the open handles.
#ifndef KERFCUT_PLATFORM_POSIXINTERNAL_H
#define KERFCUT_PLATFORM_POSIXINTERNAL_H

#ifndef _WIN32

#include <sys/stat.h>
#include <sys/types.h>

#include <mutex>
#include <set>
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

// The POSIX form of a Win32 path argument, a code page 932 text: every '\'
// that Windows reads as a separator (a single-byte 0x5C, never the second
// byte of a double-byte character) turned into '/', then the whole in UTF-8.
// False when there is none (null or empty: ERROR_PATH_NOT_FOUND) or it is
// not code page 932 text (ERROR_INVALID_NAME).
bool TakePath(LPCSTR fileName, std::string& path);

// Whether byte starts a double-byte character of code page 932.
bool IsCp932Lead(unsigned char byte);

// The UTF-8 form of length bytes of code page 932 text, as Windows maps the
// code page to Unicode; false when they are not code page 932 text (a lead
// byte without its second byte, a pair the code page does not define).
bool Cp932ToUtf8(const char* text, size_t length, std::string& utf8);

// Puts the code page 932 form of wide into bytes (room for 2) and returns
// its length: the exact form, else, with bestFit, Windows' best-fit
// character; 0 when there is none.
int WideToCp932(WCHAR wide, bool bestFit, char* bytes);

// The wide command line of a process started with arguments (each ended by
// a NUL, as the system lists them): each decoded from UTF-8 and quoted so
// that CommandLineToArgvW gives it back.
std::wstring WideCommandLine(const std::string& arguments);

// Replaces argv[0] to argv[argc - 1] by the code page 932 form of the
// arguments of commandLine (GetCommandLineW's), made as Windows' C runtime
// makes them; the texts are held for the life of the process.
void TakeAnsiArguments(LPCWSTR commandLine, int argc, char** argv);

// Puts streams that show code page 932 in UTF-8 in the place of stdout and
// stderr where they are terminals of a UTF-8 locale.
void SetUpConsole();

// The wide text of UTF-8 bytes; what is not UTF-8 becomes U+FFFD, as Windows
// decodes a UTF-8 command line.
std::wstring Utf8ToWide(const std::string& utf8);

// An open file of this process, the record a HANDLE of CreateFileA points to.
struct OpenFile {
    int fd;
    dev_t device;
    ino_t inode;
    DWORD access;
    DWORD share;
    // Whether a read returns what has arrived rather than waiting for every
    // byte asked for (a pipe, a FIFO, a socket, a terminal), and whether a
    // read first waits for a writer (a FIFO).
    bool streams;
    bool awaitsWriter;
    // Read-ahead: the bytes ahead[next, end) are the file's next ones; the
    // descriptor's offset is end - next bytes beyond the handle's position.
    bool readsAhead;
    unsigned char* ahead;
    size_t next;
    size_t end;
    // Whether small writes are gathered; the errno of gathered bytes that
    // could not be handed over, or 0.
    bool gathers;
    int gatherError;
    // The file size limit of the process when the handle was opened, for a
    // gathering handle.
    uint64_t sizeLimit;
};

// What a call does to the files, which decides whether the gathered writes
// must reach the file first.
enum Effect {
    kLooks,    // reads or asks about its handle's file
    kChanges,  // changes a file, its size or a name
};

// The lock of the registry and of the gathered writes, with the gatherError
// of the records they hold: whoever reads or changes them holds it.
std::mutex& RegistryLock();

// The open files of this process, the handles CreateFileA gave and
// CloseHandle has not closed yet; under RegistryLock().
std::set<OpenFile*>& Registry();

// The open file of a handle; null (with ERROR_INVALID_HANDLE set) when it is
// not one of them. Called with RegistryLock() held.
OpenFile* LookUp(HANDLE handle);

// Looks a handle up among the open files, with what it gathered or another
// handle gathered handed over where the call's effect asks for it; null
// (with ERROR_INVALID_HANDLE set) when it is not one of them, or with the
// hand-over's error.
OpenFile* FindFile(HANDLE handle, Effect effect = kLooks);

// FindFile for a call that needs the access the handle was opened with:
// null with ERROR_ACCESS_DENIED when the handle lacks it.
OpenFile* FindFileWith(HANDLE handle, DWORD access, Effect effect = kLooks);

// Hands the gathered writes over when a call with this effect on file must
// see them or follow them; called with RegistryLock() held.
bool HandOverGatheredFor(const OpenFile* file, Effect effect);

// Hands the gathered writes over when they are file's; called with
// RegistryLock() held. False, with the last error set, when they could not
// all be written.
bool HandOverGatheredOf(const OpenFile* file);

// Hands the writes a handle gathered to the system, as every call that
// changes a file or a name must first; false, with the last error set, when
// they could not all be written.
bool HandOverWrites();

// Whether a handle of this process holds the file without sharing deletion,
// which on Windows keeps it from being deleted, renamed or replaced.
bool HeldWithoutDeleteShare(const struct stat& info);

// 100-nanosecond intervals since 1601 of a POSIX time, as FILETIME holds them.
FILETIME ToFileTime(const struct timespec& time);

// The descriptor of a standard handle (GetStdHandle); -1 for any other.
int StandardDescriptor(HANDLE handle);

}  // namespace posix

#endif

#endif
