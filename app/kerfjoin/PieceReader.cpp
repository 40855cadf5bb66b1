/*
 * Serves small reads from a buffer of kRequestBytes, refilled only once the bytes between next_
 * and end_ are used up.
 */
#include "app/kerfjoin/PieceReader.h"

#include <string.h>

#include "core/CvkWinReadableFile.h"

PieceReader::PieceReader(CvkWinReadableFile& file) : file_(file), ahead_(kRequestBytes) {}

int PieceReader::Read(void* buffer, unsigned size) {
    if (size == 0) return 0;
    if (next_ == end_) {
        // A request as large as the reader's goes straight into the buffer.
        if (size >= kRequestBytes) return file_.Read(buffer, size);
        const int got = file_.Read(ahead_.data(), kRequestBytes);
        if (got <= 0) return got;
        next_ = 0;
        end_ = static_cast<unsigned>(got);
    }
    const unsigned held = end_ - next_;
    // A read can come back short before the file's end: with 1000 bytes held, a request for 4096
    // gets 1000.
    const unsigned take = size < held ? size : held;
    memcpy(buffer, ahead_.data() + next_, take);
    next_ += take;
    return static_cast<int>(take);
}
