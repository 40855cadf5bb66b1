// Feeds arbitrary bytes to the restore script's reader and writer and checks
// that the two agree on the format:
//   - read, then write: when ReadRestoreScript accepts the bytes, giving a
//     digest, a target and a count of pieces, BuildRestoreScript of those
//     values (pieces listed by GetPieceName and AppendPieceListEntry) writes a
//     script that reads back as the same values and that is the same bytes,
//     but for the two differences the reader accepts on purpose: the line that
//     turns delayed expansion off may be there or not, and the pieces may be
//     split over the COPY /B lines anywhere. Both only change how the command
//     interpreter is asked to join the same pieces into the same file. No
//     line it accepts is longer than the interpreter reads;
//   - write, then read: a digest, a base name and a count taken from the
//     bytes, when the name passes CheckSplitName, are written and read
//     back as the same values, in lines the interpreter reads.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/FileNamePart.h"
#include "app/RestoreScript.h"
#include "platform/Platform.h"
#include "tests/app/RestoreScriptForms.h"
#include "tests/digest/TestMessage.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// The script for pieces 1 ... pieces of base, as kerfcut builds it; empty
// when the writer refuses the name.
std::string Write(const std::string& digest, const std::string& base, int pieces) {
    std::string script;
    if (!WriteScript(digest, base, pieces, script)) return "";
    CHECK(!script.empty());
    return script;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        CHECK(end != std::string::npos);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The command interpreter reads lines of up to 8191 characters, and refuses
// a longer one: no accepted or written line is longer in bytes.
void CheckLineLengths(const std::string& script) {
    for (const std::string& line : LinesOf(script)) CHECK(line.size() <= 8191);
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The script in its normal form: without the line that turns delayed
// expansion off, and with all its pieces on one COPY /B line. quotedTarget is
// the target as the script writes it. Checks on the way that every COPY /B
// line has the shape the writer gives it.
std::string NormalForm(const std::string& script, const std::string& quotedTarget) {
    std::vector<std::string> lines = LinesOf(script);
    CHECK(lines.size() >= 4);
    if (lines[3] == kScriptSetlocalLine) lines.erase(lines.begin() + 3);
    CHECK(lines.size() >= 4);
    const std::string suffix = " " + quotedTarget;
    const std::string appending = kScriptCopyPrefix + quotedTarget + "+";
    std::string copy;
    for (size_t i = 3; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        CHECK(EndsWith(line, suffix));
        const std::string list = line.substr(0, line.size() - suffix.size());
        if (i == 3) {
            CHECK(list.compare(0, strlen(kScriptCopyPrefix), kScriptCopyPrefix) == 0);
            copy = list;
        } else {
            CHECK(list.size() > appending.size() &&
                  list.compare(0, appending.size(), appending) == 0);
            copy += "+" + list.substr(appending.size());
        }
    }
    std::string normal;
    for (size_t i = 0; i < 3; ++i) normal += lines[i] + "\r\n";
    return normal + copy + suffix + "\r\n";
}

std::string Quoted(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '%') quoted += '%';
    }
    return quoted + "\"";
}

void CheckReadThenWrite(const std::string& text) {
    const ScriptRead read = ReadScript(text);
    if (!read.result) {
        CHECK(!read.problem.empty());
        return;
    }
    CHECK(read.digest.size() == 32);
    CHECK(read.pieces >= 1);
    CheckLineLengths(text);
    const std::string written = Write(read.digest, read.target, read.pieces);
    CHECK(!written.empty());
    const ScriptRead again = ReadScript(written);
    CHECK(again.result == 1);
    CHECK(again.digest == read.digest);
    CHECK(again.target == read.target);
    CHECK(again.pieces == read.pieces);
    if (written != text) {
        const std::string quoted = Quoted(read.target);
        CHECK(NormalForm(written, quoted) == NormalForm(text, quoted));
    }
}

// A digest, a count and a name taken from the bytes: 16 bytes as the digest's
// hexadecimal digits, two for the count, the rest up to 510 bytes (the longest
// code page 932 form of a Windows file name, 255 characters) as the base
// name.
void CheckWriteThenRead(const uint8_t* data, size_t size) {
    if (size < 18) return;
    const std::string digest = HexOf(data);
    const size_t nameLength = size - 18 < 510 ? size - 18 : 510;
    // Up to 32 pieces (three COPY /B lines of the longest names), or, when
    // the second count byte is 0xFF, lists of up to some 24 KiB, three lines
    // of the shortest names. Building the list costs the square of its
    // length, so long lists are kept rare.
    const int mostPieces = static_cast<int>(24576 / (nameLength + 16));
    const int pieces = data[17] == 0xFF ? 1 + data[16] * mostPieces / 255 : 1 + data[16] % 32;
    const std::string base(reinterpret_cast<const char*>(data + 18), nameLength);
    if (base.find('\0') != std::string::npos || CheckSplitName(base.c_str()) != nullptr) {
        return;
    }
    const std::string written = Write(digest, base, pieces);
    CHECK(!written.empty());
    CheckLineLengths(written);
    const ScriptRead read = ReadScript(written);
    if (!read.result) fprintf(stderr, "refused: %s\n", read.problem.c_str());
    CHECK(read.result == 1);
    CHECK(read.digest == digest);
    CHECK(read.target == base);
    CHECK(read.pieces == pieces);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PlatformSetUpProcess(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) return 0;
    CheckReadThenWrite(std::string(reinterpret_cast<const char*>(data), size));
    CheckWriteThenRead(data, size);
    return 0;
}
