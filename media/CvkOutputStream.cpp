#include "media/CvkOutputStream.h"

#include <stdint.h>

#include "platform/Platform.h"

int CvkOutputStream::Reset() { return 0; }

CvkOutputStream& CvkOutputStream::OutputInt32(int& value) {
    // The bytes land straight in value, so a short read leaves the bytes of the
    // preset that did not arrive as they were.
    if (Output(&value, 4) == 4) value = static_cast<int>(ntohl(static_cast<uint32_t>(value)));
    return *this;
}
