/*
 * Checks that PieceReader hands on a file complete and in order, then reports its end, for file
 * sizes around multiples of its request size and for various read sizes. Each row writes a
 * patterned file, reads it through a new reader until no bytes come, and compares the two.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/kerfjoin/PieceReader.h"
#include "core/CvkWinReadableFile.h"
#include "tests/TempDirectory.h"

namespace {

struct Reads {
    const char* label;
    size_t fileSize;
    unsigned readSize;
};

// Whatever the reads' size, the reader gives the file's bytes in order and
// then its end, as reading straight does.
TEST(PieceReader, GivesTheFileAsReadStraight) {
    const unsigned request = PieceReader::kRequestBytes;
    const Reads rows[] = {
        {"empty file", 0, 4096},
        {"below one request", 5000, 4096},
        {"whole requests", 2 * request, 4096},
        {"a byte past whole requests", 2 * request + 1, 4096},
        {"reads that straddle requests", 3 * request + 7, 5000},
        {"reads as large as a request", 2 * request + 9, request},
        {"one byte at a time", 70, 1},
    };
    TempDirectory dir;
    for (const Reads& row : rows) {
        std::string bytes(row.fileSize, '\0');
        // The i / 251 term keeps the pattern from repeating every 256 bytes: bytes 4096 apart
        // differ by 16 or 17, so a block skipped or given twice would show.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 251);
        const std::string path = dir.Path("piece.bin");
        WriteWholeFile(path, bytes);
        CvkWinReadableFile file;
        ASSERT_EQ(1, file.Open(path.c_str())) << row.label;
        PieceReader reader(file);
        std::string read;
        std::string block(row.readSize, '\0');
        int got;
        while ((got = reader.Read(&block[0], row.readSize)) > 0) read.append(block, 0, got);
        // The loop also stops on a negative result, so this tells the file's end from a failed
        // read.
        EXPECT_EQ(0, got) << row.label;
        EXPECT_TRUE(read == bytes) << row.label;
        EXPECT_EQ(0, reader.Read(&block[0], row.readSize)) << row.label << ": the end again";
    }
}

}  // namespace
