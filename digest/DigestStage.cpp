#include "digest/DigestStage.h"

#include <stdint.h>
#include <string.h>

#include <system_error>

#include "core/CvkString.h"
#include "digest/Md5Pair.h"
#include "platform/Platform.h"

namespace {

// A worker that finds nothing to do sleeps until this many blocks wait for
// it (or the caller waits for it), so that it is not woken for every block.
const uint32_t kWakeBatch = 16;
// A worker publishes its progress after at most this many blocks.
const uint32_t kReportBatch = 8;
// Before it sleeps, a worker without blocks gives its processor away this
// many times while it watches the counter: the next block is usually a few
// microseconds away, and a sleep and a wake-up cost far more than that where
// they go through a server process (Windows programs under wine).
const int kSpins = 64;
// No limit on a lag the caller waits for.
const uint32_t kAnyLag = 0xFFFFFFFF;

}  // namespace

DigestStage::DigestStage(int threads)
    : threads_(threads < 0 ? 0 : threads),
      memory_(new unsigned char[kRingBlocks * kBlockSize + kPageSize]),
      started_(false),
      submitted_(0),
      digested_{{0}, {0}},
      workerWaiting_{{false}, {false}},
      callerWaiting_(false),
      callerLag_{{kAnyLag}, {kAnyLag}},
      stopping_(false) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(memory_);
    ring_ = memory_ + (kPageSize - address % kPageSize) % kPageSize;
    memset(lengths_, 0, sizeof lengths_);
    MD5Init(Md5(kWhole));
    MD5Init(Md5(kPiece));
}

DigestStage::~DigestStage() {
    StopThreads();
    // A digest abandoned mid-way still holds message bytes in its buffer.
    volatile unsigned char* context = reinterpret_cast<volatile unsigned char*>(contexts_);
    for (size_t i = 0; i < sizeof contexts_; i++) context[i] = 0;
    delete[] memory_;
}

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

// Before the threads start every block is digested at once, so one slot
// serves them all.
unsigned char* DigestStage::Slot(uint32_t sequence) const {
    if (!started_) return ring_;
    return ring_ + (sequence % kRingBlocks) * kBlockSize;
}

void DigestStage::Digest(int which, uint32_t sequence) {
    const unsigned char* block = Slot(sequence);
    const unsigned length = lengths_[sequence % kRingBlocks];
    if (which == kBoth) {
        MD5UpdatePair(Md5(kWhole), Md5(kPiece), block, length);
    } else {
        MD5Update(Md5(which), block, length);
    }
}

// Falls back to digesting on the caller's thread when the system refuses a
// thread; the digests do not depend on where they are computed.
void DigestStage::StartThreads() {
    started_ = true;
    try {
        if (threads_ == 1) {
            workers_[0] = std::thread(&DigestStage::Run, this, static_cast<int>(kBoth));
        } else {
            workers_[0] = std::thread(&DigestStage::Run, this, static_cast<int>(kWhole));
            workers_[1] = std::thread(&DigestStage::Run, this, static_cast<int>(kPiece));
        }
    } catch (const std::system_error&) {
        StopThreads();
        stopping_ = false;
        started_ = false;
    }
}

void DigestStage::StopThreads() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

// Blocks submitted but not yet through digest counter; modulo 2^32, so the
// counters may wrap.
uint32_t DigestStage::Lag(int counter) const { return submitted_ - digested_[counter]; }

bool DigestStage::CallerMayGoOn() const {
    return Lag(kWhole) <= callerLag_[kWhole] && Lag(kPiece) <= callerLag_[kPiece];
}

