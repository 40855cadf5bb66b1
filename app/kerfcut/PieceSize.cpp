/*
 * Clamps a size argument to 1 ... INT_MAX while reading its digits, so the long long cannot
 * overflow.
 */
#include "app/kerfcut/PieceSize.h"

#include <ctype.h>
#include <limits.h>

int ParsePieceSize(const char* text) {
    // isspace and isdigit need non-negative values, which a plain char above 127 may not give.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (isspace(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long value = 0;
    for (; isdigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) {
            value = INT_MAX;
            if (!negative) return INT_MAX;
        }
    }
    if (negative || value <= 1) return 1;
    return static_cast<int>(value);
}
