#include "media/Scrambler.h"

#include <stdint.h>
#include <stdlib.h>

namespace {

// Odd, so that the product keeps every bit of rand()'s value in play.
const uint32_t kMultiplier = 0x2C9277B5u;
const uint32_t kAddend = 0xAC564B05u;

}  // namespace

int ScrambleRandom() {
    // Unsigned arithmetic: the wrap is defined, and the bits are the same as a
    // wrapping signed product would give.
    const uint32_t value = static_cast<uint32_t>(rand()) * kMultiplier + kAddend;
    return static_cast<int>(value);
}

void ScrambleBytes(int seed, unsigned char* bytes, int length, int first) {
    if (length <= 0) return;
    if (first) srand(static_cast<unsigned>(seed));
    for (int i = 0; i < length; ++i) {
        bytes[i] ^= static_cast<unsigned char>(ScrambleRandom() & 0xFF);
    }
}
