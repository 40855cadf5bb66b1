/*
 * Computes a piece's MD5 and the whole file's side by side on the caller's thread, both fed from
 * one reused block.
 */
#include "app/kerfjoin/PlainDigestStage.h"

#include "core/CvkString.h"
#include "digest/Md5Pair.h"

PlainDigestStage::PlainDigestStage(int) {
    MD5Init(&whole_);
    MD5Init(&piece_);
}

PlainDigestStage::~PlainDigestStage() {}

int PlainDigestStage::ChooseThreads() { return 0; }

unsigned char* PlainDigestStage::GetBlock() { return block_; }

void PlainDigestStage::Submit(unsigned char* block, unsigned length) {
    MD5UpdatePair(&whole_, &piece_, block, length);
}

void PlainDigestStage::EndPiece(CvkString& pieceDigestText) {
    unsigned char digest[16];
    MD5Final(digest, &piece_);
    Md5ToHex(digest, pieceDigestText);
    // The finished context must start afresh before the next piece's bytes arrive; whole_ is left
    // alone, as it runs on across pieces.
    MD5Init(&piece_);
}

void PlainDigestStage::EndRun(CvkString& wholeDigestText) {
    unsigned char digest[16];
    MD5Final(digest, &whole_);
    Md5ToHex(digest, wholeDigestText);
}
