// Helpers for the codec tests: deterministic test pictures, a plain libpng
// writer for crafting files of every colour type, and a PNG chunk reader.
#pragma once

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/rgba_image.hpp"

namespace orvanta::test {

inline uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Noise over smooth shapes over flat areas, with varying alpha: every
// filter wins somewhere.
inline image::RgbaImage textured_image(uint32_t w, uint32_t h, uint32_t seed = 1) {
    image::RgbaImage img(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + size_t(x) * 4;
            const uint32_t r = mix(x * 7919u + y * 104729u + seed * 0x9E3779B9u);
            const uint32_t zone = (x / 16 + y / 16 + seed) % 4;
            if (zone == 0) {  // flat
                p[0] = 200, p[1] = 210, p[2] = 220, p[3] = 255;
            } else if (zone == 1) {  // gradient
                p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y), p[3] = 255;
            } else if (zone == 2) {  // noise
                p[0] = uint8_t(r), p[1] = uint8_t(r >> 8), p[2] = uint8_t(r >> 16), p[3] = uint8_t(r >> 24);
            } else {  // gentle noise on a gradient
                p[0] = uint8_t(x * 2 + (r & 7)), p[1] = uint8_t(y * 3 + ((r >> 3) & 7)), p[2] = uint8_t(r >> 20),
                p[3] = uint8_t(128 + (r & 127));
            }
        }
    }
    return img;
}

// What to write with libpng: rows of raw samples in the given format.
struct PngSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    int color_type = PNG_COLOR_TYPE_RGBA;
    int bit_depth = 8;
    bool interlace = false;
    std::vector<uint8_t> rows;             // packed rows as PNG stores them (16-bit big-endian)
    std::vector<png_color> palette;
    std::vector<uint8_t> trns_alpha;       // palette alpha
    png_color_16 trns_color{};             // grey / RGB transparent colour
    bool has_trns_color = false;
    int level = 6;
    int filters = PNG_ALL_FILTERS;
};

inline void png_write_to_vector(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Holds no C++ objects of its own, so libpng's longjmp skips no destructor.
inline bool libpng_write_rows(png_structp png, png_infop info, const PngSpec& spec, png_bytepp rows,
                              std::vector<uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, png_write_to_vector, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
                 spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    if (!spec.trns_alpha.empty())
        png_set_tRNS(png, info, spec.trns_alpha.data(), int(spec.trns_alpha.size()), nullptr);
    if (spec.has_trns_color) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(&spec.trns_color));
    png_set_compression_level(png, spec.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, spec.filters);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

inline std::vector<uint8_t> libpng_write(const PngSpec& spec) {
    std::vector<uint8_t> out;
    const size_t row_bytes = spec.rows.size() / spec.height;
    std::vector<png_bytep> rows(spec.height);
    for (uint32_t y = 0; y < spec.height; ++y)
        rows[y] = const_cast<png_bytep>(spec.rows.data() + y * row_bytes);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = libpng_write_rows(png, info, spec, rows.data(), &out);
    png_destroy_write_struct(&png, &info);
    if (!ok) out.clear();
    return out;
}

// An 8-bit RGBA image as libpng writes it at a given level.
inline std::vector<uint8_t> libpng_encode_rgba(const image::RgbaImage& img, int level) {
    PngSpec spec;
    spec.width = img.width;
    spec.height = img.height;
    spec.rows = img.pixels;
    spec.level = level;
    return libpng_write(spec);
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
    bool crc_ok = false;
};

inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The chunks after the signature; stops at the first malformed one.
inline std::vector<Chunk> png_chunks(const std::vector<uint8_t>& png) {
    std::vector<Chunk> chunks;
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const uint32_t n = be32(&png[pos]);
        if (pos + 12 + n > png.size()) break;
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        c.data.assign(png.begin() + long(pos + 8), png.begin() + long(pos + 8 + n));
        const uint32_t crc = uint32_t(crc32(0, &png[pos + 4], 4 + n));
        c.crc_ok = crc == be32(&png[pos + 8 + n]);
        chunks.push_back(std::move(c));
        pos += 12 + n;
    }
    return chunks;
}

// The zlib stream of all IDAT chunks inflated (checks its Adler-32), or
// empty when it does not inflate to exactly `expected` bytes.
inline std::vector<uint8_t> inflate_idat(const std::vector<uint8_t>& png, size_t expected) {
    std::vector<uint8_t> stream;
    for (const Chunk& c : png_chunks(png))
        if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
    std::vector<uint8_t> out(expected + 1);
    uLongf n = uLongf(out.size());
    if (uncompress(out.data(), &n, stream.data(), uLong(stream.size())) != Z_OK || n != expected) return {};
    out.resize(n);
    return out;
}

}  // namespace orvanta::test
