// The one place that decides which system we are on.
//
// On Windows this is the system's own Win32 headers. Elsewhere it declares a
// small POSIX implementation of exactly the Win32 calls the rest of the code
// makes, with the Windows semantics that code relies on: handle values, share
// modes within the process, 64-bit file positions, Win32 error codes from
// GetLastError and their English system message texts from FormatMessageA.
#ifndef KERFCUT_PLATFORM_PLATFORM_H
#define KERFCUT_PLATFORM_PLATFORM_H

#ifdef _WIN32

// winsock2.h (htonl, ntohl) brings windows.h with it, in the order it needs.
#include <winsock2.h>

// CommandLineToArgvW; it needs windows.h before it.
#include <shellapi.h>

// Windows gives a process what the command expects of it from the start:
// its arguments in the ANSI code page, a console that shows it. Nothing to
// set up.
inline void PlatformSetUpProcess(int, char**) {}

// Windows' file systems keep a name in UTF-16: its length is the count of
// UTF-16 units of the code page 932 text.
inline int PlatformFileNameLength(const char* name) {
    const int units = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    return units > 0 ? units - 1 : -1;
}
// Windows' WriteFile hands every byte to the system before it returns, one
// request a call, and a request costs mostly per request, whatever its size
// (under wine each is a write(2), and on Linux a page-cache folio of its
// size). So the writer of a file opened for writing only with
// FILE_FLAG_SEQUENTIAL_SCAN writes through PlatformWriteFile, which gathers
// small writes and hands them to the system in larger requests, as the POSIX
// layer's WriteFile does for such a handle (WindowsGather.cpp). One handle
// of the process gathers at a time; its gathered bytes are handed over
// before another handle gathers, before a write too large to gather, and by
// PlatformHandOverWrites, which the writer calls before any other call on
// the handle that would see them (its size) and before it closes it. A
// failed hand-over fails the call that made it, and the gathered bytes are
// lost: the writer's later writes must not look written (CvkWinWritableFile
// keeps that error).
BOOL PlatformWriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten);
BOOL PlatformHandOverWrites(HANDLE file);
DWORD PlatformGatheredBytes(HANDLE file);
// Windows flushes a file's bytes with its times or not at all.
inline BOOL PlatformFlushFileData(HANDLE file) { return FlushFileBuffers(file); }

#else

#include <arpa/inet.h>  // htonl, ntohl
#include <stdarg.h>
#include <stdint.h>

#define WINAPI

typedef void* HANDLE;
typedef void* HLOCAL;
typedef int BOOL;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uintptr_t DWORD_PTR;
typedef DWORD_PTR* PDWORD_PTR;
typedef int32_t LONG;
typedef LONG* PLONG;
typedef DWORD* LPDWORD;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BOOL* LPBOOL;
typedef unsigned int UINT;
typedef unsigned char BYTE;

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u

#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)

// Win32 error codes this layer reports, and those the code above it sets.
#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NO_MORE_FILES 18u
#define ERROR_NOT_SAME_DEVICE 17u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_HANDLE_EOF 38u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_BROKEN_PIPE 109u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_NEGATIVE_SEEK 131u
#define ERROR_BUSY 170u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_NO_DATA 232u
#define ERROR_PIPE_NOT_CONNECTED 233u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_FILE_TOO_LARGE 223u
#define ERROR_MR_MID_NOT_FOUND 317u
#define ERROR_NO_UNICODE_TRANSLATION 1113u
#define ERROR_IO_DEVICE 1117u
#define ERROR_CANT_RESOLVE_FILENAME 1921u

// An errno with no Win32 counterpart is reported as this bit (the bit Windows
// leaves to applications) combined with the errno value; FormatMessageA gives
// the C library's text for it.
#define PLATFORM_ERRNO_CODE_BIT 0x20000000u

// The Win32 code this layer reports for an errno left by a call that names no
// path (ENOENT is then ERROR_FILE_NOT_FOUND).
DWORD PlatformErrorForErrno(int error);

