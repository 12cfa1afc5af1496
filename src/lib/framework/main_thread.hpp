// Every GTK, GDK and WebKit call happens on the main thread. Other threads hand
// work to it here; this is the one place that hops threads.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <type_traits>

namespace orvanta::framework {

// Marks the calling thread as the main thread. Called once, before the loop.
void adopt_main_thread();
bool is_main_thread();
// Whether a main thread was adopted (GTK is running).
bool has_main_thread();

// Queues the job to run on the main thread's loop and returns at once.
void run_on_main(std::function<void()> job);
// The same, once `delay` has passed.
void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> job);

// Runs the job on the main thread and waits for its result. On the main
// thread itself it runs at once, so it never waits for itself.
template <class F>
auto run_on_main_sync(F&& job) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (is_main_thread()) return job();
    std::packaged_task<R()> task(std::forward<F>(job));
    auto result = task.get_future();
    run_on_main([&task] { task(); });
    return result.get();
}

}  // namespace orvanta::framework
