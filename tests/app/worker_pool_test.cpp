// The pool of threads that runs the pass mode's steps: every part once,
// failures carried back to the giver, two givers at once.
#include "app/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zorp {
namespace {

TEST(WorkerPool, EveryPartRunsOnce) {
    for (const unsigned threads : {1u, 2u, 7u}) {
        ThreadBudget budget(threads, stderr);
        WorkerPool pool(budget);
        EXPECT_EQ(pool.threads(), threads);
        for (const size_t n : {size_t(0), size_t(1), size_t(5), size_t(1000)}) {
            std::vector<std::atomic<int>> runs(n);
            pool.parallel_for(n, [&](size_t i) { ++runs[i]; });
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(runs[i], 1) << threads << " threads, part " << i << " of " << n;
        }
    }
}

TEST(WorkerPool, AFailureComesBackAndStopsTheRest) {
    ThreadBudget budget(4, stderr);
    WorkerPool pool(budget);
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.parallel_for(10000,
                                   [&](size_t i) {
                                       ++ran;
                                       if (i == 3) throw std::runtime_error("part 3");
                                       std::this_thread::sleep_for(std::chrono::microseconds(50));
                                   }),
                 std::runtime_error);
    EXPECT_LT(ran, 10000);
    // The pool goes on.
    std::atomic<int> after{0};
    pool.parallel_for(100, [&](size_t) { ++after; });
    EXPECT_EQ(after, 100);
}

// Two threads give steps at once (a block's writing beside the next
// block's search), one of them slow: both finish, each part once, and the
// quick one is not held up until the slow one ends.
TEST(WorkerPool, TwoGiversAtOnce) {
    ThreadBudget budget(4, stderr);
    WorkerPool pool(budget);
    std::vector<std::atomic<int>> slow(200), quick(5000);
    std::atomic<bool> slow_done{false}, quick_done_first{false};
    std::thread giver([&] {
        pool.parallel_for(slow.size(), [&](size_t i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++slow[i];
        });
        slow_done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int round = 0; round < 5; ++round) pool.parallel_for(quick.size(), [&](size_t i) { ++quick[i]; });
    quick_done_first = !slow_done;
    giver.join();
    for (const auto& r : slow) EXPECT_EQ(r, 1);
    for (const auto& r : quick) EXPECT_EQ(r, 5);
    EXPECT_TRUE(quick_done_first);
}

}  // namespace
}  // namespace zorp
