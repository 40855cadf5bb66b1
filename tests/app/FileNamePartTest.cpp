#include <gtest/gtest.h>

#include "app/FileNamePart.h"
#include "core/CvkString.h"
#include "platform/Platform.h"

namespace {

struct NameCase {
    const char* label;
    const char* path;
    const char* expected;
};

// Where the system's separator is the slash it also cuts; on Windows only the
// backslash does.
const bool kSlashCuts = PLATFORM_PATH_SEPARATOR == '/';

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
    {"forward slashes", "x/y/a.bin", kSlashCuts ? "a.bin" : "x/y/a.bin"},
    {"slash after backslash", "d\\x/a.bin", kSlashCuts ? "a.bin" : "x/a.bin"},
    {"backslash after slash", "x/d\\a.bin", "a.bin"},
    // UTF-8 names: a slash byte is found even where the double-byte scan pairs it.
    {"utf-8 name after slash", "\xE3\x81\x82/x.bin", kSlashCuts ? "x.bin" : "\xE3\x81\x82/x.bin"},
};

class FileNamePartTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNamePartTest, TakesLastComponent) {
    CvkString output("old text");
    GetFileNamePart(GetParam().path, output);
    EXPECT_STREQ(GetParam().expected, output.GetText());
}

INSTANTIATE_TEST_SUITE_P(Paths, FileNamePartTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p) {
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

}  // namespace
