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
    {"colon does not cut", "E:A.BKF", "E:A.BKF"},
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
