#pragma once

// Threads that lay out content documents side by side, each with a text context of its own
// for the length of one layout.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class TextContext;

class LayoutPool {
public:
    using Job = std::function<void(std::size_t index, TextContext& context)>;

    // The process's pool; its threads start on first use and stop when the process ends.
    static LayoutPool& Instance();
    ~LayoutPool();

    // Runs job(i) for every i below `count` on the pool's threads and on the calling thread
    // (with `callerContext`); returns when all have run. Rethrows the first exception.
    void run(std::size_t count, const Job& job, TextContext& callerContext);

private:
    LayoutPool() = default;
    void start();
    void workerLoop();
    // With the caller's context, or one of the thread's own made when first needed.
    void work(TextContext* given, std::unique_ptr<TextContext>& own);

    std::mutex runMutex_;  // one run at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
    bool started_ = false;
    std::size_t generation_ = 0;
    const Job* job_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t busy_ = 0;
    std::exception_ptr error_;
};

}  // namespace engine
