#include "digest/DigestStage.h"

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "core/CvkString.h"
#include "digest/Md5.h"
#include "digest/Md5Pair.h"
#include "platform/Platform.h"

namespace {

const unsigned kRingBlocks = DigestStage::kRingBlocks;
const unsigned kPageSize = 4096;
enum Digests { kWhole = 0, kPiece = 1, kBoth = 2 };

// Block numbers wrap at 2^32; slot numbers follow them through the wrap only
// when the ring's size divides 2^32.
static_assert((kRingBlocks & (kRingBlocks - 1)) == 0, "the ring's size must be a power of two");

// A worker that finds nothing to do sleeps until this many blocks wait for
// it (or the caller waits for it), so that it is not woken for every block.
const uint32_t kWakeBatch = 16;
// A worker publishes its progress after at most this many blocks.
const uint32_t kReportBatch = 8;
// Before it sleeps, a worker without blocks watches the counter this many
// times with a pause instruction between looks, a few microseconds in all:
// the next block is usually that close, and a sleep and a wake-up cost far
// more, most of all where they go through a server process (Windows
// programs under wine). A pause is no system call, unlike giving the
// processor away.
const int kSpins = 2048;
// At a piece end the caller sleeps only until this many of the piece's
// blocks are left, one report batch: it is woken while the worker digests
// them and watches the counter for the rest, so that its wake-up overlaps
// the digest's last blocks instead of following them.
const uint32_t kPieceEndLag = kReportBatch;
// The caller's watch at a piece end: this many looks at the counter with a
// pause between them, some 0.3 ms, several times what one report batch
// takes; only a worker that lost its processor makes the caller sleep again.
const int kCallerSpins = 8192;
// No limit on a lag the caller waits for.
const uint32_t kAnyLag = 0xFFFFFFFF;

}  // namespace

// What the caller's thread and the stage's workers share. Block n (counted
// from 0, modulo 2^32) sits in slot n % kRingBlocks once the threads run.
//
// Ownership passes through the counters alone: the caller fills a slot and
// its length, then raises submitted (a release), and a worker reads them
// only below the submitted it loaded (an acquire); a worker advances a
// digest, then raises its digested counter, and the caller reuses a slot or
// reads a digest only below the digested it loaded. Every atomic access is
// sequentially consistent. The lock and the condition variables serve only
// to sleep and to wake; the flags beside them say who sleeps.
struct DigestStage::Shared {
    explicit Shared(int threadCount);
    ~Shared();

    unsigned char* Slot(uint32_t sequence);
    unsigned char* RingSlot(uint32_t sequence) const;
    void Digest(int which, uint32_t sequence);
    void StartThreads();
    void StopThreads();
    void Run(int which);
    uint32_t Lag(int counter) const { return submitted - digested[counter]; }
    bool CallerMayGoOn() const;
    void WakeWorkers();
    void WaitUntilLagAtMost(uint32_t wholeLag, uint32_t pieceLag);
    bool WatchUntilLagAtMost(int counter, uint32_t lag, int looks) const;

    MD5_CTX* Md5(int which) { return &contexts[which].md5; }

    // Written and read by the caller only. threads becomes 0 when the system
    // refuses a thread, so that no start is tried again.
    int threads;
    bool started;
    // The next Submit wakes a sleeping worker at once, not after a batch:
    // set at a piece end, after which both workers ran dry while the caller
    // made the checksum file and the next piece.
    bool wakeAtOnce;
    // The whole digest as KeepWholeDigest found it, for ForgetSinceKept.
    MD5_CTX keptWhole;
    // The one slot of every block before the threads start (each is digested
    // at once): a run that starts none needs no ring.
    alignas(kPageSize) unsigned char inlineSlot[kBlockSize];
    // The ring, with room to align it to a page, and its first slot: null
    // until the caller allocates them, once, just before it starts the
    // threads (which publishes them); read-only afterwards.
    unsigned char* memory;
    unsigned char* ring;
    // Slot i's length: written by the caller before the submitted that
    // covers the block, read by the workers after it (published by
    // submitted).
    alignas(64) unsigned lengths[kRingBlocks];
    // Each digest on cache lines of its own: with one worker per digest, both
    // store their chaining values after every 64 bytes. Digest i is written
    // by the caller while the threads do not run; once they run, by its
    // worker (the paired worker for both) for blocks below submitted, and by
    // the caller at a piece or run end only after it saw digested[i] reach
    // submitted. The piece digest's restart at a piece end, and both
    // digests' return by ForgetSinceKept, reach their workers through the next
    // submitted.
    struct alignas(64) Context {
        MD5_CTX md5;
    };
    Context contexts[2];
    // Created and joined by the caller.
    std::thread workers[2];

