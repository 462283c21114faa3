// The threads of a run: how many it may use (ThreadBudget) and a pool of
// them started once, which runs the parts of each parallel step (one step a
// satellite, a run of rows to sort, a slice of rows to format) and stays up
// for the next. Steps may be given from two threads at once (a pass block's
// writing beside the next block's search): the workers take them in turn,
// and each giver works on its own step too.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorp {

// The threads a run may use: as many as asked, or, when the system cannot
// start that many at once (an address-space limit), half of those it could
// start, which leaves room for their memory; said once.
struct ThreadBudget {
    std::atomic<unsigned> count;
    unsigned asked;
    std::FILE* err;
    bool told = false;
    std::mutex telling;

    ThreadBudget(unsigned wanted, std::FILE* e);
    void shrink(unsigned to, const std::string& why);
};

class WorkerPool {
public:
    // Starts budget.count - 1 workers (the thread giving a step is the
    // last), fewer when the system refuses one (the budget is shrunk then).
    explicit WorkerPool(ThreadBudget& budget);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs work(i) for i in 0 .. n - 1 on the workers and this thread, and
    // returns when all are done. The first exception a part throws
    // (std::bad_alloc) stops the parts not yet begun and is thrown again here.
    void parallel_for(size_t n, const std::function<void(size_t)>& work);

    unsigned threads() const { return unsigned(workers_.size()) + 1; }

private:
    struct Step {
        size_t n = 0;
        const std::function<void(size_t)>* work = nullptr;
        std::atomic<size_t> next{0};
        int users = 0;  // threads in run_parts (under the pool's lock)
        std::exception_ptr failure;
        std::mutex failure_lock;
    };
    static void run_part(Step& s, size_t i);
    static void run_parts(Step& s);
    void worker();
    void leave(Step& s);  // under lock_

    std::mutex lock_;
    std::condition_variable work_, done_;
    std::deque<Step*> steps_;  // with parts not yet taken (perhaps)
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace zorp
