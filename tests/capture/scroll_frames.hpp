// Synthetic pages and the frames a screen would show of them, for the
// stitching, matching and step tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "image/rgba_image.hpp"

namespace orvanta::capture::fixtures {

using image::RgbaImage;

inline uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Smooth value noise on a lattice of `cell` pixels: neighbouring rows are
// alike (so near misses of the true shift score better than far ones), and
// no two places of the page are.
inline double noise(uint32_t x, uint32_t y, uint32_t cell, uint32_t salt) {
    const uint32_t i = x / cell, j = y / cell;
    const double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
    auto at = [&](uint32_t a, uint32_t b) { return double(mix(a * 73856093u ^ b * 19349663u ^ salt) & 255); };
    const double top = at(i, j) * (1 - fx) + at(i + 1, j) * fx;
    const double bottom = at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// A tall textured page; rows [flat_from, flat_to) are one flat colour.
inline RgbaImage page(uint32_t w, uint32_t h, uint32_t seed, uint32_t flat_from = 0, uint32_t flat_to = 0) {
    RgbaImage img(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + size_t(x) * 4;
            for (uint32_t c = 0; c < 3; ++c) {
                const double v = 0.7 * noise(x, y, 6, seed * 3 + c) + 0.3 * noise(x, y, 23, seed * 7 + c + 100);
                p[c] = y >= flat_from && y < flat_to ? 90 : uint8_t(v);
            }
            p[3] = 255;
        }
    return img;
}

// A terminal: black, with a line of blocky glyphs every 16 rows in the left
// quarter only (line numbers); the rest of the width is blank on every line.
inline RgbaImage terminal_page(uint32_t w, uint32_t h) {
    RgbaImage img(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) img.row(y)[size_t(x) * 4 + 3] = 255;
    for (uint32_t line = 0; line * 16 + 16 <= h; ++line)
        for (uint32_t cell = 0; cell < w / 4 / 8; ++cell) {
            const uint32_t bits = mix(line * 977 + cell * 31 + 5);
            for (uint32_t gy = 0; gy < 12; ++gy)
                for (uint32_t gx = 0; gx < 6; ++gx) {
                    if (!((bits >> ((gy / 3) * 6 + gx / 2 + (gy % 3))) & 1)) continue;
                    uint8_t* p = img.row(line * 16 + 2 + gy) + size_t(cell * 8 + 1 + gx) * 4;
                    p[0] = p[1] = p[2] = 220;
                }
        }
    return img;
}

// Dark glyph strokes on white, in lines of text: fine detail that a shift
// one or two rows off does not match at all.
inline RgbaImage text_page(uint32_t w, uint32_t h, uint32_t seed) {
    RgbaImage img(w, h);
    std::memset(img.pixels.data(), 255, img.pixels.size());
    for (uint32_t line = 4; line + 14 < h; line += 19) {
        for (uint32_t x = 8; x + 2 < w; x += 1 + mix(seed ^ line * 7919 ^ x) % 5) {
            const uint32_t r = mix(seed * 31 + line * 131 + x);
            if (r % 3 == 0) continue;
            const uint32_t top = line + r % 4, len = 3 + (r >> 8) % 9;
            for (uint32_t y = top; y < top + len && y < h; ++y) {
                uint8_t* p = img.row(y) + size_t(x) * 4;
                p[0] = p[1] = p[2] = uint8_t(20 + (r >> 16) % 40);
            }
        }
    }
    return img;
}

// Rows [y, y + h) and columns [0, w) of the page: what the screen showed
// after the page had scrolled by y.
inline RgbaImage window(const RgbaImage& src, uint32_t y, uint32_t h, uint32_t w = 0) {
    if (w == 0) w = src.width;
    RgbaImage out(w, h);
    for (uint32_t r = 0; r < h; ++r) std::memcpy(out.row(r), src.row(y + r), size_t(w) * 4);
    return out;
}

// The rows of `src` listed as [from, to) ranges, one below the other.
inline RgbaImage rows_of(const RgbaImage& src, std::vector<std::pair<uint32_t, uint32_t>> ranges) {
    uint32_t h = 0;
    for (auto [a, b] : ranges) h += b - a;
    RgbaImage out(src.width, h);
    uint32_t at = 0;
    for (auto [a, b] : ranges)
        for (uint32_t r = a; r < b; ++r) std::memcpy(out.row(at++), src.row(r), src.stride());
    return out;
}

// Paints `rows` rows of `band` over the frame from row `at`.
inline void paste_rows(RgbaImage& frame, const RgbaImage& band, uint32_t at) {
    for (uint32_t r = 0; r < band.height && at + r < frame.height; ++r)
        std::memcpy(frame.row(at + r), band.row(r), band.stride());
}

// A spinner of size x size at (x, y): a pattern that differs in every phase.
inline void paint_spinner(RgbaImage& frame, uint32_t x, uint32_t y, uint32_t size, uint32_t phase) {
    for (uint32_t r = 0; r < size; ++r)
        for (uint32_t c = 0; c < size; ++c) {
            uint8_t* p = frame.row(y + r) + size_t(x + c) * 4;
            const uint32_t v = mix(phase * 7 + ((r / 4) * 64 + c / 4) * 131);
            p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = 255;
        }
}

// A listing in a terminal: black, a line every 16 rows of `cells` glyph
// cells from the left edge, the same on every line but for a dot in the
// last cell on every other line (names or numbers that look alike), so that
// shifts two lines apart match exactly and one line apart nearly.
inline RgbaImage listing_page(uint32_t w, uint32_t h, uint32_t cells) {
    RgbaImage img(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) img.row(y)[size_t(x) * 4 + 3] = 255;
    for (uint32_t line = 0; line * 16 + 16 <= h; ++line)
        for (uint32_t cell = 0; cell < cells && cell * 8 + 8 <= w; ++cell) {
            const uint32_t bits = mix(cell * 31 + 5);
            for (uint32_t gy = 0; gy < 12; ++gy)
                for (uint32_t gx = 0; gx < 6; ++gx) {
                    const bool dot = cell + 1 == cells && line % 2 && gy >= 10 && gx >= 4;
                    if (!dot && !((bits >> ((gy / 3) * 6 + gx / 2 + (gy % 3))) & 1)) continue;
                    uint8_t* p = img.row(line * 16 + 2 + gy) + size_t(cell * 8 + 1 + gx) * 4;
                    p[0] = p[1] = p[2] = dot ? 255 : 220;
                }
        }
    return img;
}

// A terminal whose text fills only a narrow column of `text_w` pixels at
// the left of a region `w` wide; every line differs.
inline RgbaImage narrow_terminal_page(uint32_t w, uint32_t h, uint32_t text_w) {
    RgbaImage img(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) img.row(y)[size_t(x) * 4 + 3] = 255;
    const RgbaImage text = terminal_page(text_w * 4, h);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(img.row(y), text.row(y), size_t(text_w) * 4);
    return img;
}

// Blends rows [from, to) of the frame towards a tint (a highlight).
inline void tint_rows(RgbaImage& frame, uint32_t from, uint32_t to, uint8_t r, uint8_t g, uint8_t b) {
    for (uint32_t y = from; y < to && y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x) {
            uint8_t* p = frame.row(y) + size_t(x) * 4;
            p[0] = uint8_t((p[0] + r) / 2), p[1] = uint8_t((p[1] + g) / 2), p[2] = uint8_t((p[2] + b) / 2);
        }
}

// Columns [x, x + band.width) of every row from `band` (a sidebar, a scroll bar).
inline void paste_columns(RgbaImage& frame, const RgbaImage& band, uint32_t x) {
    for (uint32_t r = 0; r < frame.height && r < band.height; ++r)
        std::memcpy(frame.row(r) + size_t(x) * 4, band.row(r), band.stride());
}

}  // namespace orvanta::capture::fixtures