// The file times of BY_HANDLE_FILE_INFORMATION: 100-nanosecond intervals
// since 1601, in two halves.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// What GetFileInformationByHandle tells of an open file. The volume serial
// number and the 64-bit file index together name the file: two handles with
// equal values are open on the same file, whichever names were used to open
// them (hard links, symbolic links).
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
typedef BY_HANDLE_FILE_INFORMATION* LPBY_HANDLE_FILE_INFORMATION;

// The ANSI code page, for WideCharToMultiByte: here always code page 932,
// the code page of every text and path the code above this layer holds.
#define CP_ACP 0u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define MB_ERR_INVALID_CHARS 0x00000008u

// The exit code of a process that a console control event (Ctrl-C) ended.
#define STATUS_CONTROL_C_EXIT 0xC000013Au
// The console control events a handler is called with.
#define CTRL_C_EVENT 0u
#define CTRL_BREAK_EVENT 1u
#define CTRL_CLOSE_EVENT 2u
#define CTRL_LOGOFF_EVENT 5u
#define CTRL_SHUTDOWN_EVENT 6u
typedef BOOL(WINAPI* PHANDLER_ROUTINE)(DWORD controlType);

// Folder listings. FindFirstFileA takes a path whose last component may hold
// the wildcards "*" (any run of characters, none included) and "?" (one
// character, a double-byte one too), and gives the first entry of that
// folder whose name matches, ASCII letters matching in either case as on
// Windows' file systems; a component without wildcards matches that one
// name. A wildcard in a folder's name is refused with ERROR_INVALID_NAME.
// The entries come in the file system's order, as on Windows, "." and ".."
// included where they match; FindNextFileA gives the next one until none is
// left (FALSE with ERROR_NO_MORE_FILES), and FindClose ends the listing (a
// find handle is no file handle: CloseHandle refuses it). No match is
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND, a missing folder
// ERROR_PATH_NOT_FOUND. Here the listing is taken whole when it starts.
// Each entry: cFileName, the name in code page 932; dwFileAttributes as
// GetFileAttributesA gives them for that name; the size of what the name
// leads to (0 for a folder); its times as GetFileInformationByHandle gives
// them; cAlternateFileName empty, as Windows leaves it for a name without a
// short form. A name on disk whose code page 932 form would not name it
// again (not UTF-8, or a character the code page lacks, such as an accented
// letter) is left out: no path this layer takes could open it.
#define MAX_PATH 260
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findFileData);
BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findFileData);
BOOL WINAPI FindClose(HANDLE findFile);

// What GetFileType tells of an open file.
#define FILE_TYPE_UNKNOWN 0u
#define FILE_TYPE_DISK 1u
#define FILE_TYPE_CHAR 2u
#define FILE_TYPE_PIPE 3u

struct CRITICAL_SECTION {
    void* mutex;  // a recursive mutex owned by the section
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

// Files. A path is code page 932 text, as Windows' ANSI calls take it, and
// reaches the file system in UTF-8. '\' and '/' separate where Windows sees
// them: a 0x5C that is the second byte of a double-byte character is part of
// that character. A path that is not code page 932 text (a lead byte
// without its second byte, a pair the code page does not define) is
// refused with ERROR_INVALID_NAME. Opening never waits, as opening a named
// pipe on Windows never waits for its server: a FIFO opens at once for
// reading, and for writing only while a reader has it open, else
// ERROR_PIPE_NOT_CONNECTED. CREATE_NEW never follows a symbolic link: a link
// at the name, even one that leads nowhere, is a name that exists
// (ERROR_FILE_EXISTS).
//
// ReadFile on a disk file gives every byte asked for up to the file's end.
// On a pipe, a FIFO, a socket or a terminal it returns what has arrived once
// at least one byte has, as Windows' ReadFile on a pipe or a console does. A
// FIFO's read waits for a writer first: 0 bytes (the end) only once a writer
// has opened it and every writer has closed it again, never while none has
// come yet.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh,
                            DWORD moveMethod);
