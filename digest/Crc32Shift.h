#ifndef KERFCUT_DIGEST_CRC32SHIFT_H
#define KERFCUT_DIGEST_CRC32SHIFT_H

#include <stdint.h>

// Joins the CRCs (Crc32Update's) of two parts of a message into the CRC of
// the whole, given the length of the second part: the first part's CRC is
// carried through that many bytes, which is linear in the CRC, and the
// second part's added. A shift is made once for a length and then joins any
// number of pairs in a few table lookups each, so that parts computed side
// by side (the bands of a slice, one a thread) give the slice's CRC.
//
// Not copyable; any thread may use a shift once it is made.
class Crc32Shift {
public:
    // A shift over length bytes (any length, 0 included).
    explicit Crc32Shift(uint64_t length);
    Crc32Shift(const Crc32Shift&) = delete;
    Crc32Shift& operator=(const Crc32Shift&) = delete;

    // The CRC of first || second, where second is the shift's length long.
    uint32_t Join(uint32_t first, uint32_t second) const;

private:
    // The operator, by byte of the CRC it takes: table_[b][v] is the image
    // of v << 8b.
    uint32_t table_[4][256];
};

#endif
