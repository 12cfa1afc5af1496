#include "image/scale.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvanta::image {

namespace {

// Where a pixel of the result samples the source along one axis: the two
// neighbours and the weight of the second, out of 256.
struct Tap {
    uint32_t first, second;
    uint32_t weight;
};

Tap tap(uint32_t at, uint32_t from, uint32_t to) {
    double place = (at + 0.5) * double(from) / double(to) - 0.5;
    if (place <= 0) return {0, 0, 0};
    auto first = uint32_t(place);
    if (first >= from - 1) return {from - 1, from - 1, 0};
    auto weight = uint32_t(std::lround((place - first) * 256));
    return {first, first + 1, weight};
}

// The two pixels mixed, all four channels at once (two by two in the lanes
// of a 32-bit word): `weight` of 256 parts is b's.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
    uint32_t keep = 256 - weight;
    uint32_t even = ((a & 0x00ff00ff) * keep + (b & 0x00ff00ff) * weight + 0x00800080) >> 8 & 0x00ff00ff;
    uint32_t odd = (((a >> 8) & 0x00ff00ff) * keep + ((b >> 8) & 0x00ff00ff) * weight + 0x00800080) & 0xff00ff00;
    return even | odd;
}

}  // namespace

void scale_bilinear(PixelRows source, uint32_t* out, uint32_t width, uint32_t height, uint32_t row_begin,
                    uint32_t row_end) {
    if (!source.width || !source.height || !width || !height) return;
    std::vector<Tap> columns(width);
    for (uint32_t x = 0; x < width; ++x) columns[x] = tap(x, source.width, width);
    row_end = std::min(row_end, height);
    for (uint32_t y = row_begin; y < row_end; ++y) {
        Tap row = tap(y, source.height, height);
        const uint32_t* top = source.pixels + size_t(row.first) * source.width;
        const uint32_t* bottom = source.pixels + size_t(row.second) * source.width;
        uint32_t* to = out + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            const Tap& c = columns[x];
            uint32_t upper = mix(top[c.first], top[c.second], c.weight);
            uint32_t lower = mix(bottom[c.first], bottom[c.second], c.weight);
            to[x] = mix(upper, lower, row.weight);
        }
    }
}

}  // namespace orvanta::image
