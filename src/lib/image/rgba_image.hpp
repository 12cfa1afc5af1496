// An 8-bit RGBA image: rows top to bottom, four bytes per pixel (R, G, B, A),
// no row padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvanta::image {

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes

    RgbaImage() = default;
    RgbaImage(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h * 4) {}

    size_t stride() const { return size_t(width) * 4; }
    uint8_t* row(uint32_t y) { return pixels.data() + size_t(y) * stride(); }
    const uint8_t* row(uint32_t y) const { return pixels.data() + size_t(y) * stride(); }
    const uint8_t* pixel(uint32_t x, uint32_t y) const { return row(y) + size_t(x) * 4; }
    bool empty() const { return width == 0 || height == 0; }
};

}  // namespace orvanta::image
