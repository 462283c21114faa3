#include "app/worker_pool.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>

namespace zorp {

ThreadBudget::ThreadBudget(unsigned wanted, std::FILE* e) : count(wanted), asked(wanted), err(e) {
    // Under an address-space limit each thread takes its stack and the
    // heap the allocator gives each thread (64 MiB reserved): half the
    // limit is kept for the run's data.
    rlimit as{}, stack{};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
        const double stack_bytes = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                                       ? double(stack.rlim_cur)
                                       : 8.0 * (1 << 20);
        const double fit = std::floor(double(as.rlim_cur) / 2 / (stack_bytes + 64.0 * (1 << 20)));
        if (fit < wanted) {
            shrink(unsigned(std::max(1.0, fit)),
                   "the address space is limited to " + std::to_string(as.rlim_cur >> 20) + " MiB");
            wanted = count;
        }
    }
    std::vector<std::thread> probe;
    std::mutex gate;
    std::unique_lock<std::mutex> closed(gate);
    std::string why;
    try {
        while (probe.size() + 1 < wanted) probe.emplace_back([&gate] { const std::lock_guard<std::mutex> pass(gate); });
    } catch (const std::exception& x) {  // std::system_error, or std::bad_alloc for its state
        why = x.what();
    }
    closed.unlock();
    for (std::thread& t : probe) t.join();
    if (!why.empty()) shrink(std::max<unsigned>(1, unsigned(probe.size() + 1) / 2), why);
}

void ThreadBudget::shrink(unsigned to, const std::string& why) {
    const std::lock_guard<std::mutex> hold(telling);
    count = std::min<unsigned>(count, to);
    if (!told)
        std::fprintf(err, "zorp90: running on %u of the %u threads asked for (%s)\n", to, asked, why.c_str());
    told = true;
}

WorkerPool::WorkerPool(ThreadBudget& budget) {
    for (unsigned t = 1; t < budget.count; ++t) {
        try {
            workers_.emplace_back([this] { worker(); });
        } catch (const std::exception& e) {  // std::system_error, or std::bad_alloc for its state
            budget.shrink(t, e.what());
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void WorkerPool::run_part(Step& s, size_t i) {
    try {
        (*s.work)(i);
    } catch (...) {
        s.next = s.n;
        const std::lock_guard<std::mutex> hold(s.failure_lock);
        if (!s.failure) s.failure = std::current_exception();
    }
}

void WorkerPool::run_parts(Step& s) {
    for (size_t i; (i = s.next++) < s.n;) run_part(s, i);
}

// A thread is done with a step whose parts are all taken: the step leaves
// the queue, and its giver is woken when the last thread in it is out.
void WorkerPool::leave(Step& s) {
    const auto it = std::find(steps_.begin(), steps_.end(), &s);
    if (it != steps_.end()) steps_.erase(it);
    if (--s.users == 0) done_.notify_all();
}

// A worker takes one part at a time from the newest step: a step given
// while another runs (a block's writing beside the next block's search)
// is served first, so the stage that holds the output up is not left to
// its giver alone.
void WorkerPool::worker() {
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
        work_.wait(held, [&] { return stopping_ || !steps_.empty(); });
        if (steps_.empty()) return;  // stopping, with nothing left
        Step& s = *steps_.back();
        ++s.users;
        held.unlock();
        const size_t i = s.next++;
        if (i < s.n) run_part(s, i);
        held.lock();
        if (i + 1 >= s.n) {
            leave(s);
        } else if (--s.users == 0) {
            done_.notify_all();
        }
    }
}

void WorkerPool::parallel_for(size_t n, const std::function<void(size_t)>& work) {
    if (n == 0) return;
    Step s;
    s.n = n;
    s.work = &work;
    s.users = 1;
    if (n > 1 && !workers_.empty()) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            steps_.push_back(&s);
        }
        work_.notify_all();
    }
    run_parts(s);
    {
        std::unique_lock<std::mutex> held(lock_);
        leave(s);
        done_.wait(held, [&] { return s.users == 0; });
    }
    if (s.failure) std::rethrow_exception(s.failure);
}

}  // namespace zorp
