// The string's byte form on a stream: a 4-byte big-endian count N, then the N
// bytes of the text with its terminating 0. It lives with the streams so that
// the core layer does not depend on the media layer.
#include <string.h>

#include "core/CvkList.h"
#include "core/CvkString.h"
#include "media/CvkInputStream.h"
#include "media/CvkMemoryBuffer.h"
#include "media/CvkOutputStream.h"

namespace {

// Chunk limits of the loader: small texts cost one small chunk, long ones
// arrive in large chunks, and no chunk is ever larger than the cap.
const int kFirstChunkLimit = 256;
const int kChunkLimitFactor = 100;
const int kChunkLimitCap = 1048576;

}  // namespace

// Puts the count (text length + 1) and the text with its 0. 1 when all of the
// text went in; whether the count did is not known.
int CvkString::Store(CvkInputStream& stream) {
    const int count = GetLength() + 1;
    stream.InputInt32(count);
    return stream.Input(GetText(), count) == count ? 1 : 0;
}

// Takes a string form. The text arrives in chunks held by a scratch list, so
// that the old text survives every failure and so that a count larger than
// what the stream holds costs at most one chunk beyond the bytes that came.
// Fails, leaving the string unchanged, when the count is below 1, the stream
// ends early, a 0 byte stands inside the text or the last byte is not 0.
int CvkString::Load(CvkOutputStream& stream) {
    int count = -1;
    stream.OutputInt32(count);
    // A count of 0 would leave no room for the terminating 0.
    if (count < 1) return 0;

    CvkList<CvkMemoryBuffer> chunks;
    int arrived = 0;
    int limit = kFirstChunkLimit;
    while (arrived < count) {
        const int missing = count - arrived;
        const int asked = missing < limit ? missing : limit;
        CvkMemoryBuffer* chunk = new CvkMemoryBuffer;
        chunks.Add(chunk);
        chunk->SetSize(asked);
        unsigned char* bytes = chunk->GetStorage();
        if (stream.Output(bytes, asked) != asked) return 0;
        arrived += asked;
        const bool last = arrived == count;
        // The text itself holds no 0; the form's last byte is its terminator.
        const int textBytes = last ? asked - 1 : asked;
        if (memchr(bytes, 0, static_cast<size_t>(textBytes)) != nullptr) return 0;
        if (last && bytes[textBytes] != 0) return 0;
        chunk->SetSize(textBytes);
        limit =
            limit > kChunkLimitCap / kChunkLimitFactor ? kChunkLimitCap : limit * kChunkLimitFactor;
    }

    Allocate(count);
    char* text = GetText();
    text[count - 1] = '\0';
    int offset = 0;
    for (int i = 0; i < chunks.GetCount(); ++i) {
        const CvkMemoryBuffer* chunk = chunks.GetAt(i);
        memcpy(text + offset, chunk->GetStorage(), static_cast<size_t>(chunk->GetSize()));
        offset += chunk->GetSize();
    }
    return 1;
}
