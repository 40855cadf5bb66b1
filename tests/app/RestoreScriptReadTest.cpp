#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "app/RestoreScript.h"
#include "core/CvkString.h"
#include "platform/Platform.h"
#include "tests/app/RestoreScriptForms.h"

namespace {

const char kDigest[] = "0123456789abcdef0123456789abcdef";
// The two comment lines, the second without its digest.
const std::string kHead = std::string(kScriptFirstLine) + kScriptLineEnd + kScriptDigestLinePrefix;

// The script the writer makes for pieces of base name.
std::string WrittenScript(const std::string& base, int pieces) {
    std::string script;
    EXPECT_EQ(1, WriteScript(kDigest, base, pieces, script));
    return script;
}

TEST(GetPieceName, ThreeDigitsAtLeast) {
    CvkString name;
    GetPieceName("A.BKF", 7, name);
    EXPECT_STREQ("A.BKF.007.div", name.GetText());
    GetPieceName("A.BKF", 1001, name);
    EXPECT_STREQ("A.BKF.1001.div", name.GetText());
}

// Every form the writer produces reads back as the digest, the target's own
// name and the count of pieces.
TEST(ReadRestoreScript, EveryWrittenFormReadsBack) {
    struct Row {
        const char* label;
        std::string base;
        int pieces;
    };
    const Row rows[] = {
        {"one piece", "A.BKF", 1},
        {"two pieces", "A.BKF", 2},
        {"many lines", "x", 1001},
        {"long names over several lines", "long-" + std::string(150, 'n') + ".bin", 65},
        {"cmd characters, doubled percent", "a b&c^d%e.bin", 2},
        {"percent signs over several lines", "%" + std::string(100, 'p') + "%.bin", 80},
        {"exclamation mark, setlocal line", "x!y.bin", 3},
        {"code page 932 with 0x7C trail", "\x83\x7C.bin", 2},           // ポ.bin
        {"code page 932 katakana", "\x83\x5C\x83\x74\x83\x67.dat", 2},  // ソフト.dat
        {"UTF-8", "\xE8\xA1\xA8.bin", 2},                               // 表.bin
    };
    for (const Row& row : rows) {
        const ScriptRead read = ReadScript(WrittenScript(row.base, row.pieces));
        EXPECT_EQ(1, read.result) << row.label << ": " << read.problem;
        EXPECT_EQ(kDigest, read.digest) << row.label;
        EXPECT_EQ(row.base, read.target) << row.label;
        EXPECT_EQ(row.pieces, read.pieces) << row.label;
    }
}

// A COPY /B line of 8191 bytes, the longest the command interpreter reads,
// is read: "COPY /B ", the piece, a blank and the target make 2 * 4085 + 21.
TEST(ReadRestoreScript, LongestCopyLine) {
    const std::string base(4085, 'n');
    const std::string script = WrittenScript(base, 1);
    ASSERT_EQ(8191u + 2, script.size() - script.rfind("\r\n\r\n") - 4);
    const ScriptRead read = ReadScript(script);
    EXPECT_EQ(1, read.result) << read.problem;
    EXPECT_EQ(base, read.target);
}

// Whatever the writer's rule for the length of a line, any split of the list
// over appending COPY /B lines reads back: here one piece a line.
TEST(ReadRestoreScript, AnyNumberOfAppendingLines) {
    std::string script = kHead + kDigest + "\r\n\r\nCOPY /B \"A.001.div\" \"A\"\r\n";
    for (int n = 2; n <= 12; ++n) {
        char line[64];
        sprintf(line, "COPY /B \"A\"+\"A.%03d.div\" \"A\"\r\n", n);
        script += line;
    }
    const ScriptRead read = ReadScript(script);
    EXPECT_EQ(1, read.result) << read.problem;
    EXPECT_EQ(12, read.pieces);
}

// The script of two pieces of base as the writer would lay it out (percent
// signs doubled), made by hand, for names the writer refuses to write.
std::string HandWrittenScript(const std::string& name) {
    std::string base;
    for (char c : name) base += c == '%' ? std::string("%%") : std::string(1, c);
    return kHead + kDigest + "\r\n\r\nCOPY /B \"" + base + ".001.div\"+\"" + base +
           ".002.div\" \"" + base + "\"\r\n";
}

// Whether the writer writes a script for base; it writes none the reader
// would refuse.
bool Writes(const std::string& base) {
    CvkString script;
    return BuildRestoreScript(kDigest, "\"x\"", base.c_str(), script) == 1;
}

// 表 is 0x95 0x5C: its second byte is no separator in code page 932.
TEST(ReadRestoreScript, TrailByteOf0x5C) {
    const std::string base = "\x95\x5C.bin";  // 表.bin
    const ScriptRead read = ReadScript(WrittenScript(base, 2));
    EXPECT_EQ(1, read.result) << read.problem;
    EXPECT_EQ(base, read.target);
}

// A lead byte of code page 932 takes the next byte, whatever it is: 0x81
// before the closing quote or before a doubled percent sign would make the
// command interpreter read another line, so the name is refused.
TEST(ReadRestoreScript, DoubleByteCharacterCutShort) {
    const std::string bases[] = {"a\x81", "\x81%x%.bin", "\x81.bin"};
    for (const std::string& base : bases) {
        EXPECT_FALSE(Writes(base));
        const ScriptRead read = ReadScript(HandWrittenScript(base));
        EXPECT_EQ(0, read.result);
        EXPECT_EQ("line 4: the rebuilt file's name holds a double-byte character cut short",
                  read.problem);
    }
}

// Edits and damage kerfcut cannot have written are refused, naming the line.
TEST(ReadRestoreScript, RefusesWhatTheWriterNeverWrites) {
    const std::string good = WrittenScript("A.BKF", 3);
    const std::string head = kHead + kDigest + "\r\n\r\n";
    const std::string separator = "line 4: the rebuilt file's name holds a path separator";
    const std::string byte =
        "line 4: the rebuilt file's name holds a byte that no Windows file "
        "name holds";
    auto copy = [&](const std::string& target) {
        return head + "COPY /B \"" + target + ".001.div\" \"" + target + "\"\r\n";
    };
    struct Row {
        const char* label;
        std::string text;
        std::string problem;
    };
    const Row rows[] = {
        {"empty", "", "line 1: the script is cut short: it has no COPY /B line"},
        {"cut before the COPY /B line", head,
         "line 4: the script is cut short: it has no COPY /B line"},
        {"cut before the last line end", good.substr(0, good.size() - 2),
         "line 4: the script is cut short: the line has no line end"},
        {"cut inside a name", good.substr(0, good.size() - 20),
         "line 4: the script is cut short: the line has no line end"},
        {"bare line feeds", "rem x\n", "line 1: the line does not end in CR LF"},
        {"not a script", "@echo off\r\n" + good, "line 1: not the first line of a restore script"},
        {"no digest", kHead + "\r\n\r\n", "line 2: the line does not record the whole file's MD5"},
        {"upper-case digest", kHead + "0123456789ABCDEF0123456789ABCDEF\r\n",
         "line 2: the line does not record the whole file's MD5"},
        {"short digest", kHead + "0123456789abcdef0123456789abcde\r\n",
         "line 2: the line does not record the whole file's MD5"},
        {"no empty line", kHead + kDigest + "\r\nx\r\n",
         "line 3: the line after the MD5 is not empty"},
        {"a command added", good + "del *.*\r\n", "line 5: not a COPY /B line"},
        {"NUL byte", head + std::string("COPY /B \"A\0", 11) + "\r\n", "line 4: holds a NUL byte"},
        {"parent folder", copy("..\\x"), separator},
        {"absolute path", copy("C:\\x"), separator},
        {"drive-relative path", copy("C:x"),
         "line 4: the rebuilt file's name holds a colon, which names a drive or a stream"},
        {"network path", copy("\\\\server\\share\\x"), separator},
        {"slash", copy("/etc/x"), separator},
        {"folder and name", copy("sub\\x"), separator},
        {"dot dot", copy(".."),
         "line 4: the rebuilt file's name ends in a dot or a blank, as \"..\" does"},
        {"trailing blank", copy("x "),
         "line 4: the rebuilt file's name ends in a dot or a blank, as \"..\" does"},
        {"control character", copy("a\tb"), byte},
        {"wildcard", copy("a*b"), byte},
        {"bar", copy("a|b"), byte},
        {"device", copy("nul"), "line 4: the rebuilt file's name is the name of a device"},
        {"device with extension", copy("COM1.bin"),
         "line 4: the rebuilt file's name is the name of a device"},
        {"lone percent sign", copy("a%b"), "line 4: a percent sign in a name is not doubled"},
        {"pieces out of order", head + "COPY /B \"A.002.div\"+\"A.001.div\" \"A\"\r\n",
         "line 4: piece 1 is not named as the split names it"},
        {"a piece of another file", head + "COPY /B \"A.001.div\"+\"B.002.div\" \"A\"\r\n",
         "line 4: piece 2 is not named as the split names it"},
        {"a piece by path", head + "COPY /B \"A.001.div\"+\"..\\A.002.div\" \"A\"\r\n",
         "line 4: piece 2 is not named as the split names it"},
        {"no target", head + "COPY /B \"A.001.div\"\r\n",
         "line 4: the COPY /B line does not end in a quoted file name"},
        {"empty name", head + "COPY /B \"A.001.div\"+\"\" \"A\"\r\n",
         "line 4: the list of pieces is not understood"},
        {"another target later", good + "COPY /B \"B\"+\"B.004.div\" \"B\"\r\n",
         "line 5: the COPY /B line rebuilds another file than the first"},
        {"a later line not appending", good + "COPY /B \"A.BKF.004.div\" \"A.BKF\"\r\n",
         "line 5: a COPY /B line after the first does not append to the rebuilt file"},
        {"a later line without pieces", good + "COPY /B \"A.BKF\" \"A.BKF\"\r\n",
         "line 5: the COPY /B line adds no piece"},
        {"a COPY /B line of 8193 bytes", copy(std::string(4086, 'n')),
         "line 4: the COPY /B line is longer than the command interpreter reads"},
    };
    for (const Row& row : rows) {
        const ScriptRead read = ReadScript(row.text);
        EXPECT_EQ(0, read.result) << row.label;
        EXPECT_EQ(row.problem, read.problem) << row.label;
    }
}

}  // namespace
