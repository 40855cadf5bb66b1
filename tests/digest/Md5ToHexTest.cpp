/*
 * Runs Md5ToHex over a table of 16-byte digests, each row a test of its own that fills the output
 * string beforehand and then compares all of it with the expected digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/CvkString.h"
#include "digest/Md5.h"

namespace {

struct HexCase {
    const char* name;
    unsigned char digest[16];
    // Held by the string before the call; text longer than 32 characters would show up as a
    // leftover tail if it were not replaced.
    const char* oldText;
    // Two digits per byte, high half first: 0x0a must give "0a", not "a".
    const char* text;
};

const HexCase kHexCases[] = {
    {"LeadingZerosAndLowercase",
     {0x00, 0x01, 0x0a, 0x0f, 0x10, 0x9f, 0xa0, 0xab, 0xcd, 0xef, 0xf0, 0xff, 0x5a, 0x07, 0xe1,
      0x30},
     "",
     "00010a0f109fa0abcdeff0ff5a07e130"},
    {"AllZero", {0}, "", "00000000000000000000000000000000"},
    {"ReplacesLongerText",
     {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42,
      0x7e},
     "an old text that is longer than thirty-two characters\r\n",
     "d41d8cd98f00b204e9800998ecf8427e"},
    {"ReplacesShorterText",
     {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff},
     "old",
     "ffffffffffffffffffffffffffffffff"},
};

class Md5ToHexCase : public testing::TestWithParam<HexCase> {};

TEST_P(Md5ToHexCase, GivesExactly32LowercaseDigits) {
    CvkString text(GetParam().oldText);
    Md5ToHex(GetParam().digest, text);
    EXPECT_EQ(std::string(GetParam().text), std::string(text.GetText()));
}

INSTANTIATE_TEST_SUITE_P(Text, Md5ToHexCase, testing::ValuesIn(kHexCases),
                         [](const testing::TestParamInfo<HexCase>& info) {
                             // Becomes part of the test's name, so it must be unique and hold only
                             // letters, digits or underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
