/*
 * Exercises the parser of a piece's checksum file on the writer's real output and on texts built
 * by hand. The first test creates and finishes a checksum file for each piece path, loads its
 * bytes from disk and parses them. The second skips the disk and feeds the parser accepted and
 * refused layouts. Both go through Read, which turns the parser's output strings into std::string
 * for comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/PieceChecksumFile.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"
#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

// Every byte of the file at path, a code page 932 path as the commands name
// files (nothing when it cannot be read).
std::string ReadWholeFileByAnsiName(const std::string& path) {
    // On Windows, sharing only reads makes this open fail while a handle with write access
    // remains, so the writer must have let go of the file by now.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string bytes;
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[4096];
    // A successful read of 0 bytes marks the end of the file.
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

const char kDigest[] = "0123456789abcdef0123456789abcdef";

int Read(const std::string& text, std::string& digest, std::string& path) {
    // The filler text makes a parser that returns 1 without setting an output fail the
    // comparisons.
    CvkString digestText("unset");
    CvkString piecePath("unset");
    const int result =
        ReadPieceChecksumFile(text.data(), static_cast<int>(text.size()), digestText, piecePath);
    digest = digestText.GetText();
    path = piecePath.GetText();
    return result;
}

// What the writer leaves reads back as its digest and the path it was given,
// whatever folder that names.
TEST(ReadPieceChecksumFile, WhatTheWriterWroteReadsBack) {
    TempDirectory dir;
    const std::string paths[] = {
        dir.Path("A.BKF.001.div"),
        dir.Path("ファイル %!.bin.002.div"),
    };
    for (const std::string& piecePath : paths) {
        PieceChecksumFile file;
        // Create and Finish must both succeed before the file is read, hence ASSERT.
        ASSERT_EQ(1, file.Create(piecePath.c_str(), CvkWinFileIdentity()));
        ASSERT_EQ(1, file.Finish(kDigest));
        std::string digest, path;
        CvkString checksumPath;
        GetPieceChecksumPath(piecePath.c_str(), checksumPath);
        EXPECT_EQ(1, Read(ReadWholeFileByAnsiName(checksumPath.GetText()), digest, path))
            << piecePath;
        EXPECT_EQ(kDigest, digest);
        EXPECT_EQ(piecePath, path);
    }
}

TEST(ReadPieceChecksumFile, Forms) {
    const std::string line = std::string(kDigest) + " out\\A.001.div";
    struct Row {
        const char* label;
        std::string text;
        int result;
    };
    // The refused "short digest" row drops one character, leaving 31 digits. The NUL row gives its
    // length, 4, because a plain literal would end at the NUL.
    const Row rows[] = {
        {"the checksum line alone", line + "\n", 1},
        {"comment and empty lines before it", "//\n// x\n\n" + line + "\n", 1},
        {"carriage returns before the line feeds", "//\r\n\r\n" + line + "\r\n", 1},
        {"empty", "", 0},
        {"cut short: no line end", line, 0},
        {"cut short: no path", std::string(kDigest) + " \n", 0},
        {"short digest", line.substr(1) + "\n", 0},
        {"upper-case digest", "0123456789ABCDEF0123456789ABCDEF x\n", 0},
        {"two digest lines", line + "\n" + line + "\n", 0},
        {"a line after the checksum line", line + "\n\n", 0},
        {"text that is no comment before it", "x\n" + line + "\n", 0},
        {"NUL byte", std::string("//\0\n", 4) + line + "\n", 0},
        {"carriage return inside the path", std::string(kDigest) + " a\rb\n", 0},
    };
    for (const Row& row : rows) {
        std::string digest, path;
        EXPECT_EQ(row.result, Read(row.text, digest, path)) << row.label;
        // The outputs are checked only on success; a refusal leaves their content open.
        if (row.result == 1) {
            EXPECT_EQ(kDigest, digest) << row.label;
            EXPECT_EQ("out\\A.001.div", path) << row.label;
        }
    }
}

}  // namespace
