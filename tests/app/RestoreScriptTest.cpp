#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/RestoreScript.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"
#include "core/CvkWinReadableFile.h"
#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

const char kDigest[] = "0123456789abcdef0123456789abcdef";
// The two comment lines, the second without its digest.
const std::string kCommentLines =
    std::string(kScriptFirstLine) + kScriptLineEnd + kScriptDigestLinePrefix;

std::string ScriptFor(const char* baseName, int pieces) {
    CvkString list;
    CvkString name;
    for (int n = 1; n <= pieces; ++n) {
        GetPieceName(baseName, n, name);
        AppendPieceListEntry(list, name.GetText());
    }
    CvkString script("old");
    EXPECT_EQ(1, BuildRestoreScript(kDigest, list.GetText(), baseName, script));
    return script.GetText();
}

TEST(BuildRestoreScript, LayoutOfTwoPieces) {
    const std::string script = ScriptFor("A.BKF", 2);
    EXPECT_EQ(kCommentLines + kDigest +
                  "\r\n\r\nCOPY /B \"A.BKF.001.div\"+\"A.BKF.002.div\" \"A.BKF\"\r\n",
              script);
    // 104 bytes around the piece list and the base name.
    EXPECT_EQ(104u + std::string("\"A.BKF.001.div\"+\"A.BKF.002.div\"").size() + 5, script.size());
}

TEST(BuildRestoreScript, OnePieceHasNoPlus) {
    EXPECT_EQ(kCommentLines + kDigest + "\r\n\r\nCOPY /B \"A.001.div\" \"A\"\r\n",
              ScriptFor("A", 1));
}

// The command interpreter reads at most 8191 characters a line. A long list
// is joined over several COPY /B lines of at most 8191 bytes, the later ones
// appending to the rebuilt file: every piece once, in order, four-digit
// numbers from piece 1000 on.
TEST(BuildRestoreScript, LongListIsJoinedOverSeveralLines) {
    const std::string script = ScriptFor("x", 1000);
    const std::string head = kCommentLines + kDigest + "\r\n\r\n";
    ASSERT_EQ(0u, script.rfind(head, 0));
    std::string expected;
    for (int n = 1; n <= 1000; ++n) {
        char entry[32];
        sprintf(entry, "%s\"x.%03d.div\"", n == 1 ? "" : "+", n);
        expected += entry;
    }

    std::string joined;
    size_t lines = 0;
    for (size_t at = head.size(); at < script.size(); ++lines) {
        const size_t end = script.find("\r\n", at);
        ASSERT_NE(std::string::npos, end);
        const std::string line = script.substr(at, end - at);
        at = end + 2;
        EXPECT_LE(line.size(), 8191u);
        const std::string start = lines == 0 ? "COPY /B " : "COPY /B \"x\"+";
        ASSERT_EQ(0u, line.rfind(start, 0)) << line;
        ASSERT_EQ(" \"x\"", line.substr(line.size() - 4));
        joined +=
            (lines == 0 ? "" : "+") + line.substr(start.size(), line.size() - start.size() - 4);
    }
    EXPECT_GT(lines, 1u);
    EXPECT_EQ(expected, joined);
}

// The COPY /B lines of a script, without their line ends.
std::vector<std::string> CopyLines(const std::string& script) {
    std::vector<std::string> lines;
    for (size_t at = script.find("COPY /B "); at != std::string::npos;
         at = script.find("COPY /B ", at + 1)) {
        lines.push_back(script.substr(at, script.find("\r\n", at) - at));
    }
    return lines;
}

// The single COPY /B line is kept up to the interpreter's 8191 characters,
// line end not counted; one byte more and the list goes over two lines.
TEST(BuildRestoreScript, OneLineUpToTheInterpretersLimit) {
    // "COPY /B ", 59 entries of 135 bytes and one of 155 joined by "+", and
    // " \"t\"": 8191 bytes.
    for (const int extra : {0, 1}) {
        CvkString list;
        for (int n = 1; n <= 60; ++n) {
            const std::string name(n == 60 ? 153 + extra : 133, static_cast<char>('a' + n % 26));
            AppendPieceListEntry(list, name.c_str());
        }
        CvkString script;
        ASSERT_EQ(1, BuildRestoreScript(kDigest, list.GetText(), "t", script));
        const std::vector<std::string> lines = CopyLines(script.GetText());
        if (extra == 0) {
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ(8191u, lines[0].size());
        } else {
            ASSERT_EQ(2u, lines.size());
            EXPECT_EQ(0u, lines[1].rfind("COPY /B \"t\"+\"", 0)) << lines[1];
        }
    }
}

TEST(BuildRestoreScript, NamesReachTheInterpreterAsWritten) {
    // A percent sign is doubled so %...% never expands; names with "!" get
    // delayed expansion turned off first; & ^ and blanks are literal in quotes.
    EXPECT_EQ(kCommentLines + kDigest + "\r\n\r\nCOPY /B \"100%%.a.001.div\" \"100%%.a\"\r\n",
              ScriptFor("100%.a", 1));
    EXPECT_EQ(
        kCommentLines + kDigest +
            "\r\n\r\nsetlocal DisableDelayedExpansion\r\nCOPY /B \"a!b!.001.div\" \"a!b!\"\r\n",
        ScriptFor("a!b!", 1));
    EXPECT_EQ(kCommentLines + kDigest + "\r\n\r\nCOPY /B \"a & ^b.001.div\" \"a & ^b\"\r\n",
              ScriptFor("a & ^b", 1));
}

