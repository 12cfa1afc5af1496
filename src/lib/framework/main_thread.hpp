// Every GTK, GDK and WebKit call happens on the main thread. Other threads hand
// work to it here; this is the one place that hops threads.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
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

// Runs the default main context until `ready` holds. On the main thread.
void run_main_context_until(const std::function<bool()>& ready);

// Starts the job on the main thread with a `done` to call with its result,
// there or later from the main loop, and waits for that result; the main
// loop goes on meanwhile. On the main thread itself, or where no main thread
// was adopted, the job starts here and the default main context runs until
// `done` is called, as GTK's own waiting calls do.
template <class R, class F>
R run_on_main_until_done(F&& job) {
    auto promise = std::make_shared<std::promise<R>>();
    auto result = promise->get_future();
    auto start = [promise, job = std::forward<F>(job)]() mutable {
        job(std::function<void(R)>([promise](R value) { promise->set_value(std::move(value)); }));
    };
    if (is_main_thread() || !has_main_thread()) {
        start();
        run_main_context_until(
            [&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    } else {
        run_on_main(std::move(start));
    }
    return result.get();
}

}  // namespace orvanta::framework