// One worker: digests the blocks submitted since its last turn a batch at a
// time and publishes each batch, so that their slots can be reused.
//
// Sleeping and waking pair a flag with a counter: the sleeper raises its
// flag, then looks at the counter; the other side moves the counter, then
// looks at the flag. Both in sequentially consistent order, so at least one
// of them sees the other, and a wake-up is never lost.
void DigestStage::Run(int which) {
    const int counter = which == kBoth ? kWhole : which;
    for (;;) {
        for (int spin = 0; spin < kSpins && Lag(counter) == 0 && !stopping_; spin++) {
            std::this_thread::yield();
        }
        if (Lag(counter) == 0) {
            std::unique_lock<std::mutex> hold(lock_);
            while (!stopping_ && Lag(counter) == 0) {
                workerWaiting_[counter] = true;
                if (Lag(counter) != 0) break;
                workReady_.wait(hold);
            }
            workerWaiting_[counter] = false;
        }
        if (stopping_) return;
        uint32_t done = digested_[counter];
        const uint32_t lag = Lag(counter);
        const uint32_t end = done + (lag > kReportBatch ? kReportBatch : lag);
        for (; done != end; done++) Digest(which, done);
        digested_[counter] = done;
        if (which == kBoth) digested_[kPiece] = done;
        if (callerWaiting_ && CallerMayGoOn()) {
            std::lock_guard<std::mutex> hold(lock_);
            callerReady_.notify_one();
        }
    }
}

// Called with the lock held.
void DigestStage::WakeWorkers() {
    workerWaiting_[kWhole] = workerWaiting_[kPiece] = false;
    workReady_.notify_all();
}

// Wakes the workers whatever they wait for and waits until no more than the
// given numbers of blocks are still on their way through each digest.
void DigestStage::WaitUntilLagAtMost(uint32_t wholeLag, uint32_t pieceLag) {
    callerLag_[kWhole] = wholeLag;
    callerLag_[kPiece] = pieceLag;
    if (CallerMayGoOn()) return;
    std::unique_lock<std::mutex> hold(lock_);
    WakeWorkers();
    for (;;) {
        callerWaiting_ = true;
        if (CallerMayGoOn()) break;
        callerReady_.wait(hold);
    }
    callerWaiting_ = false;
}

unsigned char* DigestStage::GetBlock() {
    if (!started_ && threads_ > 0 && submitted_ >= kInlineBlocks) StartThreads();
    if (started_ && (Lag(kWhole) >= kRingBlocks || Lag(kPiece) >= kRingBlocks)) {
        // Wait until half of the ring is free, not just one slot, so that
        // the caller is not woken for every block the workers finish.
        WaitUntilLagAtMost(kRingBlocks / 2, kRingBlocks / 2);
    }
    return Slot(submitted_);
}

void DigestStage::Submit(unsigned char* block, unsigned length) {
    if (length == 0) return;
    if (length > kBlockSize) length = kBlockSize;
    (void)block;  // always Slot(submitted_): GetBlock gives no other
    const uint32_t sequence = submitted_;
    lengths_[sequence % kRingBlocks] = length;
    if (!started_) {
        Digest(kBoth, sequence);
        submitted_ = sequence + 1;
        digested_[kWhole] = digested_[kPiece] = sequence + 1;
        return;
    }
    submitted_ = sequence + 1;
    for (int i = 0; i < 2; i++) {
        if (workerWaiting_[i] && Lag(i) >= kWakeBatch) {
            std::lock_guard<std::mutex> hold(lock_);
            WakeWorkers();
            break;
        }
    }
}

void DigestStage::EndPiece(CvkString& pieceDigestText) {
    // The piece's worker is idle then; the next Submit hands the new context
    // over to it.
    WaitUntilLagAtMost(kAnyLag, 0);
    unsigned char digest[16];
    MD5Final(digest, Md5(kPiece));
    Md5ToHex(digest, pieceDigestText);
    MD5Init(Md5(kPiece));
}

void DigestStage::EndRun(CvkString& wholeDigestText) {
    WaitUntilLagAtMost(0, kAnyLag);
    unsigned char digest[16];
    MD5Final(digest, Md5(kWhole));
    Md5ToHex(digest, wholeDigestText);
}