// Moves the end of the file to the handle's position. A file made longer
// gets the room for its new bytes at once (posix_fallocate), as on Windows:
// where there is none (a full disk, ERROR_DISK_FULL) it keeps its size.
BOOL WINAPI SetEndOfFile(HANDLE file);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL WINAPI CloseHandle(HANDLE object);
// Puts the file's bytes, whichever handle wrote them, and its size on the
// disk before it returns (fsync). As on Windows, the handle must have write
// access (else ERROR_ACCESS_DENIED), and it may be another thread's, or a
// second handle of a file another handle writes meanwhile.
BOOL WINAPI FlushFileBuffers(HANDLE file);
// FlushFileBuffers for the file's bytes and what it takes to read them back
// (its size), leaving the rest of what the file system keeps of it (its
// times) to the next FlushFileBuffers (fdatasync): for flushes made while
// the file is still written, lighter where the system would otherwise
// commit a change of the times alone. The same errors as FlushFileBuffers;
// on Windows it is FlushFileBuffers.
BOOL PlatformFlushFileData(HANDLE file);
// Hands the writes a handle gathered (FILE_FLAG_SEQUENTIAL_SCAN) to the
// system, so that every byte WriteFile took through it has been taken by the
// system too, as on Windows, where WriteFile gathers nothing: FALSE, with the
// last error saying why (ERROR_DISK_FULL), when they could not all be
// written, which fails the handle's later writes too. Far lighter than
// FlushFileBuffers: nothing waits for the disk. On Windows the gathering is
// PlatformWriteFile's, with the same calls.
BOOL PlatformHandOverWrites(HANDLE file);
// How many of the bytes WriteFile took through the handle wait, gathered, to
// be handed to the system: bytes the system has not taken yet. 0 for a
// handle that gathers nothing.
DWORD PlatformGatheredBytes(HANDLE file);
// The writes of a handle that gathers (FILE_FLAG_SEQUENTIAL_SCAN): WriteFile
// itself gathers them here; on Windows this call does.
inline BOOL PlatformWriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite,
                              LPDWORD bytesWritten) {
    return WriteFile(file, buffer, bytesToWrite, bytesWritten, nullptr);
}
// Refused with ERROR_SHARING_VIOLATION while a handle of this process holds
// the file without FILE_SHARE_DELETE, as Windows refuses it.
BOOL WINAPI DeleteFileA(LPCSTR fileName);
// Renames within one file system. Without MOVEFILE_REPLACE_EXISTING an
// existing newFileName is refused with ERROR_ALREADY_EXISTS and left as it
// was; with it, a file of that name (never a directory) is replaced at once.
// With MOVEFILE_WRITE_THROUGH it returns only once the rename is on the disk:
// the folder of newFileName is synced after the rename (where a file system
// cannot sync a folder, the rename stands and the call succeeds).
BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL of what the name leads
// to; FILE_ATTRIBUTE_REPARSE_POINT for a symbolic link that leads nowhere,
// which Windows too reports as the link it is; INVALID_FILE_ATTRIBUTES with
// the last error set when nothing of that name can be found.
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
// The folder for temporary files, with a separator at its end, as code page
// 932 text: TMPDIR when it is set, an absolute path and has a code page 932
// form, else "/tmp/". As on Windows: the length without the NUL when it fits
// in bufferLength, else the size buffer must have (the NUL counted), buffer
// then unchanged.
DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer);
// Volume serial number: the file system's device number folded to 32 bits;
// file index: its inode number; size, link count and times from the inode;
// the attributes FILE_ATTRIBUTE_DIRECTORY for a folder, else
// FILE_ATTRIBUTE_NORMAL.
BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
// The answers Windows gives: FILE_TYPE_DISK for a regular file, a directory
// and a block device, FILE_TYPE_CHAR for a character device (/dev/null is
// NUL), FILE_TYPE_PIPE for a FIFO and a socket, for a file this layer opened
// and for a standard handle; FILE_TYPE_UNKNOWN with the last error set when
// the handle is neither.
DWORD WINAPI GetFileType(HANDLE file);

