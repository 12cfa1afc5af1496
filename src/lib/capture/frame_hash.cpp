#include "capture/frame_hash.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/siphash.hpp"

namespace orvanta::capture {

uint64_t frame_hash(const image::RgbaImage& frame) {
    const uint32_t w = frame.width, h = frame.height;
    if (w == 0 || h == 0) return 0;
    image::SipHash13 hash(0, 0);
    std::vector<uint8_t> samples(((w + 3) / 4) * 3);
    for (uint32_t y = 0; y < h; y += 3) {
        // One row's samples go in at once; the hash is the same as feeding
        // them one pixel at a time.
        const uint8_t* row = frame.row(y);
        uint8_t* out = samples.data();
        for (uint32_t c = 0; c < w; c += 4, out += 3) std::memcpy(out, row + size_t(c) * 4, 3);
        hash.update(samples.data(), size_t(out - samples.data()));
    }
    return hash.finish();
}

std::optional<image::RgbaImage> crop_frame(const image::RgbaImage& full, uint32_t x, uint32_t y, uint32_t w,
                                           uint32_t h) {
    const uint32_t cw = std::min(full.width > x ? full.width - x : 0, w);
    const uint32_t ch = std::min(full.height > y ? full.height - y : 0, h);
    if (cw == 0 || ch == 0) return std::nullopt;
    image::RgbaImage out(cw, ch);
    const size_t bytes = size_t(cw) * 4;
    for (uint32_t r = 0; r < ch; ++r) std::memcpy(out.row(r), full.pixel(x, y + r), bytes);
    return out;
}

}  // namespace orvanta::capture
