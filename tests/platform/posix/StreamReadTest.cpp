// ReadFile of the POSIX layer on streams: a FIFO's read waits for a writer
// that comes after the reader opened it, and takes only an end that follows
// a writer as the end; a FIFO and a terminal give what has arrived rather
// than waiting for every byte asked for. Each row runs with and without the
// read-ahead of FILE_FLAG_SEQUENTIAL_SCAN, which kerfcut's source uses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

const DWORD kOpenFlags[] = {FILE_ATTRIBUTE_NORMAL, FILE_FLAG_SEQUENTIAL_SCAN};

HANDLE OpenForReading(const std::string& path, DWORD flags) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

// What one ReadFile of up to 100 bytes gave; "failed" when it failed.
std::string ReadOnce(HANDLE file) {
    char bytes[100];
    DWORD got = 0;
    if (!ReadFile(file, bytes, sizeof bytes, &got, nullptr)) return "failed";
    return std::string(bytes, got);
}

TEST(PosixStreamRead, FifoWaitsForALateWriterAndGivesWhatHasArrived) {
    for (DWORD flags : kOpenFlags) {
        TempDirectory dir;
        const std::string fifo = dir.Path("fifo");
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        HANDLE reader = OpenForReading(fifo, flags);
        ASSERT_NE(INVALID_HANDLE_VALUE, reader);
        std::promise<void> firstRead;
        // The writer opens only after the reader's first read has begun to
        // wait, writes a part, and the rest once that part was read (or,
        // should the read wait for all 100 bytes, after a while anyway).
        std::thread writer([&fifo, &firstRead] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int fd = open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            if (write(fd, "abc", 3) == 3) {
                firstRead.get_future().wait_for(std::chrono::seconds(5));
                if (write(fd, "defg", 4) != 4) {
                }
            }
            close(fd);
        });
        EXPECT_EQ("abc", ReadOnce(reader)) << "flags " << flags;
        firstRead.set_value();
        EXPECT_EQ("defg", ReadOnce(reader)) << "flags " << flags;
        writer.join();
        EXPECT_EQ("", ReadOnce(reader)) << "the writer closed it: the end";
        CloseHandle(reader);
    }
}

TEST(PosixStreamRead, FifoWhoseWriterCameAndWentIsAtItsEnd) {
    for (DWORD flags : kOpenFlags) {
        TempDirectory dir;
        const std::string fifo = dir.Path("fifo");
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        HANDLE reader = OpenForReading(fifo, flags);
        ASSERT_NE(INVALID_HANDLE_VALUE, reader);
        std::thread writer([&fifo] {
            const int fd = open(fifo.c_str(), O_WRONLY);
            if (fd >= 0) close(fd);
        });
        EXPECT_EQ("", ReadOnce(reader)) << "flags " << flags;
        writer.join();
        CloseHandle(reader);
    }
}

TEST(PosixStreamRead, TerminalGivesWhatHasArrived) {
    for (DWORD flags : kOpenFlags) {
        int master = -1;
        int slave = -1;
        char name[128];
        ASSERT_EQ(0, openpty(&master, &slave, name, nullptr, nullptr));
        struct termios raw;
        ASSERT_EQ(0, tcgetattr(slave, &raw));
        cfmakeraw(&raw);
        ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &raw));
        HANDLE terminal = OpenForReading(name, flags);
        ASSERT_NE(INVALID_HANDLE_VALUE, terminal);
        ASSERT_EQ(5, write(master, "typed", 5));
        // Should the read wait for all 100 bytes, the rest comes after a while.
        std::promise<void> read;
        std::thread typist([master, &read] {
            if (read.get_future().wait_for(std::chrono::seconds(5)) != std::future_status::ready &&
                write(master, std::string(95, 'x').data(), 95) != 95) {
            }
        });
        EXPECT_EQ("typed", ReadOnce(terminal)) << "flags " << flags;
        read.set_value();
        typist.join();
        CloseHandle(terminal);
        close(slave);
        close(master);
    }
}

}  // namespace
