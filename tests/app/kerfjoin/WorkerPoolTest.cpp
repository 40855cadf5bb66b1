#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "app/kerfjoin/WorkerPool.h"

namespace {

// One batch's tasks: each counts its own index in its own batch's table and
// checks that the batch it was handed is the one running.
struct Batch {
    int number = 0;
    std::vector<std::atomic<int>> hits;
    const std::atomic<int>* running = nullptr;
    std::atomic<int> wrongBatch{0};

    Batch(int batchNumber, int count, const std::atomic<int>* current)
        : number(batchNumber), hits(static_cast<size_t>(count)), running(current) {}
};

void CountTask(void* context, int index) {
    Batch& batch = *static_cast<Batch*>(context);
    if (batch.running->load() != batch.number) ++batch.wrongBatch;
    // Some tasks take longer, so that workers wake and finish out of step.
    if (index % 7 == 0) {
        volatile int spin = 0;
        for (int i = 0; i < 2000 * (index % 3 + 1); ++i) spin = spin + i;
    }
    ++batch.hits[static_cast<size_t>(index)];
}

class WorkerPoolTest : public ::testing::TestWithParam<int> {};

// Many short batches in a row, as the stripe loop runs them: every task of
// every batch runs exactly once, while its own batch runs, and never with
// another batch's context, whichever worker wakes late.
TEST_P(WorkerPoolTest, EveryTaskOnceInItsOwnBatch) {
    WorkerPool pool(GetParam());
    EXPECT_EQ(GetParam() + 1, pool.GetThreads());
    std::atomic<int> running{-1};
    for (int number = 0; number < 3000; ++number) {
        const int count = 1 + (number * 7) % 41;
        Batch batch(number, count, &running);
        running = number;
        pool.Run(&CountTask, &batch, count);
        running = -1;
        ASSERT_EQ(0, batch.wrongBatch.load()) << "batch " << number;
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(1, batch.hits[static_cast<size_t>(i)].load())
                << "batch " << number << " task " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, WorkerPoolTest, ::testing::Values(0, 1, 3, 8));

void RecordOrder(void* context, int index) {
    static_cast<std::vector<int>*>(context)->push_back(index);
}

// Without workers the caller runs the tasks itself, in index order.
TEST(WorkerPool, WithoutWorkersTheCallerRunsTasksInOrder) {
    WorkerPool pool(0);
    std::vector<int> order;
    pool.Run(&RecordOrder, &order, 5);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
    pool.Run(&RecordOrder, &order, 0);
    EXPECT_EQ(5u, order.size());
}

}  // namespace
