// The asynchronous task runtime: a fixed pool of worker threads that runs
// posted jobs in order of arrival. Task-mode commands and capture tasks run
// here; codecs spread their work over it through the Executor interface.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/executor.hpp"

namespace orvanta::framework {

class TaskRuntime final : public Executor {
public:
    // threads == 0 picks the machine's hardware concurrency (at least 4).
    explicit TaskRuntime(unsigned threads = 0);
    ~TaskRuntime() override;  // finishes queued jobs, then joins
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    void post(std::function<void()> job) override;
    unsigned concurrency() const override { return unsigned(workers_.size()); }

    // Whether the calling thread is one of this pool's workers.
    bool on_worker() const;

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace orvanta::framework
