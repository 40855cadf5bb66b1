#ifndef KERFCUT_TESTS_DIGEST_TESTMESSAGE_H
#define KERFCUT_TESTS_DIGEST_TESTMESSAGE_H

#include <stdint.h>

#include <string>
#include <vector>

// Deterministic test bytes: the top byte of each value of the 32-bit linear
// congruential sequence x = x * 1664525 + 1013904223, starting from seed. The
// expected digests in the tests were taken with md5sum over the same bytes.
inline std::vector<unsigned char> TestMessage(size_t length, uint32_t seed = 1) {
    std::vector<unsigned char> bytes(length);
    uint32_t x = seed;
    for (size_t i = 0; i < length; i++) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = (unsigned char)(x >> 24);
    }
    return bytes;
}

// The 32 lowercase hexadecimal digits of a digest, formatted without the code
// under test.
inline std::string HexOf(const unsigned char digest[16]) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; i++) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

#endif
