#ifndef KERFCUT_APP_KERFJOIN_PIECEBLOCKRECORD_H
#define KERFCUT_APP_KERFJOIN_PIECEBLOCKRECORD_H

#include <stdint.h>

#include <vector>

// What the first read of each piece taken saw, block by block, so that a
// second read can prove, before it passes a block on, that it reads the
// bytes the first read checked: the length of the piece and the CRC-32 of
// each block of kBlockBytes (the last one shorter). A second read that
// compares every block before it writes it never passes on a block that
// changed between the reads, which a digest of the whole piece would find
// only once the piece had gone out. Four bytes for every MiB, so the
// record stays small for any file.
//
// The copy being read is recorded with StartCopy and Add; KeepCopy keeps it
// for its piece, and a copy not kept is forgotten at the next StartCopy.
// One thread uses a record; it is not copyable.
class PieceBlockRecord {
public:
    static const unsigned kBlockBytes = 1u << 20;

    PieceBlockRecord() = default;
    PieceBlockRecord(const PieceBlockRecord&) = delete;
    PieceBlockRecord& operator=(const PieceBlockRecord&) = delete;

    // A copy of a piece is read from its first byte on: what the last copy
    // recorded is forgotten unless it was kept.
    void StartCopy();
    // The next size bytes of the copy being read.
    void Add(const void* bytes, unsigned size);
    // The copy read since StartCopy is the one taken for piece number (from
    // 1), in place of any kept for it before.
    void KeepCopy(int number);

    // The bytes the block index (from 0) of piece number kept has, by its
    // record: kBlockBytes, fewer for the piece's last block, 0 past its end.
    unsigned GetBlockLength(int number, uint32_t index) const;
    // Whether size bytes read again as block index of piece number, whose
    // CRC-32 (Crc32Update from 0) is crc, are the bytes recorded for it: its
    // length and its CRC-32. 1 when they are, 0 otherwise (a block past the
    // piece's end is 0 bytes long).
    int Matches(int number, uint32_t index, uint32_t crc, unsigned size) const;

private:
    struct Piece {
        int64_t length = 0;
        std::vector<uint32_t> crcs;
    };

    // Ends the block being summed, if it holds any byte.
    void EndBlock();

    std::vector<Piece> pieces_;
    // The copy being read: what it recorded so far, and the CRC-32 of its
    // bytes since the last block border.
    Piece copy_;
    uint32_t blockCrc_ = 0;
    unsigned blockFill_ = 0;
};

#endif