// The standard handles, for GetFileType, GetConsoleMode and WriteFile:
// standard input, output and error (descriptors 0, 1 and 2). WriteFile
// writes bytes as they are to standard output or error (a reader that has
// gone makes it fail with ERROR_BROKEN_PIPE, as Windows fails with it or
// ERROR_NO_DATA); nothing reads or closes through them, and the text the C
// library's streams carry goes through those streams.
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)
HANDLE WINAPI GetStdHandle(DWORD stdHandle);
// Succeeds, as Windows does for a console, when the handle is a standard
// handle whose descriptor is a terminal (mode 0: no console modes here);
// else fails with ERROR_INVALID_HANDLE, as Windows does for a handle that is
// no console (a pipe, a file, NUL).
BOOL WINAPI GetConsoleMode(HANDLE console, LPDWORD mode);

// Milliseconds since an arbitrary start that does not move with the time of
// day (CLOCK_MONOTONIC): for rates, never for dates.
typedef uint64_t ULONGLONG;
ULONGLONG WINAPI GetTickCount64(void);

// Volumes, for the room a file will have before it is written.
typedef union {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    uint64_t QuadPart;
} ULARGE_INTEGER;
typedef ULARGE_INTEGER* PULARGE_INTEGER;
// The bytes free for this process, the volume's size and its free bytes, on
// the volume that holds the folder directoryName (statvfs).
BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                                PULARGE_INTEGER totalNumberOfBytes,
                                PULARGE_INTEGER totalNumberOfFreeBytes);
// The root of the volume that holds fileName. Here the name itself: statfs
// takes any path on a volume, so no mount point is looked for.
BOOL WINAPI GetVolumePathNameA(LPCSTR fileName, LPSTR volumePathName, DWORD bufferLength);
// Of what Windows tells of a volume, the file system's name alone, as
// Windows names it for the volume that holds rootPathName (statfs): "FAT32"
// for a FAT file system (the Linux driver serves FAT12, FAT16 and FAT32 alike
// with files below 4 GiB), "exFAT", "NTFS", and the Linux name in capitals
// for a few others ("EXT4", "TMPFS"), the magic number in hexadecimal for
// the rest; every other output is left as it is.
BOOL WINAPI GetVolumeInformationA(LPCSTR rootPathName, LPSTR volumeNameBuffer, DWORD volumeNameSize,
                                  LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength,
                                  LPDWORD fileSystemFlags, LPSTR fileSystemNameBuffer,
                                  DWORD fileSystemNameSize);

// The command line. Here it is made of the process's own arguments, decoded
// from UTF-8 (what is not UTF-8 becomes U+FFFD) and quoted so that
// CommandLineToArgvW gives them back; the array CommandLineToArgvW returns is
// freed with LocalFree. WideCharToMultiByte converts to code page 932 with
// Windows' table: without WC_NO_BEST_FIT_CHARS a character the code page
// lacks may become a look-alike (U+00A5 a backslash, an accented letter the
// plain one); what has no form becomes the default character ('?') and sets
// *usedDefaultChar.
LPWSTR WINAPI GetCommandLineW(void);
LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* count);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength,
                               LPSTR bytes, int byteLength, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);
// MultiByteToWideChar converts code page 932 (CP_ACP or 932) to wide
// characters with Windows' table, one WCHAR for each character (every
// character of the code page is in the Basic Multilingual Plane). Only the
// strict form is here, with MB_ERR_INVALID_CHARS: a text that is not code
// page 932 (a lead byte without its second byte, a pair the code page does
// not define) fails with ERROR_NO_UNICODE_TRANSLATION. A length of -1
// converts up to and with the terminating NUL; a wideLength of 0 asks for
// the length alone.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteLength,
                               LPWSTR wide, int wideLength);

