#include "capture/capture_buffers.hpp"

#include <mutex>
#include <vector>

namespace orvanta::capture {

namespace {
std::mutex pool_mutex;
std::vector<std::vector<uint8_t>> pool;
constexpr size_t kKept = 2;
}  // namespace

image::RgbaImage take_capture_buffer() {
    image::RgbaImage out;
    std::lock_guard lock(pool_mutex);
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
    if (pool.size() < kKept) pool.push_back(std::move(image.pixels));
}

void store_raw_image(CaptureState& state, image::RgbaImage&& image) {
    if (state.raw_image) return_capture_buffer(std::move(*state.raw_image));
    state.raw_image = std::move(image);
}

}  // namespace orvanta::capture
