// The buffer family's shared reader of the buffer byte form (a 4-byte
// big-endian length L, then the L content bytes) and the general scrambling
// and filling of a buffer through its streams.
#include "core/CvkList.h"
#include "media/CvkBuffer.h"
#include "media/CvkMemoryBuffer.h"
#include "media/Scrambler.h"

namespace {

// The loader's chunk size: a length larger than what the stream holds costs at
// most one chunk beyond the bytes that came.
const int kLoadChunk = 4096;
// The work area of the general Scramble.
const int kScrambleChunk = 512;

}  // namespace

// Takes a buffer form and puts the content in at the input position. The
// whole content is collected before the buffer is touched, so a failure while
// reading the stream leaves the buffer as it was; a failure while putting the
// content leaves what was put so far.
int CvkBuffer::Load(CvkOutputStream& stream) {
    int length = -1;
    stream.OutputInt32(length);
    if (length < 0) return 0;

    CvkList<CvkMemoryBuffer> chunks;
    int arrived = 0;
    while (arrived < length) {
        const int missing = length - arrived;
        const int asked = missing < kLoadChunk ? missing : kLoadChunk;
        CvkMemoryBuffer* chunk = new CvkMemoryBuffer;
        chunks.Add(chunk);
        chunk->SetSize(asked);
        if (stream.Output(chunk->GetStorage(), asked) != asked) return 0;
        arrived += asked;
    }

    Clear();
    SetSize(length);
    for (int i = 0; i < chunks.GetCount(); ++i) {
        const CvkMemoryBuffer* chunk = chunks.GetAt(i);
        if (Input(chunk->GetStorage(), chunk->GetSize()) != chunk->GetSize()) return 0;
    }
    return 1;
}

// Takes the content out in chunks, scrambles each and puts it back where it
// came from; the generator is seeded once, before the first chunk, so the
// keystream runs on across chunks as in one pass over the whole content. Both
// positions end at the size. 0 when a chunk could not be taken or put back, or
// when the size cannot be read.
int CvkBuffer::Scramble(int seed) {
    int remaining = GetSize();
    if (remaining < 0) return 0;
    InputSide().SetPosition(0);
    OutputSide().SetPosition(0);
    unsigned char work[kScrambleChunk];
    int first = 1;
    while (remaining > 0) {
        const int n = remaining < kScrambleChunk ? remaining : kScrambleChunk;
        if (Output(work, n) != n) return 0;
        ScrambleBytes(seed, work, n, first);
        first = 0;
        if (Input(work, n) != n) return 0;
        remaining -= n;
    }
    return 1;
}

// Puts the low 8 bits of value over the content, one byte per Input, from
// position 0 for as many bytes as the size field says. The input position is
// set back afterwards and returned.
int CvkBuffer::Fill(int value) {
    const int saved = InputSide().MovePosition(0);
    InputSide().SetPosition(0);
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    const int count = size_;
    for (int i = 0; i < count; ++i) Input(&byte, 1);
    return InputSide().SetPosition(saved);
}
