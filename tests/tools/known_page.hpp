// The known tall pictures the scroll-capture targets show, and their dump as
// binary PPM: the ground truth the tests compare a stitched capture with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace known_page {

inline uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Blocks of 3 x 3 pixels in colours that never repeat down the picture, with
// a darker band every 40 rows so it also has large-scale structure. `salt`
// tells pictures apart (the page, a header).
inline uint32_t rgb(int x, int y, uint32_t salt = 0) {
    uint32_t h = mix(uint32_t(x / 3) * 2654435761u ^ uint32_t(y / 3) * 40503u ^ salt * 0x9e3779b9u);
    uint32_t r = h & 0xff, g = (h >> 8) & 0xff, b = (h >> 16) & 0xff;
    if (y % 40 < 4) r /= 3, g /= 3, b /= 3;
    return r << 16 | g << 8 | b;
}

// Rows of RGB bytes, top to bottom.
inline std::vector<uint8_t> picture(int w, int h, uint32_t salt = 0) {
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = rgb(x, y, salt);
            uint8_t* p = &out[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
        }
    return out;
}

inline bool dump_ppm(const char* path, int w, int h, uint32_t salt = 0) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    std::fprintf(out, "P6\n%d %d\n255\n", w, h);
    auto pixels = picture(w, h, salt);
    bool ok = std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    return std::fclose(out) == 0 && ok;
}

}  // namespace known_page
