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
const unsigned long long kWakeBatch = 16;
// A worker reports its progress after this many blocks.
const unsigned long long kReportBatch = 8;

}  // namespace

DigestStage::DigestStage(int threads)
    : threads_(threads < 0 ? 0 : threads),
      memory_(new unsigned char[kRingBlocks * kBlockSize + kPageSize]),
      submitted_(0),
      digested_{0, 0},
      callerWaiting_(false),
      workerWaiting_{false, false},
      stopping_(false),
      started_(false) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(memory_);
    ring_ = memory_ + (kPageSize - address % kPageSize) % kPageSize;
    memset(lengths_, 0, sizeof lengths_);
    MD5Init(&contexts_[kWhole]);
    MD5Init(&contexts_[kPiece]);
}

DigestStage::~DigestStage() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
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
unsigned char* DigestStage::Slot(unsigned long long sequence) const {
    if (!started_) return ring_;
    return ring_ + (sequence % kRingBlocks) * kBlockSize;
}

void DigestStage::Digest(int which, unsigned long long sequence) {
    const unsigned char* block = Slot(sequence);
    const unsigned length = lengths_[sequence % kRingBlocks];
    if (which == kBoth) {
        MD5UpdatePair(&contexts_[kWhole], &contexts_[kPiece], block, length);
    } else {
        MD5Update(&contexts_[which], block, length);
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
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        workReady_.notify_all();
        if (workers_[0].joinable()) workers_[0].join();
        started_ = false;
    }
}

// One worker: digests the blocks submitted since its last turn, a few at a
// time, and reports each batch so that their slots can be reused.
void DigestStage::Run(int which) {
    const int counter = which == kBoth ? kWhole : which;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        while (!stopping_ && digested_[counter] == submitted_) {
            workerWaiting_[counter] = true;
            workReady_.wait(hold);
        }
        if (stopping_) return;
        unsigned long long done = digested_[counter];
        const unsigned long long end =
            submitted_ - done > kReportBatch ? done + kReportBatch : submitted_;
        hold.unlock();
        for (; done < end; done++) Digest(which, done);
        hold.lock();
        digested_[counter] = done;
        if (which == kBoth) digested_[kPiece] = done;
        if (callerWaiting_) {
            callerWaiting_ = false;
            slotsFreed_.notify_one();
        }
    }
}

unsigned long long DigestStage::OldestInUse() const {
    return digested_[kWhole] < digested_[kPiece] ? digested_[kWhole] : digested_[kPiece];
}

unsigned char* DigestStage::GetBlock() {
    if (!started_ && threads_ > 0 && submitted_ >= kInlineBlocks) StartThreads();
    if (!started_) return Slot(submitted_);
    std::unique_lock<std::mutex> hold(lock_);
    if (submitted_ - OldestInUse() >= kRingBlocks) {
        // Wait until half of the ring is free, not just one slot, so that
        // the caller is not woken for every block the workers finish.
        WakeWorkers();
        while (submitted_ - OldestInUse() > kRingBlocks / 2) {
            callerWaiting_ = true;
            slotsFreed_.wait(hold);
        }
    }
    return Slot(submitted_);
}

void DigestStage::Submit(unsigned char* block, unsigned length) {
    if (length == 0) return;
    if (length > kBlockSize) length = kBlockSize;
    (void)block;  // always Slot(submitted_): GetBlock gives no other
    lengths_[submitted_ % kRingBlocks] = length;
    if (!started_) {
        Digest(kBoth, submitted_);
        submitted_++;
        digested_[kWhole] = digested_[kPiece] = submitted_;
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    submitted_++;
    for (int i = 0; i < 2; i++) {
        if (workerWaiting_[i] && submitted_ - digested_[i] >= kWakeBatch) {
            WakeWorkers();
            break;
        }
    }
}

// Called with the lock held.
void DigestStage::WakeWorkers() {
    workerWaiting_[kWhole] = workerWaiting_[kPiece] = false;
    workReady_.notify_all();
}

// Wakes the workers whatever they wait for and waits until digest which has
// taken every submitted block.
void DigestStage::WaitFor(int which) {
    if (!started_) return;
    std::unique_lock<std::mutex> hold(lock_);
    WakeWorkers();
    while (digested_[which] != submitted_) {
        callerWaiting_ = true;
        slotsFreed_.wait(hold);
    }
}

void DigestStage::EndPiece(CvkString& pieceDigestText) {
    // The piece's worker is idle now; the next Submit publishes the new
    // context to it under the lock.
    WaitFor(kPiece);
    unsigned char digest[16];
    MD5Final(digest, &contexts_[kPiece]);
    Md5ToHex(digest, pieceDigestText);
    MD5Init(&contexts_[kPiece]);
}

void DigestStage::EndRun(CvkString& wholeDigestText) {
    WaitFor(kWhole);
    unsigned char digest[16];
    MD5Final(digest, &contexts_[kWhole]);
    Md5ToHex(digest, wholeDigestText);
}
