#include "engine/layout_pool.h"

#include <sched.h>

#include <algorithm>

#include "engine/text_context.h"

namespace engine {

LayoutPool& LayoutPool::Instance() {
    static LayoutPool pool;
    return pool;
}

LayoutPool::~LayoutPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void LayoutPool::start() {
    // The processors this process may run on, which a container or an affinity mask may keep
    // below the machine's count.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        cores = std::max(1, CPU_COUNT(&set));
    }
    unsigned workers = std::min(cores, 4u) - 1;
    for (unsigned i = 0; i < workers; ++i) {
        threads_.emplace_back([this] { workerLoop(); });
    }
    started_ = true;
}

void LayoutPool::work(TextContext* given, std::unique_ptr<TextContext>& own) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (job_ && next_ < count_) {
        std::size_t index = next_++;
        const Job* job = job_;
        lock.unlock();
        try {
            // A thread that finds every job taken never needs fonts of its own.
            if (!given && !own) {
                own = std::make_unique<TextContext>(TextContext::FontMap::Own);
            }
            (*job)(index, given ? *given : *own);
        } catch (...) {
            lock.lock();
            if (!error_) {
                error_ = std::current_exception();
            }
            next_ = count_;
            continue;
        }
        lock.lock();
    }
}

void LayoutPool::workerLoop() {
    std::unique_ptr<TextContext> context;
    std::size_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) {
            return;
        }
        seen = generation_;
        ++busy_;
        lock.unlock();
        work(nullptr, context);
        // Fonts and caches of an idle thread are memory the reader never uses again until the
        // next layout (a new viewport or font size): let them go.
        context.reset();
        lock.lock();
        if (--busy_ == 0) {
            done_.notify_all();
        }
    }
}

void LayoutPool::run(std::size_t count, const Job& job, TextContext& callerContext) {
    std::lock_guard<std::mutex> runLock(runMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            start();
        }
        job_ = &job;
        count_ = count;
        next_ = 0;
        error_ = nullptr;
        ++generation_;
    }
    if (count > 1) {
        wake_.notify_all();
    }
    std::unique_ptr<TextContext> unused;
    work(&callerContext, unused);
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        job_ = nullptr;
        error = error_;
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

}  // namespace engine