// Sets the process up as the Win32 calls of this layer need it, so that it
// behaves as a Windows process with the ANSI code page 932 would:
// - argv[0] to argv[argc - 1] become the code page 932 form of the wide
//   command line, made as Windows' C runtime makes them (best fit, '?' for
//   what has no form), so CommandLineToArgvW of GetCommandLineW tells which
//   of them did not arrive exactly;
// - on a terminal whose user's locale (LC_ALL, LC_CTYPE, LANG) has the
//   character set UTF-8, stdout and stderr become streams that show the code
//   page 932 text written to them in UTF-8; pipes, files and other terminals
//   get the code page 932 bytes (the process's locale stays "C");
// - a write beyond the process's file size limit fails with
//   ERROR_FILE_TOO_LARGE instead of ending the process (SIGXFSZ is ignored);
// - a write to a pipe whose reader has gone fails instead of ending it
//   (SIGPIPE is ignored; Windows has no such signal);
// - the process may keep as many files open as the system's hard limit
//   allows, not only the soft one, as Windows bounds handles by memory alone.
// Called once, first thing in main, before any other call of this layer and
// before anything is printed.
void PlatformSetUpProcess(int argc, char** argv);

// Console control. The signals that stand for a console's events are handled
// as Windows handles the events: SIGINT (Ctrl-C at the terminal) is
// CTRL_C_EVENT, SIGHUP (the terminal went away) is CTRL_CLOSE_EVENT, and
// SIGTERM (the request to end that the system sends every process when it
// shuts down, and kill sends by default) is CTRL_SHUTDOWN_EVENT. The first
// handler added starts a thread of this layer that waits for them (sigwait);
// they are blocked in the calling thread, so that every thread it starts
// afterwards leaves them to that one: add the first handler before any other
// thread is started. On a signal the handlers are called on that thread, the
// last added first, until one returns TRUE, while the other threads run on,
// as on Windows. A handler may take locks and call this layer. A process
// that no handler keeps running ends by the signal itself (its default
// action), and so does ExitProcess(STATUS_CONTROL_C_EXIT) called by a
// handler: where Windows gives the code Ctrl-C gives, this system's callers
// see the death by the signal. Only CTRL_C_EVENT can be kept from ending the
// process (a handler that returns TRUE, or a null handler added, which makes
// the process ignore Ctrl-C). A signal the process was started with ignored
// (a background job's SIGINT, nohup's SIGHUP) stays ignored, and while no
// handler was ever added every signal keeps its default action.
BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
// Ends the process with exitCode at once; see SetConsoleCtrlHandler for the
// exit of a handler.
void WINAPI ExitProcess(UINT exitCode);

// Errors and their texts.
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD errorCode);
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                            LPSTR buffer, DWORD size, va_list* arguments);
HLOCAL WINAPI LocalFree(HLOCAL memory);

// ANSI strings.
int WINAPI lstrlenA(LPCSTR string);
LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source);
LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source);
// Whether testChar starts a double-byte character of the code page; only
// code page 932 is known here (lead bytes 0x81-0x9F and 0xE0-0xFC, as in
// Windows' table), any other gives FALSE.
BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE testChar);

// The calling process (a pseudo handle) and the processors it may run on:
// bit i of the process mask stands for one processor of its affinity.
HANDLE WINAPI GetCurrentProcess(void);
BOOL WINAPI GetProcessAffinityMask(HANDLE process, PDWORD_PTR processAffinityMask,
                                   PDWORD_PTR systemAffinityMask);

// Critical sections: recursive, one owner thread at a time.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);

// Slim locks, condition variables and the spin-wait hint.
#include "platform/PosixSync.h"

#endif

// The longest name of one file, one component of a path, that the system's
// file systems take, in the units PlatformFileNameLength counts: 255 UTF-16
// units on Windows, 255 bytes of UTF-8 on Linux.
#define PLATFORM_MAX_FILE_NAME_LENGTH 255

// The length of name, one component of a path in code page 932, in the form
// the system stores it: on Windows the count of its UTF-16 units, elsewhere
// the count of bytes of its UTF-8 form, the units in which each limits a name
// (PLATFORM_MAX_FILE_NAME_LENGTH); -1 when name is not code page 932 text.
// Nothing is asked of any file system: a name that fits may still be refused
// by one with a lower limit (wine, for one, keeps Linux's limit in bytes).
int PlatformFileNameLength(const char* name);

#endif
