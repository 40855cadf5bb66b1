#include "digest/Crc32.h"

#include "digest/Crc32Kernels.h"

namespace {

// kTables.word[k][b] is the register after byte b is fed to a zero register
// and then k zero bytes: eight bytes are taken in one step as the XOR of
// eight lookups, one for each byte at its distance from the end.
struct Crc32Tables {
    uint32_t word[8][256];
};

constexpr Crc32Tables MakeTables() {
    Crc32Tables tables{};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; bit++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        tables.word[0][b] = c;
    }
    for (int k = 1; k < 8; k++) {
        for (int b = 0; b < 256; b++) {
            uint32_t c = tables.word[k - 1][b];
            tables.word[k][b] = (c >> 8) ^ tables.word[0][c & 0xFF];
        }
    }
    return tables;
}

constexpr Crc32Tables kTables = MakeTables();

// Four bytes as a little-endian word, whatever the host's byte order.
inline uint32_t Load32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

}  // namespace

uint32_t Crc32UpdatePortable(uint32_t crc, const void* data, size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    const uint32_t(*t)[256] = kTables.word;
    uint32_t c = ~crc;
    for (; length >= 8; length -= 8, p += 8) {
        const uint32_t one = Load32(p) ^ c;
        const uint32_t two = Load32(p + 4);
        c = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^
            t[4][one >> 24] ^ t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^
            t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
    }
    for (; length > 0; length--, p++) c = (c >> 8) ^ t[0][(c ^ *p) & 0xFF];
    return ~c;
}

namespace {

// The kernels this processor runs, portable first, fastest last.
struct Crc32Choice {
    Crc32Kernel list[2];
    int count;
};

Crc32Choice Choose() {
    Crc32Choice choice{};
    choice.list[choice.count++] = {"slicing-by-8", Crc32UpdatePortable};
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2") && __builtin_cpu_supports("pclmul")) {
        choice.list[choice.count++] = {"carry-less multiply", Crc32UpdateClmul};
    }
#endif
    return choice;
}

// Chosen once, on the first call from any thread (the initialisation of a
// function's static is thread-safe).
const Crc32Choice& Chosen() {
    static const Crc32Choice choice = Choose();
    return choice;
}

}  // namespace

int Crc32Kernels(const Crc32Kernel** kernels) {
    *kernels = Chosen().list;
    return Chosen().count;
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length) {
    static const Crc32Function update = Chosen().list[Chosen().count - 1].update;
    return update(crc, data, length);
}
