#include "app/kerfjoin/WorkerPool.h"

WorkerPool::WorkerPool(int workers) {
    InitializeSRWLock(&lock_);
    InitializeConditionVariable(&work_);
    InitializeConditionVariable(&done_);
    for (int i = 0; i < workers; ++i) {
        // Without a thread the pool goes on with those it has; with none the
        // caller runs every task.
        try {
            workers_.emplace_back(&WorkerPool::Work, this);
        } catch (...) {
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    AcquireSRWLockExclusive(&lock_);
    stop_ = true;
    WakeAllConditionVariable(&work_);
    ReleaseSRWLockExclusive(&lock_);
    for (std::thread& worker : workers_) worker.join();
}

int WorkerPool::ChooseWorkers() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    int processors = 1;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        processors = 0;
        for (; process != 0; process &= process - 1) ++processors;
    }
    return processors > 1 ? processors - 1 : 0;
}

int WorkerPool::GetThreads() const { return static_cast<int>(workers_.size()) + 1; }

bool WorkerPool::RunOne() {
    AcquireSRWLockExclusive(&lock_);
    if (next_ >= count_) {
        ReleaseSRWLockExclusive(&lock_);
        return false;
    }
    const int index = next_++;
    const Task task = task_;
    void* const context = context_;
    ReleaseSRWLockExclusive(&lock_);
    task(context, index);
    AcquireSRWLockExclusive(&lock_);
    // The batch cannot end, nor another start, before this task counts as
    // finished: index belonged to the batch that is still running.
    if (++finished_ == count_) WakeAllConditionVariable(&done_);
    ReleaseSRWLockExclusive(&lock_);
    return true;
}

// A worker's life: wait for a batch with tasks left, help run it, wait for
// the next. The entry point realigns the stack, since a 32-bit caller may
// start the thread on one aligned for 4 bytes only and the tasks keep
// vectors on it.
__attribute__((force_align_arg_pointer)) void WorkerPool::Work() {
    for (;;) {
        AcquireSRWLockExclusive(&lock_);
        while (!stop_ && next_ >= count_) SleepConditionVariableSRW(&work_, &lock_, INFINITE, 0);
        const bool stop = stop_;
        ReleaseSRWLockExclusive(&lock_);
        if (stop) return;
        while (RunOne()) {
        }
    }
}

void WorkerPool::Run(Task task, void* context, int count) {
    if (count <= 0) return;
    AcquireSRWLockExclusive(&lock_);
    task_ = task;
    context_ = context;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    if (!workers_.empty()) WakeAllConditionVariable(&work_);
    ReleaseSRWLockExclusive(&lock_);
    while (RunOne()) {
    }
    AcquireSRWLockExclusive(&lock_);
    while (finished_ < count_) SleepConditionVariableSRW(&done_, &lock_, INFINITE, 0);
    // Nothing is left to take: a late worker sees next_ == count_ and sleeps.
    ReleaseSRWLockExclusive(&lock_);
}
