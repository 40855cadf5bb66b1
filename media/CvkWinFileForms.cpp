// The file's byte form: the length on disk, then the file's bytes from the
// first.
#include "media/CvkWinFile.h"

namespace {

const int kTransferChunk = 1024;

}  // namespace

// Puts the length on disk and then the content, read from the file in chunks
// of a small transfer buffer with positioned reads, so neither of the file's
// positions moves. 0 when the length cannot be read (the count -1 has then
// been put), when a read comes back short or when the stream takes fewer
// bytes than given.
int CvkWinFile::Store(CvkInputStream& stream) {
    const int length = GetSize();
    stream.InputInt32(length);
    if (length < 0) return 0;
    unsigned char transfer[kTransferChunk];
    for (int offset = 0; offset < length;) {
        const int remaining = length - offset;
        const int n = remaining < kTransferChunk ? remaining : kTransferChunk;
        if (ReadAt(offset, transfer, n) != n) return 0;
        if (stream.Input(transfer, n) != n) return 0;
        offset += n;
    }
    return 1;
}
