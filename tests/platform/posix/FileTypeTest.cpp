// GetFileType of the POSIX layer: the answer Windows gives for each kind of
// file, so that code above it tells a disk file from a device or a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

struct TypeRow {
    const char* what;
    std::string path;
    DWORD type;
};

TEST(GetFileType, WindowsAnswerForEachKindOfFile) {
    TempDirectory dir;
    const std::string regular = dir.Path("regular.bin");
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const TypeRow rows[] = {
        {"regular file", regular, FILE_TYPE_DISK},
        {"character device", "/dev/null", FILE_TYPE_CHAR},
        {"link to a character device", dir.Path("null"), FILE_TYPE_CHAR},
        {"FIFO", fifo, FILE_TYPE_PIPE},
    };
    ASSERT_EQ(0, symlink("/dev/null", rows[2].path.c_str()));
    for (const TypeRow& row : rows) {
        // Read and write: a FIFO opened so waits for no other end.
        HANDLE file = CreateFileA(row.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << row.what << ": error " << GetLastError();
        EXPECT_EQ(row.type, GetFileType(file)) << row.what;
        CloseHandle(file);
    }
}

TEST(GetFileType, UnknownForHandleThatIsNoFile) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FILE_TYPE_UNKNOWN, GetFileType(INVALID_HANDLE_VALUE));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

}  // namespace
