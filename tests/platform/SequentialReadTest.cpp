#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

// A handle opened for reading with the sequential-scan hint may read ahead;
// whatever it does, every read must give the file's next bytes and the
// handle's position must be where those reads left it, also after seeks.
TEST(SequentialScanRead, GivesTheFileBytesAndKeepsThePosition) {
    TempDirectory dir;
    const std::string path = dir.Path("source.bin");
    std::string content(300000, '\0');
    for (size_t i = 0; i < content.size(); i++) content[i] = static_cast<char>(i * 131 + i / 977);
    WriteWholeFile(path, content);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);

    // Reads of 1 byte, whole blocks, odd sizes and more than any read-ahead;
    // a negative entry seeks to that offset from the end instead.
    const long steps[] = {1, 4096, 4096, 7, 100000, 4095, -250000, 4096, 65536, 1, -10, 4096, 4096};
    size_t position = 0;
    std::vector<char> buffer(100000);
    for (long step : steps) {
        if (step < 0) {
            LONG high = -1;
            SetFilePointer(file, static_cast<LONG>(step), &high, FILE_END);
            position = content.size() + step;
        } else {
            DWORD got = 0;
            ASSERT_TRUE(ReadFile(file, buffer.data(), static_cast<DWORD>(step), &got, nullptr));
            const size_t expected =
                position + step > content.size() ? content.size() - position : step;
            ASSERT_EQ(expected, got) << "read of " << step << " at " << position;
            EXPECT_EQ(0, memcmp(buffer.data(), content.data() + position, got))
                << "read of " << step << " at " << position;
            position += got;
        }
        EXPECT_EQ(position, SetFilePointer(file, 0, nullptr, FILE_CURRENT)) << "after " << step;
    }
    DWORD got = 1;
    EXPECT_TRUE(ReadFile(file, buffer.data(), 4096, &got, nullptr));
    EXPECT_EQ(0u, got);
    CloseHandle(file);
}

}  // namespace
