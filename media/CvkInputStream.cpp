/*
 * Builds integer writing on the virtual Input.
 */
#include "media/CvkInputStream.h"

#include <stdint.h>

#include "platform/Platform.h"

int CvkInputStream::Reset() { return 0; }

CvkInputStream& CvkInputStream::InputInt32(int value) {
    // Value 1 goes out as bytes 00 00 00 01 on any host.
    const uint32_t networkOrder = htonl(static_cast<uint32_t>(value));
    Input(&networkOrder, 4);
    return *this;
}
