#include "framework/main_thread.hpp"

#include <algorithm>
#include <thread>

#include <glib.h>

namespace orvanta::framework {

namespace {
std::thread::id main_id;

gboolean run_job(gpointer data) {
    auto* job = static_cast<std::function<void()>*>(data);
    (*job)();
    return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

void adopt_main_thread() { main_id = std::this_thread::get_id(); }

bool is_main_thread() { return std::this_thread::get_id() == main_id; }

bool has_main_thread() { return main_id != std::thread::id(); }

void run_on_main(std::function<void()> job) {
    // An idle source on the default context: the main loop picks it up even
    // while a nested loop (a modal dialog) runs.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)), free_job);
}

void run_main_context_until(const std::function<bool()>& ready) {
    while (!ready()) g_main_context_iteration(nullptr, TRUE);
}

void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> job) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::max<int64_t>(0, delay.count())), run_job,
                       new std::function<void()>(std::move(job)), free_job);
}

}  // namespace orvanta::framework
