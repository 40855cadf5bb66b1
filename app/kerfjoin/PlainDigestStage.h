#ifndef KERFCUT_APP_KERFJOIN_PLAINDIGESTSTAGE_H
#define KERFCUT_APP_KERFJOIN_PLAINDIGESTSTAGE_H

#include "digest/Md5.h"

class CvkString;

// The digests of a join, a piece's and the whole file's, behind the calls of
// the shared digest stage: the join asks for a block, reads into it, writes
// it out and hands it over, and asks for a text at each piece end. This one
// does the digest work on the caller's thread with one block; it stands in
// until the threaded stage is in the library, which takes its place by name.
class PlainDigestStage {
public:
    // threads is accepted for the shape of the call; the work always runs on
    // the caller's thread.
    explicit PlainDigestStage(int threads);
    PlainDigestStage(const PlainDigestStage&) = delete;
    PlainDigestStage& operator=(const PlainDigestStage&) = delete;
    ~PlainDigestStage();

    static int ChooseThreads();
    static const unsigned kBlockSize = 4096;

    // A free block of kBlockSize bytes to read into.
    unsigned char* GetBlock();
    // Adds length bytes of block to the piece's and the whole file's digest;
    // the block is not to be touched afterwards (length 0 gives it back).
    void Submit(unsigned char* block, unsigned length);
    // The 32-digit text of the piece's digest; the next piece starts.
    void EndPiece(CvkString& pieceDigestText);
    // The 32-digit text of the whole file's digest.
    void EndRun(CvkString& wholeDigestText);

private:
    MD5_CTX whole_;
    MD5_CTX piece_;
    unsigned char block_[kBlockSize];
};

#endif