// Names no quoting carries through the interpreter, and names no Windows
// folder holds: the split has no script for them.
TEST(BuildRestoreScript, RefusesNamesASplitCannotHave) {
    for (const char* name : {"a\"b", "a\rb", "a\nb", "CON", "x.", "a:b"}) {
        CvkString script("kept");
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(0, BuildRestoreScript(kDigest, "\"x\"", name, script));
        EXPECT_STREQ("kept", script.GetText());
        EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
    }
}

TEST(BuildRestoreScriptPath, BesideThePieces) {
    CvkString path;
    BuildRestoreScriptPath("E:\\A.BKF", "A.BKF", "", path);
    EXPECT_STREQ("E:\\A.BKF.salvage.bat", path.GetText());
    BuildRestoreScriptPath("A.BKF", "A.BKF", nullptr, path);
    EXPECT_STREQ("A.BKF.salvage.bat", path.GetText());
    BuildRestoreScriptPath("E:\\A.BKF", "A.BKF", "H:\\TMP", path);
    EXPECT_STREQ("H:\\TMP\\A.BKF.salvage.bat", path.GetText());
    BuildRestoreScriptPath("E:\\A.BKF", "A.BKF", "H:\\TMP\\", path);
    EXPECT_STREQ("H:\\TMP\\\\A.BKF.salvage.bat", path.GetText());
}

TEST(WriteRestoreScript, ReplacesAnyExistingFileExactly) {
    TempDirectory dir;
    const std::string path = dir.Path("s.bat");
    const std::string text = "rem new\r\nCOPY /B \"a\" \"b\"\r\n";
    for (const std::string& before : {std::string(), std::string(500, 'x'), std::string("ab")}) {
        if (!before.empty()) std::ofstream(path, std::ios::binary) << before;
        EXPECT_EQ(1, WriteRestoreScript(path.c_str(), text.c_str(), static_cast<int>(text.size()),
                                        CvkWinFileIdentity()));
        EXPECT_EQ(text, ReadWholeFile(path)) << "over " << before.size() << " bytes";
    }
}

TEST(WriteRestoreScript, FailsWhenTheFileCannotBeWritten) {
    TempDirectory dir;
    const CvkWinFileIdentity none;
    EXPECT_EQ(0, WriteRestoreScript(dir.Path("missing/s.bat").c_str(), "x", 1, none));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    EXPECT_EQ(0, WriteRestoreScript(dir.Path("").c_str(), "x", 1, none)) << "a directory";
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    // Without text nothing is written, so no script of that length exists;
    // the failure still has a reason.
    EXPECT_EQ(0, WriteRestoreScript(dir.Path("n.bat").c_str(), nullptr, 10, none));
    EXPECT_NE(ERROR_SUCCESS, GetLastError());
}

// The source opened as the run opens it, and its identity.
struct OpenSource {
    explicit OpenSource(const std::string& path) {
        EXPECT_EQ(1, file.Open(path.c_str()));
        EXPECT_EQ(1, file.GetIdentity(identity));
    }
    CvkWinReadableFile file;
    CvkWinFileIdentity identity;
};

TEST(WriteRestoreScript, NeverWritesOverTheSource) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("a.bin"), "source bytes");
    OpenSource source(dir.Path("a.bin"));
    EXPECT_EQ(0, WriteRestoreScript(dir.Path("a.bin").c_str(), "x", 1, source.identity));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    EXPECT_EQ("source bytes", ReadWholeFile(dir.Path("a.bin")));
}

TEST(StartRestoreScript, EmptiesAStaleScriptAndCreatesNone) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("a.bin"), "source bytes");
    OpenSource source(dir.Path("a.bin"));
    const std::string script = dir.Path("a.bin.salvage.bat");
    EXPECT_EQ(1, StartRestoreScript(dir.Path("a.bin").c_str(), "", source.identity));
    EXPECT_FALSE(std::filesystem::exists(script)) << "no script where none was";

    WriteWholeFile(script, "COPY /B \"a.bin.001.div\" \"a.bin\"\r\n");
    EXPECT_EQ(1, StartRestoreScript(dir.Path("a.bin").c_str(), "", source.identity));
    EXPECT_EQ("", ReadWholeFile(script));
    // In an output directory, by the same join as the pieces.
    std::filesystem::create_directory(dir.Path("out"));
    WriteWholeFile(dir.Path("out/a.bin.salvage.bat"), "old");
    EXPECT_EQ(1, StartRestoreScript("a.bin", dir.Path("out").c_str(), source.identity));
    EXPECT_EQ("", ReadWholeFile(dir.Path("out/a.bin.salvage.bat")));
}

TEST(StartRestoreScript, RefusesWhatTheRunCouldNotFinish) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("a.bin"), "source bytes");
    OpenSource source(dir.Path("a.bin"));
    // A script that is the source: left as it is.
    WriteWholeFile(dir.Path("x.salvage.bat"), "source bytes");
    OpenSource scriptAsSource(dir.Path("x.salvage.bat"));
    EXPECT_EQ(0, StartRestoreScript(dir.Path("x").c_str(), "", scriptAsSource.identity));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    EXPECT_EQ("source bytes", ReadWholeFile(dir.Path("x.salvage.bat")));
    // A script that cannot be emptied (here a directory of its name) would
    // outlive a failed run: the run does not start.
    std::filesystem::create_directory(dir.Path("d.salvage.bat"));
    EXPECT_EQ(0, StartRestoreScript(dir.Path("d").c_str(), "", source.identity));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

}  // namespace
