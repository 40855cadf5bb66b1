/*
 * Cuts a stream of bytes, handed over in portions of any size, into fixed blocks with a CRC-32
 * each, and later answers whether a block read again is the same. Add fills copy_, and KeepCopy
 * moves it into pieces_, which the queries read.
 */
#include "app/kerfjoin/PieceBlockRecord.h"

#include <utility>

#include "digest/Crc32.h"

void PieceBlockRecord::StartCopy() {
    copy_ = Piece();
    blockCrc_ = 0;
    blockFill_ = 0;
}

void PieceBlockRecord::Add(const void* bytes, unsigned size) {
    const unsigned char* next = static_cast<const unsigned char*>(bytes);
    copy_.length += size;
    while (size > 0) {
        // With 1048000 bytes in the block, a portion of 1000 gives 576 to finish it and 424 to
        // start the next.
        const unsigned room = kBlockBytes - blockFill_;
        const unsigned take = size < room ? size : room;
        blockCrc_ = Crc32Update(blockCrc_, next, take);
        blockFill_ += take;
        next += take;
        size -= take;
        if (blockFill_ == kBlockBytes) EndBlock();
    }
}

void PieceBlockRecord::EndBlock() {
    // Keeps a piece that ends on a block border from gaining an empty block.
    if (blockFill_ == 0) return;
    copy_.crcs.push_back(blockCrc_);
    blockCrc_ = 0;
    blockFill_ = 0;
}

void PieceBlockRecord::KeepCopy(int number) {
    EndBlock();
    if (number < 1) return;
    if (static_cast<size_t>(number) >= pieces_.size())
        pieces_.resize(static_cast<size_t>(number) + 1);
    // Slot 0 stays unused, as numbers start at 1. The move leaves copy_ in no defined state, hence
    // the StartCopy.
    pieces_[static_cast<size_t>(number)] = std::move(copy_);
    StartCopy();
}

unsigned PieceBlockRecord::GetBlockLength(int number, uint32_t index) const {
    if (number < 1 || static_cast<size_t>(number) >= pieces_.size()) return 0;
    // Widened before multiplying: block 4096 starts at 4 GiB, beyond 32 bits.
    const int64_t start = static_cast<int64_t>(index) * kBlockBytes;
    const int64_t length = pieces_[static_cast<size_t>(number)].length;
    if (start >= length) return 0;
    return length - start < kBlockBytes ? static_cast<unsigned>(length - start) : kBlockBytes;
}

int PieceBlockRecord::Matches(int number, uint32_t index, uint32_t crc, unsigned size) const {
    // Equal nonzero lengths also prove that the index lies within crcs.
    if (size != GetBlockLength(number, index)) return 0;
    if (size == 0) return 1;
    return crc == pieces_[static_cast<size_t>(number)].crcs[index] ? 1 : 0;
}
