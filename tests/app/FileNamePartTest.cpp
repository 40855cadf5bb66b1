#include <gtest/gtest.h>

#include <string>

#include "app/FileNamePart.h"
#include "core/CvkString.h"

namespace {

// A test name from a row's label: letters and digits kept, the rest '_'.
std::string TestName(const char* label) {
    std::string name;
    for (const char* p = label; *p; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The test name of a table row, from its label.
template <class Case>
std::string RowName(const ::testing::TestParamInfo<Case>& info) {
    return TestName(info.param.label);
}

struct NameCase {
    const char* label;
    const char* path;
    const char* expected;
};

const NameCase kCases[] = {
    {"drive and directory", "E:\\A.BKF.001.div", "A.BKF.001.div"},
    {"no separator", "A.BKF", "A.BKF"},
    {"trailing backslash", "E:\\TMP\\", ""},
    {"empty path", "", ""},
    // "X:name" is name in the current folder of drive X.
    {"drive letter cuts", "E:A.BKF", "A.BKF"},
    {"lower-case drive letter cuts", "e:A.BKF", "A.BKF"},
    {"bare drive", "Y:", ""},
    {"drive and folder", "Y:out\\A.BKF", "A.BKF"},
    {"colon later stays", "ab:c", "ab:c"},
    {"digit and colon are no drive", "1:A.BKF", "1:A.BKF"},
    {"doubled backslash", "H:\\TMP\\\\A.BKF", "A.BKF"},
    // 0x95 0x5C is one double-byte character: its second byte is no separator.
    {"trail byte 0x5C kept", "\x95\x5C.bin", "\x95\x5C.bin"},
    {"trail byte 0x5C after directory", "dir\\\x95\x5C\\\x83\x5C.bin", "\x83\x5C.bin"},
    {"lead byte ends the text", "dir\\a\x81", "a\x81"},
    {"lead byte before a real backslash pairs with it", "a\x81\\b", "a\x81\\b"},
    // The slash separates on Windows too; it is never a byte of a double-byte
    // character.
    {"forward slashes", "x/y/a.bin", "a.bin"},
    {"slash after backslash", "d\\x/a.bin", "a.bin"},
    {"backslash after slash", "x/d\\a.bin", "a.bin"},
    {"trailing slash", "x/", ""},
    {"slash after double-byte character", "\x95\x5C/a.bin", "a.bin"},
    {"utf-8 name before slash", "\xE3\x81\x82/x.bin", "x.bin"},
};

class FileNamePartTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNamePartTest, TakesLastComponent) {
    CvkString output("old text");
    GetFileNamePart(GetParam().path, output);
    EXPECT_STREQ(GetParam().expected, output.GetText());
}

INSTANTIATE_TEST_SUITE_P(Paths, FileNamePartTest, ::testing::ValuesIn(kCases), RowName<NameCase>);

struct JoinCase {
    const char* label;
    const char* directory;
    const char* expected;
};

const JoinCase kJoins[] = {
    {"directory", "H:\\TMP", "H:\\TMP\\a.bin"},
    {"relative directory", "out", "out\\a.bin"},
    {"trailing backslash kept as typed", "out\\", "out\\\\a.bin"},
    {"slashes kept as typed", "x/out", "x/out\\a.bin"},
    // A backslash added to these would make "\\a.bin", a network path.
    {"root backslash", "\\", "\\a.bin"},
    {"root slash", "/", "/a.bin"},
    // A bare drive names its current directory; "X:\\" is its root.
    {"bare drive", "X:", "X:a.bin"},
    {"bare lower-case drive", "x:", "x:a.bin"},
    {"drive root", "X:\\", "X:\\\\a.bin"},
    {"not a drive", "1:", "1:\\a.bin"},
};

struct SplitNameCase {
    const char* label;
    const char* name;
    const char* refusal;  // null for a name a split may have
};

const char kSeparator[] = "holds a path separator";
const char kForbidden[] = "holds a byte that no Windows file name holds";
const char kColon[] = "holds a colon, which names a drive or a stream";
const char kTrailing[] = "ends in a dot or a blank, as \"..\" does";
const char kDevice[] = "is the name of a device";
const char kCutShort[] = "holds a double-byte character cut short";

const SplitNameCase kSplitNames[] = {
    {"plain", "A.BKF", nullptr},
    {"cmd characters", "a b&c^d%e!.bin", nullptr},
    {"leading dot", ".bin", nullptr},
    {"leading blank", " x.bin", nullptr},
    {"dot inside", "x..bin", nullptr},
    {"longer than a device", "CONFIG.SYS", nullptr},
    {"two digits after COM", "COM10", nullptr},
    {"device name inside", "xcon.bin", nullptr},
    // 0x83 0x7C is one character (katakana po): its second byte is no bar.
    {"trail byte 0x7C", "\x83\x7C.bin", nullptr},
    // 0x95 0x5C is one character (表): its second byte is no backslash.
    {"trail byte 0x5C", "\x95\x5C.bin", nullptr},
    {"empty", "", "is empty"},
    {"slash", "a/b", kSeparator},
    {"backslash", "a\\b", kSeparator},
    {"backslash after a double-byte character", "\x95\x5C\\b", kSeparator},
    {"colon", "log 10:00.txt", kColon},
    {"question mark", "what?.bin", kForbidden},
    {"asterisk", "a*b", kForbidden},
    {"less than", "a<b", kForbidden},
    {"greater than", "a>b", kForbidden},
    {"bar", "a|b", kForbidden},
    {"double quote", "a\"b", kForbidden},
    {"tab", "a\tb", kForbidden},
    {"line feed", "a\nb", kForbidden},
    {"lead byte at the end", "a\x81", kCutShort},
    {"lead byte before a dot", "\x81.bin", kCutShort},
    {"lead byte before a double quote", "\x81\"", kCutShort},
    {"trailing dot", "x.", kTrailing},
    {"trailing dot after extension", "s.bin.", kTrailing},
    {"trailing blank", "s.bin ", kTrailing},
    {"dot", ".", kTrailing},
    {"dot dot", "..", kTrailing},
    {"device", "CON", kDevice},
    {"device lower case", "nul", kDevice},
    {"device with extension", "NUL.txt", kDevice},
    {"device with two extensions", "aux.tar.gz", kDevice},
    {"device before a blank", "PRN .txt", kDevice},
    {"serial port", "COM1", kDevice},
    {"printer port", "lpt9.log", kDevice},
    {"console input", "CONIN$", kDevice},
};

class SplitNameTest : public ::testing::TestWithParam<SplitNameCase> {};

TEST_P(SplitNameTest, OneRuleForEveryName) {
    const char* refusal = CheckSplitName(GetParam().name);
    if (GetParam().refusal == nullptr) {
        EXPECT_EQ(nullptr, refusal) << refusal;
    } else {
        EXPECT_STREQ(GetParam().refusal, refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SplitNameTest, ::testing::ValuesIn(kSplitNames),
                         RowName<SplitNameCase>);

const char kDroppedEnd[] = "has a name that ends in a dot or a blank, which Windows drops";

// The output directory: every folder name on the way is opened as typed.
const SplitNameCase kDirectories[] = {
    {"plain", "out", nullptr},
    {"current folder", ".", nullptr},
    {"parent folder", "..", nullptr},
    {"through the parent", "..\\out\\.", nullptr},
    {"trailing backslash", "out\\", nullptr},
    {"bare drive", "E:", nullptr},
    {"drive root", "E:\\", nullptr},
    {"dot inside", "a.b/c", nullptr},
    {"leading dot", ".hidden", nullptr},
    // 0x95 0x5C is one character (表): its second byte is no backslash.
    {"trail byte 0x5C at the end", "\x95\x5C", nullptr},
    {"trailing dot", "out.", kDroppedEnd},
    {"trailing blank", "out ", kDroppedEnd},
    {"trailing dot before a backslash", "out.\\", kDroppedEnd},
    {"trailing blank on the way", "a /b", kDroppedEnd},
    {"trailing dot on the way", "E:\\a.\\b", kDroppedEnd},
    {"three dots", "...", kDroppedEnd},
    {"dot after a double-byte character", "\x95\x5C.", kDroppedEnd},
};

class OutputDirectoryTest : public ::testing::TestWithParam<SplitNameCase> {};

TEST_P(OutputDirectoryTest, EveryFolderNameAsTyped) {
    const char* refusal = CheckOutputDirectory(GetParam().name);
    if (GetParam().refusal == nullptr) {
        EXPECT_EQ(nullptr, refusal) << refusal;
    } else {
        EXPECT_STREQ(GetParam().refusal, refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(Directories, OutputDirectoryTest, ::testing::ValuesIn(kDirectories),
                         RowName<SplitNameCase>);

class JoinPathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathTest, PutsTheNameInTheDirectory) {
    CvkString path("old text");
    JoinPath(GetParam().directory, "a.bin", path);
    EXPECT_STREQ(GetParam().expected, path.GetText());
}

INSTANTIATE_TEST_SUITE_P(Directories, JoinPathTest, ::testing::ValuesIn(kJoins), RowName<JoinCase>);

// The name takes the place of the path's last component; the folder stays
// as typed, whichever separator it ends in.
const NameCase kBesides[] = {
    {"bare name", "x.salvage.bat", "a.bin"},
    {"relative folder", "out\\x.salvage.bat", "out\\a.bin"},
    {"slash folder", "pieces/x.salvage.bat", "pieces/a.bin"},
    {"root", "\\x.salvage.bat", "\\a.bin"},
    // "X:x" is x in the current folder of drive X.
    {"drive relative", "X:x.salvage.bat", "X:a.bin"},
    {"drive root", "X:\\x.salvage.bat", "X:\\a.bin"},
    {"trail byte 0x5C in folder", "\x95\x5C\\x.bat", "\x95\x5C\\a.bin"},
    {"trail byte 0x5C in name", "d\\\x95\x5C.bat", "d\\a.bin"},
};

class PathBesideTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PathBesideTest, PutsTheNameInThePathsFolder) {
    CvkString path("old text");
    GetPathBeside(GetParam().path, "a.bin", path);
    EXPECT_STREQ(GetParam().expected, path.GetText());
    CvkString folder("old text");
    GetFolderPart(GetParam().path, folder);
    EXPECT_EQ(std::string(folder.GetText()) + "a.bin", path.GetText());
}

INSTANTIATE_TEST_SUITE_P(Paths, PathBesideTest, ::testing::ValuesIn(kBesides), RowName<NameCase>);

}  // namespace