    // Blocks handed over: written by the caller only, after the block's
    // bytes and length; publishes them to the workers.
    alignas(64) std::atomic<uint32_t> submitted;
    // Blocks through digest i: written by worker i (the paired worker writes
    // both), or by the caller while the threads do not run; publishes the
    // digest's state and frees the slots below it for the caller.
    alignas(64) std::atomic<uint32_t> digested[2];
    // Worker i is about to sleep or sleeps until woken: raised by worker i
    // under lock, lowered by the caller under lock when it wakes the workers
    // and by worker i when it goes on.
    alignas(64) std::atomic<bool> workerWaiting[2];
    // The caller is about to sleep or sleeps until both lags fit callerLag:
    // written by the caller under lock; read by the workers.
    std::atomic<bool> callerWaiting;
    // The lags the caller waits for: written by the caller before it looks at
    // the counters; read by the workers to decide whether to wake it.
    std::atomic<uint32_t> callerLag[2];
    // The workers are to end: written by the caller under lock.
    std::atomic<bool> stopping;
    SRWLOCK lock;
    CONDITION_VARIABLE workReady;    // a worker sleeps on it; the caller wakes it
    CONDITION_VARIABLE callerReady;  // the caller sleeps on it; a worker wakes it
};

DigestStage::Shared::Shared(int threadCount)
    : threads(threadCount < 0 ? 0 : threadCount),
      started(false),
      wakeAtOnce(false),
      memory(nullptr),
      ring(nullptr),
      submitted(0),
      digested{{0}, {0}},
      workerWaiting{{false}, {false}},
      callerWaiting(false),
      callerLag{{kAnyLag}, {kAnyLag}},
      stopping(false) {
    memset(lengths, 0, sizeof lengths);
    MD5Init(Md5(kWhole));
    MD5Init(Md5(kPiece));
    InitializeSRWLock(&lock);
    InitializeConditionVariable(&workReady);
    InitializeConditionVariable(&callerReady);
}

DigestStage::Shared::~Shared() {
    StopThreads();
    // A digest abandoned mid-way still holds message bytes in its buffer.
    volatile unsigned char* context = reinterpret_cast<volatile unsigned char*>(contexts);
    for (size_t i = 0; i < sizeof contexts; i++) context[i] = 0;
    delete[] memory;
}

// The caller's block for block sequence. Before the threads start every
// block is digested at once, so one slot serves them all. The threads start
// in a GetBlock, before it gives the block, and a block that was not
// submitted is asked for again, so no block the caller holds changes slots.
unsigned char* DigestStage::Shared::Slot(uint32_t sequence) {
    return started ? RingSlot(sequence) : inlineSlot;
}

unsigned char* DigestStage::Shared::RingSlot(uint32_t sequence) const {
    return ring + (sequence % kRingBlocks) * kBlockSize;
}

// A worker's turn at one block.
void DigestStage::Shared::Digest(int which, uint32_t sequence) {
    const unsigned char* block = RingSlot(sequence);
    const unsigned length = lengths[sequence % kRingBlocks];
    if (which == kBoth) {
        MD5UpdatePair(Md5(kWhole), Md5(kPiece), block, length);
    } else {
        MD5Update(Md5(which), block, length);
    }
}

