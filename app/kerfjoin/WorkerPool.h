#ifndef KERFCUT_APP_KERFJOIN_WORKERPOOL_H
#define KERFCUT_APP_KERFJOIN_WORKERPOOL_H

#include <thread>
#include <vector>

#include "platform/Platform.h"

// A fixed set of threads that run the tasks of one batch at a time beside
// the caller. Run(task, context, count) calls task(context, i) once for each
// i in [0, count), on the workers and on the caller's own thread, and
// returns only when every call has returned: whatever the tasks wrote is
// then the caller's to read. A task's function, context and index are taken
// together under the pool's lock, and a batch ends only once each of its
// taken tasks has counted itself finished, so a worker that wakes late finds
// either a task of the batch that is running or none: never an index of one
// batch with the function of another. With
// no workers (one processor, or the system refused the threads) the caller
// runs every task itself, in index order; the tasks' results must not
// depend on which thread ran them.
//
// One thread uses a pool; the tasks must not call Run.
class WorkerPool {
public:
    typedef void (*Task)(void* context, int index);

    // Starts workers threads (0 for none).
    explicit WorkerPool(int workers);
    // Stops and joins the workers.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The workers for this process beside the caller: one fewer than the
    // processors its affinity allows.
    static int ChooseWorkers();
    // The threads that run a batch: the workers and the caller.
    int GetThreads() const;

    void Run(Task task, void* context, int count);

private:
    void Work();
    // Takes the next task of the current batch under lock_ and runs it
    // outside; false when the batch has none left.
    bool RunOne();

    // All below under lock_, written by the caller (a batch's fields, stop)
    // or by whoever takes or finishes a task (next, finished).
    SRWLOCK lock_;
    CONDITION_VARIABLE work_;  // a batch was posted, or stop
    CONDITION_VARIABLE done_;  // the last task of a batch finished
    Task task_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    int next_ = 0;      // the index the next taker gets
    int finished_ = 0;  // tasks of this batch that returned
    bool stop_ = false;
    // Written by the constructor and the destructor only.
    std::vector<std::thread> workers_;
};

#endif
