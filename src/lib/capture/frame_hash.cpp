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

}  // namespace orvanta::capture
