// Screenshot-like test pictures for the benchmarks: flat UI areas, bars,
// text-like detail, a gradient and a photo-like noisy patch. Deterministic.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/rgba_image.hpp"

namespace orvanta::bench {

inline uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline void fill(image::RgbaImage& img, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint32_t rgb) {
    const uint32_t x1 = std::min(img.width, x0 + w), y1 = std::min(img.height, y0 + h);
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            uint8_t* p = img.row(y) + size_t(x) * 4;
            p[0] = uint8_t(rgb >> 16), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb), p[3] = 255;
        }
}

// Lines of "text" in [x0, x0 + w) x [y0, y0 + h): glyphs in cells of 7 x 14
// pixels (an advance that does not divide the benchmarks' sampling steps)
// drawn from a few strokes (like a seven-segment display, with
// ascenders and descenders) with grey edges, words and ragged line ends.
// `line_seed` makes every line different, so a tall page never repeats.
inline void text(image::RgbaImage& img, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint32_t scale,
                 uint32_t ink, uint32_t line_seed) {
    const uint32_t cw = 7 * scale, ch = 14 * scale, line = 22 * scale;
    // Strokes on a 7 x 14 grid: x0, y0, x1, y1 (exclusive).
    static constexpr uint8_t strokes[9][4] = {
        {1, 3, 6, 5},   {1, 7, 6, 9},   {1, 11, 6, 13},  // top, middle, bottom bars
        {1, 4, 2, 9},   {5, 4, 6, 9},   {1, 8, 2, 13},   {5, 8, 6, 13},  // four half-height sides
        {1, 1, 2, 4},   {5, 12, 6, 14},  // ascender, descender
    };
    for (uint32_t ly = 0; ly + ch <= h; ly += line) {
        const uint32_t seed = mix(line_seed + (y0 + ly) * 2654435761u);
        const uint32_t cells = w / cw, ragged = seed % 12;
        const uint32_t len = cells > ragged ? cells - ragged : 0;
        for (uint32_t c = 0; c < len; ++c) {
            const uint32_t g = mix(seed ^ (c * 0x9E3779B9u));
            if (g % 7 == 0) continue;  // a space
            for (int k = 0; k < 9; ++k) {
                if (!((g >> (k + 3)) & 1)) continue;
                const auto& st = strokes[k];
                for (uint32_t gy = st[1] * scale; gy < st[3] * scale; ++gy)
                    for (uint32_t gx = st[0] * scale; gx < st[2] * scale + 1; ++gx) {
                        // the last column is a grey edge
                        const uint32_t k255 = gx == st[2] * scale ? 110 : 255;
                        uint8_t* p = img.row(y0 + ly + gy) + size_t(x0 + c * cw + gx) * 4;
                        for (int i = 0; i < 3; ++i) {
                            const uint8_t inkc = uint8_t(ink >> (16 - 8 * i));
                            p[i] = uint8_t((inkc * k255 + p[i] * (255 - k255)) / 255);
                        }
                    }
            }
        }
    }
}

inline void gradient(image::RgbaImage& img, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    for (uint32_t y = y0; y < std::min(img.height, y0 + h); ++y)
        for (uint32_t x = x0; x < std::min(img.width, x0 + w); ++x) {
            uint8_t* p = img.row(y) + size_t(x) * 4;
            p[0] = uint8_t(40 + 180 * (x - x0) / w), p[1] = uint8_t(60 + 150 * (y - y0) / h), p[2] = 200, p[3] = 255;
        }
}

// Smooth value noise on a lattice of `cell` pixels, 0 to 255.
inline double value_noise(uint32_t x, uint32_t y, uint32_t cell, uint32_t salt) {
    const uint32_t i = x / cell, j = y / cell;
    const double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
    auto at = [&](uint32_t a, uint32_t b) { return double(mix(a * 73856093u ^ b * 19349663u ^ salt) & 255); };
    const double top = at(i, j) * (1 - fx) + at(i + 1, j) * fx;
    const double bottom = at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Smooth shapes of two sizes with a little sensor-like noise on top.
inline void photo(image::RgbaImage& img, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    for (uint32_t y = y0; y < std::min(img.height, y0 + h); ++y)
        for (uint32_t x = x0; x < std::min(img.width, x0 + w); ++x) {
            uint8_t* p = img.row(y) + size_t(x) * 4;
            const uint32_t n = mix(x * 7919u + y * 104729u);
            for (uint32_t c = 0; c < 3; ++c) {
                const double v = 0.6 * value_noise(x, y, 48, c) + 0.4 * value_noise(x, y, 9, c + 7);
                p[c] = uint8_t(std::clamp(int(v) + int((n >> (8 * c)) & 7) - 4, 0, 255));
            }
            p[3] = 255;
        }
}

// A desktop screenshot: top bar, sidebar, a text window, a gradient panel
// and a photo.
inline image::RgbaImage screenshot(uint32_t w, uint32_t h) {
    const uint32_t s = std::max(1u, w / 1920);
    image::RgbaImage img(w, h);
    fill(img, 0, 0, w, h, 0xF0F0F0);
    fill(img, 0, 0, w, 36 * s, 0x2B2B2B);
    for (uint32_t i = 0; i < 12; ++i) fill(img, 12 * s + i * 40 * s, 8 * s, 20 * s, 20 * s, 0x5080C0 + i * 0x0A0A0A);
    fill(img, 0, 36 * s, 300 * s, h - 36 * s, 0xE4E4E8);
    text(img, 16 * s, 60 * s, 260 * s, h - 100 * s, s, 0x303040, 1);
    fill(img, 340 * s, 70 * s, 900 * s, 950 * s, 0xFFFFFF);
    text(img, 360 * s, 90 * s, 860 * s, 900 * s, s, 0x101010, 2);
    gradient(img, 1280 * s, 70 * s, 600 * s, 300 * s);
    photo(img, 1280 * s, 400 * s, 600 * s, 560 * s);
    return img;
}

// A long document page for scroll captures: margins, text, and now and then
// a photo or a gradient, never repeating.
inline image::RgbaImage tall_page(uint32_t w, uint32_t h) {
    image::RgbaImage img(w, h);
    fill(img, 0, 0, w, h, 0xFAFAFA);
    fill(img, w - 14, 0, 14, h, 0xD0D0D0);  // scroll bar
    for (uint32_t y = 0; y < h; y += 700) {
        const uint32_t block = std::min(700u, h - y);
        text(img, 40, y, w - 120, std::min(block, 420u), 1, 0x202020, y);
        if (block > 440) {
            if ((y / 700) % 2 == 0)
                photo(img, 60, y + 440, std::min(w - 140, 640u), std::min(block - 440, 240u));
            else
                gradient(img, 60, y + 440, w - 140, std::min(block - 440, 240u));
        }
    }
    return img;
}

}  // namespace orvanta::bench
