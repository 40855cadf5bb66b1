#ifndef KERFCUT_DIGEST_CRC32_H
#define KERFCUT_DIGEST_CRC32_H

#include <stddef.h>
#include <stdint.h>

// The common CRC-32: reflected polynomial 0xEDB88320, register preset to
// 0xFFFFFFFF and inverted at the end. A message's CRC starts from 0 and each
// call takes the value the last one returned, so that a message fed in parts
// gets the CRC of the whole:
//
//     uint32_t crc = 0;
//     crc = Crc32Update(crc, first, firstLength);
//     crc = Crc32Update(crc, second, secondLength);
//
// The inversions are inside; Crc32Update(0, data, 0) is 0. data may be null
// when length is 0. The fastest kernel this processor runs is chosen on the
// first call; every kernel gives the same values. Safe to call from any
// thread.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

#endif
