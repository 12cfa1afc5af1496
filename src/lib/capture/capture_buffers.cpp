#include "capture/capture_buffers.hpp"

#include <malloc.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "base/huge_pages.hpp"
#include "framework/main_thread.hpp"

namespace orvanta::capture {

namespace {
std::mutex pool_mutex;
std::vector<std::vector<uint8_t>> pool;
constexpr size_t kKept = 2;
// Buffers and memory unused for this long go back to the system.
constexpr std::chrono::seconds kKeepUnused{20};
uint64_t pool_uses = 0;  // under pool_mutex
}  // namespace

image::RgbaImage take_capture_buffer() {
    image::RgbaImage out;
    std::lock_guard lock(pool_mutex);
    ++pool_uses;
    if (!pool.empty()) {
        out.pixels = std::move(pool.back());
        pool.pop_back();
        out.pixels.clear();
    }
    return out;
}

void return_capture_buffer(image::RgbaImage&& image) {
    if (image.pixels.capacity() == 0) return;
    std::lock_guard lock(pool_mutex);
    ++pool_uses;
    if (pool.size() < kKept) pool.push_back(std::move(image.pixels));
}

namespace {

// Lets go of the pooled buffers unless they were used since the count was
// `uses`.
void release_unused(uint64_t uses) {
    std::vector<std::vector<uint8_t>> unused;
    {
        std::lock_guard lock(pool_mutex);
        if (pool_uses != uses) return;
        unused.swap(pool);
    }
    unused.clear();
    // What the encoders' threads freed stays with the allocator otherwise.
    malloc_trim(0);
}

}  // namespace

void release_capture_buffers_later() {
    uint64_t uses;
    bool large = false;
    {
        std::lock_guard lock(pool_mutex);
        uses = pool_uses;
        for (auto& buffer : pool) large = large || buffer.capacity() > kKeptBufferLimitBytes;
    }
    if (large) release_unused(uses);
    // Then, unless another capture came, what the capture's copies left with
    // the allocator goes too (a 4K PNG in base64 read from the panel's page
    // and sent to it, after this task has ended).
    framework::run_on_main_after(kKeepUnused, [uses] { release_unused(uses); });
}

void release_free_memory() { malloc_trim(0); }

void store_raw_image(CaptureState& state, image::RgbaImage&& image) {
    if (state.raw_image) return_capture_buffer(std::move(*state.raw_image));
    state.raw_image = std::move(image);
}

}  // namespace orvanta::capture
