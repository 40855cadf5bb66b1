#include "media/CvkOutputStream.h"

#include <stdint.h>

#include "platform/Platform.h"

int CvkOutputStream::Reset() { return 0; }

CvkOutputStream& CvkOutputStream::OutputInt32(int& value) {
    // The bytes land straight in value, so a short read leaves the bytes of the
    // preset that did not arrive as they were.
    if (Output(&value, 4) == 4) {
        value = static_cast<int>(ntohl(static_cast<uint32_t>(value)));
    } else {
        // Where the most significant byte comes first in memory, the bytes that
        // came would have overwritten the preset's sign: a short read must give
        // a negative value on every host.
        value = static_cast<int>(static_cast<uint32_t>(value) | 0x80000000u);
    }
    return *this;
}
