// The memory buffer's byte form, scrambling and filling, all straight on the
// storage.
#include <string.h>

#include "media/CvkMemoryBuffer.h"
#include "media/Scrambler.h"

// Puts the length and the content bytes. 1 when all of the content went in;
// whether the length did is not known.
int CvkMemoryBuffer::Store(CvkInputStream& stream) {
    const int length = GetSize();
    stream.InputInt32(length);
    return stream.Input(storage_, length) == length ? 1 : 0;
}

// One pass over the whole content with the keystream of seed; the positions
// do not move. The result is the same as the general form's chunked pass.
int CvkMemoryBuffer::Scramble(int seed) {
    ScrambleBytes(seed, storage_, size_, 1);
    return 1;
}

// Sets the content bytes to the low 8 bits of value in one block; the
// positions do not move. Returns that byte in all four bytes of an int.
int CvkMemoryBuffer::Fill(int value) {
    const unsigned byte = static_cast<unsigned>(value) & 0xFFu;
    if (storage_ != nullptr && size_ > 0)
        memset(storage_, static_cast<int>(byte), static_cast<size_t>(size_));
    return static_cast<int>(byte * 0x01010101u);
}
