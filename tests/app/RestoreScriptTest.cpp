#include <gtest/gtest.h>

#include <string>

#include "app/RestoreScript.h"
#include "core/CvkString.h"
#include "tests/TempDirectory.h"

namespace {

const char kDigest[] = "0123456789abcdef0123456789abcdef";
// "rem ファイルを復元します。\r\n" and "rem 復元後のファイルのMD5: " in code page 932.
const std::string kCommentLines =
    "rem \x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x95\x9C\x8C\xB3\x82\xB5\x82\xDC\x82\xB7\x81\x42"
    "\r\n"
    "rem \x95\x9C\x8C\xB3\x8C\xE3\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC"
    "MD5: ";

std::string ScriptFor(const char* baseName, int pieces) {
    CvkString list;
    for (int n = 1; n <= pieces; ++n) {
        char suffix[32];
        sprintf(suffix, ".%03d.div", n);
        AppendPieceListEntry(list, (std::string(baseName) + suffix).c_str());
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
// is joined over several COPY /B lines of at most 4096 bytes, the later ones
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
        EXPECT_LE(line.size() + 2, 4096u);
        const std::string start = lines == 0 ? "COPY /B " : "COPY /B \"x\"+";
        ASSERT_EQ(0u, line.rfind(start, 0)) << line;
        ASSERT_EQ(" \"x\"", line.substr(line.size() - 4));
        joined +=
            (lines == 0 ? "" : "+") + line.substr(start.size(), line.size() - start.size() - 4);
    }
    EXPECT_GT(lines, 1u);
    EXPECT_EQ(expected, joined);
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

TEST(BuildRestoreScript, RefusesNamesNoQuotingCarries) {
    for (const char* name : {"a\"b", "a\rb", "a\nb"}) {
        CvkString script("kept");
        EXPECT_EQ(0, BuildRestoreScript(kDigest, "\"x\"", name, script));
        EXPECT_STREQ("kept", script.GetText());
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
        EXPECT_EQ(1, WriteRestoreScript(path.c_str(), text.c_str(), static_cast<int>(text.size())));
        EXPECT_EQ(text, ReadWholeFile(path)) << "over " << before.size() << " bytes";
    }
}

TEST(WriteRestoreScript, FailsWhenTheFileCannotBeWritten) {
    TempDirectory dir;
    EXPECT_EQ(0, WriteRestoreScript(dir.Path("missing/s.bat").c_str(), "x", 1));
    EXPECT_EQ(0, WriteRestoreScript(dir.Path("").c_str(), "x", 1)) << "a directory";
    // Without text nothing is written, so no script of that length exists.
    EXPECT_EQ(0, WriteRestoreScript(dir.Path("n.bat").c_str(), nullptr, 10));
}

}  // namespace