// When the system refuses a thread, or the memory of the ring, the stage
// stops what it started and goes on without threads for good; the digests do
// not depend on where they are computed. Every block so far was digested, so
// no worker has work to drop.
void DigestStage::Shared::StartThreads() {
    memory = new (std::nothrow) unsigned char[kRingBlocks * kBlockSize + kPageSize];
    if (memory == nullptr) {
        threads = 0;
        return;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(memory);
    ring = memory + (kPageSize - address % kPageSize) % kPageSize;
    try {
        if (threads == 1) {
            workers[0] = std::thread(&Shared::Run, this, static_cast<int>(kBoth));
        } else {
            workers[0] = std::thread(&Shared::Run, this, static_cast<int>(kWhole));
            workers[1] = std::thread(&Shared::Run, this, static_cast<int>(kPiece));
        }
        started = true;
    } catch (const std::system_error&) {
        StopThreads();
        stopping = false;
        threads = 0;
    }
}

void DigestStage::Shared::StopThreads() {
    AcquireSRWLockExclusive(&lock);
    stopping = true;
    WakeAllConditionVariable(&workReady);
    ReleaseSRWLockExclusive(&lock);
    for (std::thread& worker : workers) {
        if (worker.joinable()) worker.join();
    }
}

bool DigestStage::Shared::CallerMayGoOn() const {
    return Lag(kWhole) <= callerLag[kWhole] && Lag(kPiece) <= callerLag[kPiece];
}

// One worker: digests the blocks submitted since its last turn a batch at a
// time and publishes each batch, so that their slots can be reused.
//
// Sleeping and waking pair a flag with a counter: the sleeper raises its
// flag, then looks at the counter; the other side moves the counter, then
// looks at the flag. Both in sequentially consistent order, so at least one
// of them sees the other, and a wake-up is never lost.
void DigestStage::Shared::Run(int which) {
    const int counter = which == kBoth ? kWhole : which;
    for (;;) {
        for (int spin = 0; spin < kSpins && Lag(counter) == 0 && !stopping; spin++) {
            YieldProcessor();
        }
        if (Lag(counter) == 0) {
            AcquireSRWLockExclusive(&lock);
            while (!stopping && Lag(counter) == 0) {
                workerWaiting[counter] = true;
                if (Lag(counter) != 0) break;
                SleepConditionVariableSRW(&workReady, &lock, INFINITE, 0);
            }
            workerWaiting[counter] = false;
            ReleaseSRWLockExclusive(&lock);
        }
        if (stopping) return;
        uint32_t done = digested[counter];
        const uint32_t lag = Lag(counter);
        const uint32_t end = done + (lag > kReportBatch ? kReportBatch : lag);
        for (; done != end; done++) Digest(which, done);
        digested[counter] = done;
        if (which == kBoth) digested[kPiece] = done;
        if (callerWaiting && CallerMayGoOn()) {
            AcquireSRWLockExclusive(&lock);
            WakeConditionVariable(&callerReady);
            ReleaseSRWLockExclusive(&lock);
        }
    }
}

// Called with the lock held.
void DigestStage::Shared::WakeWorkers() {
    workerWaiting[kWhole] = workerWaiting[kPiece] = false;
    WakeAllConditionVariable(&workReady);
}

// Wakes the workers whatever they wait for and waits until no more than the
// given numbers of blocks are still on their way through each digest.
void DigestStage::Shared::WaitUntilLagAtMost(uint32_t wholeLag, uint32_t pieceLag) {
    callerLag[kWhole] = wholeLag;
    callerLag[kPiece] = pieceLag;
    if (CallerMayGoOn()) return;
    AcquireSRWLockExclusive(&lock);
    WakeWorkers();
    for (;;) {
        callerWaiting = true;
        if (CallerMayGoOn()) break;
        SleepConditionVariableSRW(&callerReady, &lock, INFINITE, 0);
    }
    callerWaiting = false;
    ReleaseSRWLockExclusive(&lock);
}

// Looks at most looks times, with a pause between looks, whether digest
// counter's lag came down to lag; whether it did.
bool DigestStage::Shared::WatchUntilLagAtMost(int counter, uint32_t lag, int looks) const {
    for (int look = 0; look < looks; look++) {
        if (Lag(counter) <= lag) return true;
        YieldProcessor();
    }
    return Lag(counter) <= lag;
}

DigestStage::DigestStage(int threads) : shared_(new Shared(threads)) {}

DigestStage::~DigestStage() { delete shared_; }

int DigestStage::ChooseThreads() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    int processors = 0;
    for (; process != 0; process &= process - 1) processors++;
    // The caller's thread keeps one processor busy with the I/O; each
    // further one can take a digest.
    if (processors <= 1) return 0;
    return processors == 2 ? 1 : 2;
}

