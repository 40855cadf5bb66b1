#include "app/kerfjoin/FlushBehind.h"

#include <stdint.h>

#include <system_error>
#include <thread>

// What the writer and the thread share. The counters and the failure are
// read and written under lock only; the lock is never held during a flush.
struct FlushBehind::Shared {
    explicit Shared(unsigned step);
    void Run();
    void StartThread();

    const unsigned stepBytes;
    // The handle the thread flushes through: set by the writer before the
    // thread starts (which publishes it), closed by the writer after it was
    // joined; read by the thread in between.
    HANDLE handle;
    // Written and read by the writer only: bytes since the last request,
    // whether the thread runs, and whether the system refused it.
    uint64_t sinceRequest;
    bool started;
    bool refused;
    // Created and joined by the writer.
    std::thread thread;

    // Requests made: raised by the writer. Requests done: raised by the
    // thread after each flush, to the requests it saw before flushing.
    uint32_t requested;
    uint32_t done;
    // The thread is to end: set by the writer.
    bool stopping;
    // Whether a flush failed, and its last error: set by the thread, read
    // by the writer after the join.
    bool failed;
    DWORD error;
    SRWLOCK lock;
    CONDITION_VARIABLE work;  // the thread sleeps on it; the writer wakes it
};

FlushBehind::Shared::Shared(unsigned step)
    : stepBytes(step == 0 ? 1 : step),
      handle(INVALID_HANDLE_VALUE),
      sinceRequest(0),
      started(false),
      refused(false),
      requested(0),
      done(0),
      stopping(false),
      failed(false),
      error(ERROR_SUCCESS) {
    InitializeSRWLock(&lock);
    InitializeConditionVariable(&work);
}

// The thread: one flush for every request or run of requests, until it is
// told to stop and has done every request made by then.
void FlushBehind::Shared::Run() {
    AcquireSRWLockExclusive(&lock);
    for (;;) {
        while (!stopping && requested == done) {
            SleepConditionVariableSRW(&work, &lock, INFINITE, 0);
        }
        if (requested == done) break;
        const uint32_t asked = requested;
        ReleaseSRWLockExclusive(&lock);
        // The bytes, not the times: those the last flush puts on the disk.
        const BOOL flushed = PlatformFlushFileData(handle);
        const DWORD flushError = GetLastError();
        AcquireSRWLockExclusive(&lock);
        if (!flushed && !failed) {
            failed = true;
            error = flushError;
        }
        done = asked;
    }
    ReleaseSRWLockExclusive(&lock);
}

void FlushBehind::Shared::StartThread() {
    try {
        thread = std::thread(&Shared::Run, this);
        started = true;
    } catch (const std::system_error&) {
        refused = true;
    }
}

FlushBehind::FlushBehind(unsigned stepBytes) : shared_(new Shared(stepBytes)) {}

FlushBehind::~FlushBehind() {
    Finish();
    delete shared_;
}

void FlushBehind::Start(HANDLE handle) {
    Finish();
    shared_->handle = handle;
}

void FlushBehind::Wrote(unsigned size) {
    Shared& s = *shared_;
    if (s.handle == INVALID_HANDLE_VALUE) return;
    s.sinceRequest += size;
    if (s.sinceRequest < s.stepBytes) return;
    s.sinceRequest %= s.stepBytes;
    if (!s.started && !s.refused) s.StartThread();
    if (!s.started) return;
    AcquireSRWLockExclusive(&s.lock);
    ++s.requested;
    WakeConditionVariable(&s.work);
    ReleaseSRWLockExclusive(&s.lock);
}

int FlushBehind::Finish() {
    Shared& s = *shared_;
    if (s.started) {
        AcquireSRWLockExclusive(&s.lock);
        s.stopping = true;
        WakeConditionVariable(&s.work);
        ReleaseSRWLockExclusive(&s.lock);
        s.thread.join();
        s.started = false;
    }
    if (s.handle != INVALID_HANDLE_VALUE) CloseHandle(s.handle);
    s.handle = INVALID_HANDLE_VALUE;
    const bool failed = s.failed;
    const DWORD error = s.error;
    s.sinceRequest = 0;
    s.refused = false;
    s.requested = s.done = 0;
    s.stopping = false;
    s.failed = false;
    s.error = ERROR_SUCCESS;
    if (failed) {
        SetLastError(error);
        return 0;
    }
    return 1;
}
