/*
 * Runs posted jobs on a fixed set of threads fed from one mutex-guarded queue. post adds a job and
 * wakes one worker; the destructor sets the stop flag, wakes them all and joins them, and a worker
 * leaves its loop once it finds the queue empty.
 */
#include "framework/task_runtime.hpp"

#include <algorithm>

namespace orvanta::framework {

namespace {
thread_local const TaskRuntime* current_pool = nullptr;
}

TaskRuntime::TaskRuntime(unsigned threads) {
    if (threads == 0) threads = std::max(4u, std::thread::hardware_concurrency());
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

TaskRuntime::~TaskRuntime() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

void TaskRuntime::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool TaskRuntime::on_worker() const { return current_pool == this; }

void TaskRuntime::work() {
    // Marks this thread for on_worker; the variable is per thread, so reading it needs no lock.
    current_pool = this;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping and drained
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs with the mutex released, so other workers can take jobs meanwhile and the job
        // itself may call post.
        job();
    }
}

}  // namespace orvanta::framework
