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
