// The POSIX layer's table from errno to the Win32 codes callers report.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

// Checks the translation of errno values into Win32 error codes from three sides. One table of
// pairs drives two tests: the first compares the layer's translation with each row, the second
// asks for the message text of each row's code. The other tests provoke real open failures and
// format a code built from an errno directly.
struct ErrnoCase {
    int error;
    DWORD code;
};

// Several errno values may share a code, so the mapping can't be reversed: EACCES, EPERM, EISDIR
// and EBADF all give ERROR_ACCESS_DENIED. A row added here must also have a message text ending in
// CR LF, or EveryMappedCodeHasItsText fails.
const ErrnoCase kCases[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_WRITE_PROTECT},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EIO, ERROR_IO_DEVICE},
    {EPIPE, ERROR_BROKEN_PIPE},
    {EBUSY, ERROR_BUSY},
    {ETXTBSY, ERROR_BUSY},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENXIO, ERROR_PIPE_NOT_CONNECTED},
    // No Win32 counterpart: the application bit and the errno.
    {EMLINK, PLATFORM_ERRNO_CODE_BIT | EMLINK},
};

TEST(ErrnoCodes, Table) {
    for (const ErrnoCase& row : kCases) {
        EXPECT_EQ(row.code, PlatformErrorForErrno(row.error)) << strerror(row.error);
    }
}

TEST(ErrnoCodes, MissingFileOrMissingDirectory) {
    TempDirectory dir;
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(dir.Path("no.bin").c_str(), GENERIC_READ, 0,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    // POSIX open reports ENOENT for a missing directory as well as a missing file, and the table
    // turns ENOENT into ERROR_FILE_NOT_FOUND. The expected ERROR_PATH_NOT_FOUND therefore can't
    // come from the table's ENOENT row alone.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(dir.Path("no/a.bin").c_str(), GENERIC_READ, 0,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
}

TEST(ErrnoCodes, EveryMappedCodeHasItsText) {
    for (const ErrnoCase& row : kCases) {
        char* text = nullptr;
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a pointer to its own buffer in text,
        // hence the cast address and the LocalFree. ASSERT stops before a null text is read.
        ASSERT_NE(0u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                     nullptr, row.code, LANG_USER_DEFAULT,
                                     reinterpret_cast<LPSTR>(&text), 0, nullptr))
            << row.code;
        EXPECT_EQ("\r\n", std::string(text).substr(strlen(text) - 2));
        LocalFree(text);
    }
}

TEST(ErrnoCodes, UnmappedErrnoHasTheLibrarysText) {
    char* text = nullptr;
    // EXDEV has a row in kCases, but with the bit set its text is expected from strerror.
    ASSERT_NE(0u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                 nullptr, PLATFORM_ERRNO_CODE_BIT | EXDEV, LANG_USER_DEFAULT,
                                 reinterpret_cast<LPSTR>(&text), 0, nullptr));
    EXPECT_EQ(std::string(strerror(EXDEV)) + "\r\n", text);
    LocalFree(text);
}

}  // namespace
