#ifndef KERFCUT_DIGEST_DIGESTSTAGE_H
#define KERFCUT_DIGEST_DIGESTSTAGE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "digest/Md5.h"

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
// Blocks come from a ring of page-aligned slots allocated once by the
// constructor. The caller holds at most one block at a time: GetBlock gives
// the same block again until it is submitted, so a block read into in vain (a
// read that gave nothing or failed) needs no return.
//
// One caller thread uses a stage; it is not copyable.
class DigestStage {
public:
    // threads: 0 = every update runs on the caller's thread (the plain
    // engine exactly); 1 = one thread advances both digests in one paired
    // pass; 2 or more = one thread per digest. Threads start only once
    // kInlineBlocks blocks were submitted, so a small run starts none.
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

    // A free block of kBlockSize bytes to read into; waits while every slot
    // is still being digested.
    unsigned char* GetBlock();
    // The first length bytes of block (the one GetBlock gave) go to the piece
    // and whole digests; the caller must not touch the block afterwards. A
    // length of 0 submits nothing and the block stays the caller's.
    void Submit(unsigned char* block, unsigned length);
    // Waits until the piece's blocks are digested, gives the piece digest's
    // 32 hexadecimal digits and starts the next piece digest.
    void EndPiece(CvkString& pieceDigestText);
    // Waits until every block is digested and gives the whole digest's text.
    // The stage takes no blocks after this.
    void EndRun(CvkString& wholeDigestText);

private:
    static const unsigned kRingBlocks = 64;
    static const unsigned kPageSize = 4096;
    enum Digests { kWhole = 0, kPiece = 1, kBoth = 2 };

    DigestStage(const DigestStage&) = delete;
    DigestStage& operator=(const DigestStage&) = delete;

    unsigned char* Slot(uint32_t sequence) const;
    void Digest(int which, uint32_t sequence);
    void StartThreads();
    void StopThreads();
    void Run(int which);
    uint32_t Lag(int counter) const;
    bool CallerMayGoOn() const;
    void WakeWorkers();
    void WaitUntilLagAtMost(uint32_t wholeLag, uint32_t pieceLag);

    const int threads_;
    unsigned char* memory_;  // the ring, with room to align it to a page
    unsigned char* ring_;
    alignas(64) unsigned lengths_[kRingBlocks];  // written by the caller for each block
    // Each digest on cache lines of its own: with one worker per digest, both
    // store their chaining values after every 64 bytes.
    struct alignas(64) Context {
        MD5_CTX md5;
    };
    Context contexts_[2];
    MD5_CTX* Md5(int which) { return &contexts_[which].md5; }
    bool started_;
    std::thread workers_[2];

    // Block n (counted from 0, modulo 2^32) sits in slot n % kRingBlocks.
    // submitted_ blocks were handed over by the caller; digested_[i] of them
    // went through digest i (the paired worker advances both counters). Each
    // counter has one writer and a cache line of its own; the lock and the
    // condition variables serve only to sleep and to wake.
    alignas(64) std::atomic<uint32_t> submitted_;
    alignas(64) std::atomic<uint32_t> digested_[2];
    alignas(64) std::atomic<bool> workerWaiting_[2];  // worker i sleeps until woken
    std::atomic<bool> callerWaiting_;                 // the caller sleeps until both lags fit
    std::atomic<uint32_t> callerLag_[2];
    std::atomic<bool> stopping_;
    std::mutex lock_;
    std::condition_variable workReady_;
    std::condition_variable callerReady_;
};

#endif
