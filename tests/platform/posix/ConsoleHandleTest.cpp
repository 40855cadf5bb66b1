// The standard handles of the POSIX layer: a terminal is a console as a
// Windows console handle is, while NUL, a pipe and a file are not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

struct StandardRow {
    const char* what;
    int fd;  // put in the place of standard input while it is asked
    DWORD type;
    bool console;
};

TEST(GetConsoleMode, ConsoleOnlyForATerminal) {
    TempDirectory dir;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(0, grantpt(terminal));
    ASSERT_EQ(0, unlockpt(terminal));
    const int terminalSide = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminalSide, 0);
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    const int null = open("/dev/null", O_RDONLY);
    const int file = open(dir.Path("file").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(null, 0);
    ASSERT_GE(file, 0);
    const StandardRow rows[] = {
        {"terminal", terminalSide, FILE_TYPE_CHAR, true},
        {"/dev/null, NUL", null, FILE_TYPE_CHAR, false},
        {"pipe", pipeEnds[0], FILE_TYPE_PIPE, false},
        {"file", file, FILE_TYPE_DISK, false},
    };
    const int savedInput = dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (const StandardRow& row : rows) {
        ASSERT_EQ(STDIN_FILENO, dup2(row.fd, STDIN_FILENO));
        EXPECT_EQ(row.type, GetFileType(input)) << row.what;
        DWORD mode = 1;
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(row.console ? TRUE : FALSE, GetConsoleMode(input, &mode)) << row.what;
        if (!row.console) {
            EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError()) << row.what;
        }
    }
    dup2(savedInput, STDIN_FILENO);
    for (int fd : {savedInput, terminal, terminalSide, pipeEnds[0], pipeEnds[1], null, file}) {
        close(fd);
    }
}

TEST(GetStdHandle, ThreeHandlesThatAreNoFilesOfTheLayer) {
    HANDLE handles[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                        GetStdHandle(STD_ERROR_HANDLE)};
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_NE(handles[1], handles[2]);
    DWORD mode = 0;
    // A handle of a file this layer opened is never a console.
    TempDirectory dir;
    HANDLE file = CreateFileA(dir.Path("f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ(FALSE, GetConsoleMode(file, &mode));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    CloseHandle(file);
}

}  // namespace
