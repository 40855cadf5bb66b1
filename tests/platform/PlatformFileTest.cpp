// The Win32 file calls as the code above the platform layer relies on them,
// run on both builds: against the POSIX layer natively and against the
// system (wine) on Windows, so the layer is held to the system's behaviour.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Windows' rule: a second open succeeds when each handle shares every kind
// of access the other one asks for.
bool MayOpenBeside(DWORD firstAccess, DWORD firstShare, DWORD access, DWORD share) {
    const auto covers = [](DWORD wanted, DWORD shared) {
        return (!(wanted & GENERIC_READ) || (shared & FILE_SHARE_READ)) &&
               (!(wanted & GENERIC_WRITE) || (shared & FILE_SHARE_WRITE));
    };
    return covers(access, firstShare) && covers(firstAccess, share);
}

TEST(PlatformFiles, ShareModeMatrix) {
    TempDirectory dir;
    const std::string path = dir.Path("a.bin");
    WriteWholeFile(path, "abc");
    const DWORD accesses[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    const DWORD shares[] = {0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE};
    for (const DWORD firstAccess : accesses) {
        for (const DWORD firstShare : shares) {
            HANDLE first = Open(path, firstAccess, firstShare, OPEN_EXISTING);
            ASSERT_NE(INVALID_HANDLE_VALUE, first);
            for (const DWORD access : accesses) {
                for (const DWORD share : shares) {
                    HANDLE second = Open(path, access, share, OPEN_EXISTING);
                    const bool expected = MayOpenBeside(firstAccess, firstShare, access, share);
                    EXPECT_EQ(expected, second != INVALID_HANDLE_VALUE)
                        << "first access " << std::hex << firstAccess << " share " << firstShare
                        << ", second access " << access << " share " << share;
                    if (second != INVALID_HANDLE_VALUE) {
                        CloseHandle(second);
                    } else {
                        EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
                    }
                }
            }
            CloseHandle(first);
        }
    }
    // A refused CREATE_ALWAYS leaves the file as it was.
    HANDLE reader = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
    CloseHandle(reader);
    EXPECT_EQ("abc", ReadWholeFile(path));
}

// Positions beyond 4 GiB go through the high part; a sparse file makes them
// cheap.
// The success code tells whether the name was taken before the call, which
// a writer uses to skip checking and emptying a file it has just made; the
// contents are kept or emptied as the disposition says.
TEST(PlatformFiles, CreationTellsWhetherTheFileWasThere) {
    struct Row {
        const char* what;
        DWORD disposition;
        bool exists;
        DWORD error;
        const char* contents;  // after the call; null when it fails
    };
    const Row rows[] = {
        {"CREATE_ALWAYS, new", CREATE_ALWAYS, false, ERROR_SUCCESS, ""},
        {"CREATE_ALWAYS, taken", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"OPEN_ALWAYS, new", OPEN_ALWAYS, false, ERROR_SUCCESS, ""},
        {"OPEN_ALWAYS, taken", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "abc"},
        {"CREATE_NEW, new", CREATE_NEW, false, ERROR_SUCCESS, ""},
        {"CREATE_NEW, taken", CREATE_NEW, true, ERROR_FILE_EXISTS, nullptr},
        {"OPEN_EXISTING, missing", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const Row& row : rows) {
        TempDirectory dir;
        const std::string path = dir.Path("a.bin");
        if (row.exists) WriteWholeFile(path, "abc");
        SetLastError(ERROR_INVALID_PARAMETER);
        HANDLE file = Open(path, GENERIC_WRITE, FILE_SHARE_READ, row.disposition);
        const DWORD error = GetLastError();
        EXPECT_EQ(row.contents != nullptr, file != INVALID_HANDLE_VALUE) << row.what;
        EXPECT_EQ(row.error, error) << row.what;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (row.contents != nullptr) {
            EXPECT_EQ(row.contents, ReadWholeFile(path)) << row.what;
        }
    }
}

TEST(PlatformFiles, SplitsPositionsIntoLowAndHighParts) {
    TempDirectory dir;
    HANDLE file = Open(dir.Path("big.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LONG high = 1;
    EXPECT_EQ(0x00000010u, SetFilePointer(file, 0x10, &high, FILE_BEGIN));
    EXPECT_EQ(1, high);
    ASSERT_TRUE(SetEndOfFile(file));
    DWORD sizeHigh = 0;
    EXPECT_EQ(0x00000010u, GetFileSize(file, &sizeHigh));
    EXPECT_EQ(1u, sizeHigh);

    // A low part of all ones is told from a failure by the last error.
    high = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    EXPECT_EQ(0xFFFFFFFFu, SetFilePointer(file, -1, &high, FILE_BEGIN));
    EXPECT_EQ(0, high);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    // From the end, backwards across the 4 GiB border.
    high = -1;
    EXPECT_EQ(0xFFFFFFF0u, SetFilePointer(file, -0x20, &high, FILE_END));
    EXPECT_EQ(0, high);
    // Without a high part the distance is a signed 32-bit value. (Whether a
    // result beyond 4 GiB then fails differs between Windows and wine; the
    // callers never ask for one.)
    EXPECT_EQ(0xFFFFFFE0u, SetFilePointer(file, -0x10, nullptr, FILE_CURRENT));
    // Before the first byte.
    high = 0;
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, -1, nullptr, FILE_BEGIN));
    EXPECT_EQ(ERROR_NEGATIVE_SEEK, GetLastError());
    CloseHandle(file);
}

struct Identity {
    DWORD volume;
    DWORD high;
    DWORD low;
    bool operator==(const Identity& other) const {
        return volume == other.volume && high == other.high && low == other.low;
    }
};

Identity IdentityOf(const std::string& path) {
    HANDLE file = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_NE(INVALID_HANDLE_VALUE, file) << path;
    BY_HANDLE_FILE_INFORMATION information;
    EXPECT_TRUE(GetFileInformationByHandle(file, &information));
    CloseHandle(file);
    return Identity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                    information.nFileIndexLow};
}

TEST(PlatformFiles, IdentityNamesTheFileNotThePath) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("a.bin"), "abc");
    WriteWholeFile(dir.Path("b.bin"), "abc");
    std::filesystem::create_hard_link(dir.Path("a.bin"), dir.Path("link.bin"));
    std::filesystem::create_directory(dir.Path("sub"));

    EXPECT_TRUE(IdentityOf(dir.Path("a.bin")) == IdentityOf(dir.Path("a.bin")));
    EXPECT_TRUE(IdentityOf(dir.Path("a.bin")) == IdentityOf(dir.Path("link.bin")));
    EXPECT_TRUE(IdentityOf(dir.Path("a.bin")) == IdentityOf(dir.Path("sub/../a.bin")));
    EXPECT_FALSE(IdentityOf(dir.Path("a.bin")) == IdentityOf(dir.Path("b.bin")));

    HANDLE file = Open(dir.Path("a.bin"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    BY_HANDLE_FILE_INFORMATION information;
    ASSERT_TRUE(GetFileInformationByHandle(file, &information));
    EXPECT_EQ(3u, information.nFileSizeLow);
    EXPECT_EQ(0u, information.nFileSizeHigh);
    EXPECT_EQ(2u, information.nNumberOfLinks);
    CloseHandle(file);
    EXPECT_FALSE(GetFileInformationByHandle(file, &information)) << "a closed handle";
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

// A file written through one handle is flushed through a second one, from
// another thread, as the join flushes its rebuilt file behind its writes,
// with its times or its bytes alone; a handle without write access cannot
// flush either way.
TEST(PlatformFiles, FlushesThroughASecondHandleWithWriteAccess) {
    TempDirectory dir;
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE writer = Open(dir.Path("a.tmp"), GENERIC_WRITE, all, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    HANDLE flusher = Open(dir.Path("a.tmp"), GENERIC_WRITE, all, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, flusher);
    HANDLE reader = Open(dir.Path("a.tmp"), GENERIC_READ, all, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    const std::string block(65536, 'b');
    BOOL flushed = FALSE;
    std::thread flushing([&] {
        flushed = TRUE;
        for (int i = 0; i < 8; ++i) {
            const BOOL once = i % 2 ? PlatformFlushFileData(flusher) : FlushFileBuffers(flusher);
            flushed = once && flushed;
        }
    });
    for (int i = 0; i < 64; ++i) {
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(writer, block.data(), 65536, &done, nullptr));
    }
    flushing.join();
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(FlushFileBuffers(flusher));
    EXPECT_FALSE(FlushFileBuffers(reader));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_FALSE(PlatformFlushFileData(reader));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    CloseHandle(reader);
    CloseHandle(flusher);
    CloseHandle(writer);
    EXPECT_EQ(64u * 65536u, ReadWholeFile(dir.Path("a.tmp")).size());
}

// Every code the layer reports, or the code above it sets, has a message
// text that ends its line. (ERROR_FILE_TOO_LARGE, which only the POSIX layer
// reports, is checked with its table: wine has no text for it.)
TEST(PlatformErrors, EveryCodeHasItsText) {
    const DWORD codes[] = {
        ERROR_SUCCESS,
        ERROR_FILE_NOT_FOUND,
        ERROR_PATH_NOT_FOUND,
        ERROR_TOO_MANY_OPEN_FILES,
        ERROR_ACCESS_DENIED,
        ERROR_INVALID_HANDLE,
        ERROR_NOT_ENOUGH_MEMORY,
        ERROR_WRITE_PROTECT,
        ERROR_SHARING_VIOLATION,
        ERROR_FILE_EXISTS,
        ERROR_INVALID_PARAMETER,
        ERROR_BROKEN_PIPE,
        ERROR_DISK_FULL,
        ERROR_INSUFFICIENT_BUFFER,
        ERROR_INVALID_NAME,
        ERROR_NEGATIVE_SEEK,
        ERROR_BUSY,
        ERROR_ALREADY_EXISTS,
        ERROR_PIPE_NOT_CONNECTED,
        ERROR_FILENAME_EXCED_RANGE,
        ERROR_MR_MID_NOT_FOUND,
        ERROR_NO_UNICODE_TRANSLATION,
        ERROR_IO_DEVICE,
        ERROR_CANT_RESOLVE_FILENAME,
    };
    for (const DWORD code : codes) {
        char* text = nullptr;
        const DWORD length = FormatMessageA(
            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                FORMAT_MESSAGE_ALLOCATE_BUFFER,
            nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&text), 0, nullptr);
        ASSERT_GT(length, 2u) << "code " << code;
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(length, static_cast<DWORD>(lstrlenA(text)));
        EXPECT_EQ("\r\n", std::string(text + length - 2)) << "code " << code;
        LocalFree(text);
    }
}

}  // namespace
