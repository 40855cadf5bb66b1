#include <stdio.h>

#include "core/CvkString.h"
#include "digest/Md5.h"

// Each "%02x" writes two digits and a NUL at 2 × i; the last one leaves the
// text exactly 32 characters long in its 33-byte block.
void Md5ToHex(const unsigned char digest[16], CvkString& text) {
    text.Allocate(33);
    char* out = text.GetText();
    for (int i = 0; i < 16; i++) sprintf(out + 2 * i, "%02x", digest[i]);
}

bool IsMd5Hex(const char* text, int length) {
    if (length != 32) return false;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}
