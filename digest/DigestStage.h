#ifndef KERFCUT_DIGEST_DIGESTSTAGE_H
#define KERFCUT_DIGEST_DIGESTSTAGE_H

class CvkString;

// The two digests of a run that reads blocks and writes them out: one over
// every byte (the whole digest) and one over the bytes since the last piece
// end (the piece digest). The caller asks for a block, reads into it, writes
// it out and submits it; the digest arithmetic may then run beside the
// caller's I/O on threads of the stage, or on the caller's thread. Either way
// the digests are exactly those of MD5Update over the submitted bytes in
// submission order, and everything the caller does (reads, writes, output)
// stays on the caller's thread in its own order.
//
// Blocks come from page-aligned slots: one inside the stage until the
// threads start, then a ring allocated once when they start, so a run that
// starts none allocates no ring. The caller holds at most one block at a
// time: GetBlock gives the same block again until it is submitted, so a block
// read into in vain (a read that gave nothing or failed) needs no return.
//
// One caller thread uses a stage; it is not copyable.
class DigestStage {
public:
    // threads: 0 = every update runs on the caller's thread (the plain
    // engine exactly); 1 = one thread advances both digests in one paired
    // pass; 2 or more = one thread per digest. Threads start only once
    // kInlineBlocks blocks were submitted, so a small run starts none; when
    // the system refuses a thread, the stage goes on with none.
    explicit DigestStage(int threads);
    // Stops and joins the stage's threads; safe on every way out, also with
    // blocks still in flight (their digests are then abandoned).
    ~DigestStage();

    // The number of digest threads for this process: from the processors its
    // affinity allows, 0 for one, 1 for two, 2 for three and more.
    static int ChooseThreads();

    static const unsigned kBlockSize = 4096;
    // Blocks submitted before the threads start, digested on the caller's
    // thread: a thread's start costs more than digesting this much.
    static const unsigned kInlineBlocks = 64;
    // The slots of the ring, once the threads run: the blocks the caller may
    // be ahead of the digests. 1 MiB, some 1.5 ms of digesting: the caller
    // hands blocks over in bursts (a request's worth at a time) and may lose
    // its processor for a while on a busy machine; a ring of 256 KiB left
    // the digest threads waiting for it, most of all under wine.
    static const unsigned kRingBlocks = 256;

    // A free block of kBlockSize bytes to read into; waits while every slot
    // is still being digested.
    unsigned char* GetBlock();
    // The first length bytes of block (the one GetBlock gave) go to the piece
    // and whole digests; the caller must not touch the block afterwards. A
    // length of 0 submits nothing and the block stays the caller's. Returns 1;
    // 0 with ERROR_INVALID_PARAMETER, and nothing submitted, when block is not
    // the one GetBlock gave or length is more than kBlockSize.
    int Submit(unsigned char* block, unsigned length);
    // Waits until the piece's blocks are digested, gives the piece digest's
    // 32 hexadecimal digits and starts the next piece digest.
    void EndPiece(CvkString& pieceDigestText);
    // Waits until every block is digested and keeps the whole digest's
    // state as it is then, for ForgetSinceKept.
    void KeepWholeDigest();
    // Forgets the blocks submitted since KeepWholeDigest, as if they had
    // never come: waits until they are digested, puts the whole digest back
    // to the state kept and starts the piece digest again. For a piece copy
    // read and found wrong, whose place another copy takes.
    void ForgetSinceKept();
    // Waits until every block is digested and gives the whole digest's text.
    // The stage takes no blocks after this.
    void EndRun(CvkString& wholeDigestText);

private:
    // The ring, the digests and everything the stage's threads share with
    // the caller (DigestStage.cpp).
    struct Shared;

    DigestStage(const DigestStage&) = delete;
    DigestStage& operator=(const DigestStage&) = delete;

    Shared* const shared_;
};

#endif
