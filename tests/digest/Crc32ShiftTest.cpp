// Crc32Shift against Crc32Update over the whole: a message cut at every
// place of interest gives the whole message's CRC from its parts' CRCs.
#include <gtest/gtest.h>

#include <vector>

#include "digest/Crc32.h"
#include "digest/Crc32Shift.h"

namespace {

struct CutCase {
    const char* name;
    size_t length;  // of the message
    size_t cut;     // the first part's length
};

const CutCase kCuts[] = {
    {"both parts empty", 0, 0},       {"the second part empty", 100, 100},
    {"the first part empty", 100, 0}, {"one byte after", 4097, 4096},
    {"one byte before", 4097, 1},     {"halves", 8192, 4096},
    {"an odd cut", 70001, 33333},     {"a long second part", 1 << 20, 12345},
};

TEST(Crc32Shift, JoinsTheCrcsOfTwoParts) {
    for (const CutCase& row : kCuts) {
        std::vector<unsigned char> message(row.length);
        for (size_t i = 0; i < message.size(); ++i) {
            message[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
        }
        const unsigned char* bytes = message.data();
        const uint32_t whole = Crc32Update(0, bytes, row.length);
        const uint32_t first = Crc32Update(0, bytes, row.cut);
        const uint32_t second = Crc32Update(0, bytes + row.cut, row.length - row.cut);
        const Crc32Shift shift(row.length - row.cut);
        EXPECT_EQ(whole, shift.Join(first, second)) << row.name;
    }
}

TEST(Crc32Shift, JoinsBandsInOrder) {
    // Eight bands of one length and a short last one, as a rebuild's tasks
    // give them.
    std::vector<unsigned char> message(8 * 2048 + 100);
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<unsigned char>(i ^ 0x5A);
    const Crc32Shift band(2048), last(100);
    uint32_t crc = 0;
    for (size_t start = 0; start < message.size(); start += 2048) {
        const size_t length = message.size() - start < 2048 ? message.size() - start : 2048;
        const uint32_t part = Crc32Update(0, message.data() + start, length);
        crc = (length == 2048 ? band : last).Join(crc, part);
    }
    EXPECT_EQ(Crc32Update(0, message.data(), message.size()), crc);
}

}  // namespace
