#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

// A handle opened for writing with the sequential-scan hint may gather its
// writes; whatever it does, every call after a write sees it: the handle's
// size and position, another handle's reads of the file, and the file once
// the handle is closed, also after a seek back and an overwrite.
TEST(SequentialScanWrite, EveryLaterCallSeesTheBytes) {
    TempDirectory dir;
    const std::string path = dir.Path("piece.bin");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);

    // Writes of 1 byte, whole blocks, odd sizes and more than one request
    // holds; a negative entry seeks back that far from the end first.
    const long steps[] = {1, 4096, 4096, 7, 70000, 4095, 4096, -5000, 4096, 65536, 1, 4096};
    std::string content;
    std::vector<char> bytes(70000);
    size_t position = 0;
    unsigned char next = 1;
    for (long step : steps) {
        if (step < 0) {
            position = content.size() + step;
            ASSERT_EQ(position, SetFilePointer(file, static_cast<LONG>(step), nullptr, FILE_END));
            continue;
        }
        for (long i = 0; i < step; i++) bytes[i] = static_cast<char>(next += 37);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(step), &written, nullptr));
        ASSERT_EQ(static_cast<DWORD>(step), written);
        content.replace(position, std::min(content.size() - position, size_t(step)), bytes.data(),
                        step);
        position += step;

        EXPECT_EQ(content.size(), GetFileSize(file, nullptr)) << "after " << step;
        EXPECT_EQ(position, SetFilePointer(file, 0, nullptr, FILE_CURRENT)) << "after " << step;
        std::string seen(content.size() + 1, '\0');
        DWORD got = 0;
        ASSERT_NE(INVALID_SET_FILE_POINTER, SetFilePointer(reader, 0, nullptr, FILE_BEGIN));
        ASSERT_TRUE(ReadFile(reader, &seen[0], static_cast<DWORD>(seen.size()), &got, nullptr));
        seen.resize(got);
        EXPECT_EQ(content, seen) << "after " << step;
    }
    EXPECT_TRUE(CloseHandle(reader));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(content, ReadWholeFile(path));
}

// The size of the file at path as a handle of its own sees it.
DWORD SizeSeen(const std::string& path) {
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reader == INVALID_HANDLE_VALUE) return INVALID_FILE_SIZE;
    const DWORD size = GetFileSize(reader, nullptr);
    CloseHandle(reader);
    return size;
}

// A sequential writer's writes through PlatformWriteFile wait, gathered, on
// both builds: the system holds at least every byte but the gathered ones,
// never more than the writes took, and all of them once handed over. A
// write of another gathering handle hands the first one's over.
TEST(SequentialScanWrite, PlatformWriteFileGathersUntilHandedOver) {
    TempDirectory dir;
    const std::string path = dir.Path("piece.bin");
    const std::string otherPath = dir.Path("piece.md5");
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // Each write's bytes of a letter of its own, so that the file shows their order.
    std::vector<char> block(70000);
    std::string content;
    auto write = [&](HANDLE handle, DWORD size) {
        std::fill(block.begin(), block.end(), static_cast<char>('a' + content.size() % 26));
        DWORD written = 0;
        const BOOL done = PlatformWriteFile(handle, block.data(), size, &written);
        if (handle == file) content.append(block.data(), written);
        return done && written == size;
    };
    ASSERT_TRUE(write(file, 4096));
    EXPECT_EQ(4096u, PlatformGatheredBytes(file)) << "a block waits";

    const DWORD sizes[] = {4096, 4096, 7, 65536, 4095, 70000, 1, 4096};
    for (const DWORD size : sizes) {
        ASSERT_TRUE(write(file, size)) << size;
        const DWORD taken = static_cast<DWORD>(content.size());
        const DWORD gathered = PlatformGatheredBytes(file);
        EXPECT_LE(gathered, 65536u) << "after " << size;
        const DWORD seen = SizeSeen(path);
        EXPECT_LE(seen, taken) << "after " << size;
        EXPECT_GE(seen + gathered, taken) << "after " << size;
    }

    ASSERT_TRUE(write(file, 4096));
    HANDLE other = CreateFileA(otherPath.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    ASSERT_TRUE(write(other, 100));
    EXPECT_EQ(0u, PlatformGatheredBytes(file)) << "another handle's write hands them over";
    EXPECT_EQ(content.size(), SizeSeen(path));

    ASSERT_TRUE(PlatformHandOverWrites(other));
    EXPECT_EQ(0u, PlatformGatheredBytes(other));
    EXPECT_EQ(100u, SizeSeen(otherPath));
    EXPECT_TRUE(PlatformHandOverWrites(file)) << "nothing left to hand over";
    EXPECT_TRUE(CloseHandle(other));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(content, ReadWholeFile(path));
}

// A handle whose gathered bytes could not be written fails its next write,
// also when another handle's write met the loss: bytes after lost ones must
// not look written. A handle opened for reading alone makes every write
// fail, at once or when its gathered bytes are handed over.
TEST(SequentialScanWrite, LostGatheredBytesFailTheHandlesLaterCalls) {
    TempDirectory dir;
    const std::string path = dir.Path("piece.bin");
    WriteWholeFile(path, "");
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE readOnly = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, readOnly);
    HANDLE other = CreateFileA(dir.Path("piece.md5").c_str(), GENERIC_WRITE, share, nullptr,
                               CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    const char bytes[100] = {};
    DWORD written = 0;
    PlatformWriteFile(readOnly, bytes, sizeof bytes, &written);
    // Hands the read-only handle's gathered bytes over, if it gathered any.
    PlatformWriteFile(other, bytes, sizeof bytes, &written);
    EXPECT_FALSE(PlatformWriteFile(readOnly, bytes, sizeof bytes, &written));
    EXPECT_TRUE(CloseHandle(other));
    EXPECT_TRUE(CloseHandle(readOnly));
    EXPECT_EQ("", ReadWholeFile(path));
}

}  // namespace