unsigned char* DigestStage::GetBlock() {
    Shared& s = *shared_;
    if (!s.started && s.threads > 0 && s.submitted == kInlineBlocks) s.StartThreads();
    if (s.started && (s.Lag(kWhole) >= kRingBlocks || s.Lag(kPiece) >= kRingBlocks)) {
        // Wait until half of the ring is free, not just one slot, so that
        // the caller is not woken for every block the workers finish.
        s.WaitUntilLagAtMost(kRingBlocks / 2, kRingBlocks / 2);
    }
    return s.Slot(s.submitted);
}

int DigestStage::Submit(unsigned char* block, unsigned length) {
    Shared& s = *shared_;
    const uint32_t sequence = s.submitted;
    if (block != s.Slot(sequence) || length > kBlockSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (length == 0) return 1;
    if (!s.started) {
        MD5UpdatePair(s.Md5(kWhole), s.Md5(kPiece), block, length);
        s.submitted = sequence + 1;
        s.digested[kWhole] = s.digested[kPiece] = sequence + 1;
        return 1;
    }
    s.lengths[sequence % kRingBlocks] = length;
    s.submitted = sequence + 1;
    const bool wakeAtOnce = s.wakeAtOnce;
    s.wakeAtOnce = false;
    for (int i = 0; i < 2; i++) {
        if (s.workerWaiting[i] && (wakeAtOnce || s.Lag(i) >= kWakeBatch)) {
            AcquireSRWLockExclusive(&s.lock);
            s.WakeWorkers();
            ReleaseSRWLockExclusive(&s.lock);
            break;
        }
    }
    return 1;
}

void DigestStage::EndPiece(CvkString& pieceDigestText) {
    Shared& s = *shared_;
    // A worker that is awake with blocks left stays awake until it ran dry,
    // so the watch is kept for one that does not sleep.
    if (s.started && s.Lag(kPiece) != 0) {
        s.WaitUntilLagAtMost(kAnyLag, kPieceEndLag);
        if (!s.workerWaiting[kPiece]) s.WatchUntilLagAtMost(kPiece, 0, kCallerSpins);
        s.wakeAtOnce = true;
    }
    // The piece's worker is idle then; the next Submit hands the new context
    // over to it.
    s.WaitUntilLagAtMost(kAnyLag, 0);
    unsigned char digest[16];
    MD5Final(digest, s.Md5(kPiece));
    Md5ToHex(digest, pieceDigestText);
    MD5Init(s.Md5(kPiece));
}

void DigestStage::KeepWholeDigest() {
    Shared& s = *shared_;
    s.WaitUntilLagAtMost(0, kAnyLag);
    s.keptWhole = *s.Md5(kWhole);
}

void DigestStage::ForgetSinceKept() {
    Shared& s = *shared_;
    s.WaitUntilLagAtMost(0, 0);
    *s.Md5(kWhole) = s.keptWhole;
    MD5Init(s.Md5(kPiece));
    s.wakeAtOnce = true;
}

void DigestStage::EndRun(CvkString& wholeDigestText) {
    Shared& s = *shared_;
    s.WaitUntilLagAtMost(0, kAnyLag);
    unsigned char digest[16];
    MD5Final(digest, s.Md5(kWhole));
    Md5ToHex(digest, wholeDigestText);
}
