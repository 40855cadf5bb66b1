// Feeds arbitrary bytes to the piece checksum file's reader and writer and
// checks that the two agree on the format. The writer records the time in a
// comment, so whole files are never compared: the values are, and the
// checksum line byte for byte.
//   - read, then write: when ReadPieceChecksumFile accepts the bytes, giving a
//     digest and a piece path, the last line of the bytes is "<digest> <piece
//     path>" (a carriage return before its line feed aside), and, where that
//     path can be written in the fuzzer's own folder, a PieceChecksumFile
//     of those values writes a file that reads back as the same values and
//     ends in the same checksum line;
//   - write, then read: a digest and a piece name taken from the bytes are
//     written and read back in the same way.
// The files are written in a folder of their own under the temporary folder,
// the fuzzer's working folder, and removed again.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "app/PieceChecksumFile.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"
#include "platform/Platform.h"
#include "tests/digest/TestMessage.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

struct Values {
    int result;
    std::string digest;
    std::string path;
};

Values Read(const std::string& text) {
    CvkString digest;
    CvkString path;
    Values values;
    values.result = ReadPieceChecksumFile(text.data(), static_cast<int>(text.size()), digest, path);
    values.digest = digest.GetText();
    values.path = path.GetText();
    return values;
}

// The whole file name holds, through the platform's own file calls, as
// kerfjoin reads it.
std::string ReadWholeFile(const std::string& name) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(file != INVALID_HANDLE_VALUE);
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// The last line of text, its line feed and a carriage return before that
// left out.
std::string LastLine(const std::string& text) {
    CHECK(!text.empty() && text.back() == '\n');
    std::string line = text.substr(0, text.size() - 1);
    const size_t start = line.rfind('\n');
    if (start != std::string::npos) line.erase(0, start + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Whether path names a file of the working folder and no other: no folder
// part, no drive, no name the system treats as a special one, and a length
// every file system takes.
bool IsNameHere(const std::string& path) {
    if (path.empty() || path.size() > 200 || path[0] == '.' || path[0] == ' ') return false;
    for (unsigned char c : path) {
        if (c == '/' || c == '\\' || c == ':' || c < 0x20) return false;
    }
    return true;
}

// Writes the checksum file of path with digest and checks that it reads back
// as both and ends in the checksum line they make. Nothing is checked when
// the platform cannot create a file of that name (a byte sequence with no
// form on disk).
void CheckWritten(const std::string& digest, const std::string& path) {
    PieceChecksumFile file;
    if (!file.Create(path.c_str(), CvkWinFileIdentity()) || !file.Finish(digest.c_str())) return;
    const std::string name = path + ".md5";
    const std::string text = ReadWholeFile(name);
    CHECK(DeleteFileA(name.c_str()));
    const Values read = Read(text);
    CHECK(read.result == 1);
    CHECK(read.digest == digest);
    CHECK(read.path == path);
    CHECK(LastLine(text) == digest + " " + path);
}

void CheckReadThenWrite(const std::string& text) {
    const Values read = Read(text);
    if (!read.result) return;
    CHECK(read.digest.size() == 32);
    CHECK(LastLine(text) == read.digest + " " + read.path);
    if (IsNameHere(read.path)) CheckWritten(read.digest, read.path);
}

// 16 bytes as the digest's hexadecimal digits, the rest as the piece's name.
void CheckWriteThenRead(const uint8_t* data, size_t size) {
    if (size < 17) return;
    const std::string digest = HexOf(data);
    const std::string path(reinterpret_cast<const char*>(data + 16), size - 16);
    if (IsNameHere(path)) CheckWritten(digest, path);
}

char gFolder[] = "/tmp/kerfcut-fuzz-XXXXXX";

void RemoveFolder() { rmdir(gFolder); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PlatformSetUpProcess(*argc, *argv);
    CHECK(mkdtemp(gFolder) != nullptr);
    CHECK(chdir(gFolder) == 0);
    atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckReadThenWrite(text);
    CheckWriteThenRead(data, size);
    return 0;
}
