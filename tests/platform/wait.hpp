// Bounded waits for what other processes and the X server do asynchronously.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace orvanta::test {

// Polls `done` until it holds or `limit` passes; answers whether it held.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace orvanta::test
