#include "platform/x11/pixel_convert.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace orvanta::platform::x11 {

namespace {

constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;

// The byte order of 32-bit pixels equals the host's: one load per pixel.
bool native_32(const PixelLayout& l) {
    return l.bits_per_pixel == 32 && l.msb_first == !kHostLittleEndian;
}

// Blue, green, red, unused (the usual 24-bit visual): swap red and blue, set
// alpha. Blocks of 8 pixels with a fixed count let the compiler turn the
// inner loop into vector code without a runtime trip count.
void bgrx_row(const uint8_t* s, uint8_t* d, uint32_t n) {
    auto px = [](uint32_t p) {
        return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
    };
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint32_t in[8], o[8];
        std::memcpy(in, s + size_t(i) * 4, sizeof in);
        for (int k = 0; k < 8; ++k) o[k] = px(in[k]);
        std::memcpy(d + size_t(i) * 4, o, sizeof o);
    }
    for (; i < n; ++i) {
        uint32_t p;
        std::memcpy(&p, s + size_t(i) * 4, 4);
        p = px(p);
        std::memcpy(d + size_t(i) * 4, &p, 4);
    }
}

// Red, green, blue, unused: copy and set alpha.
void rgbx_row(const uint8_t* s, uint8_t* d, uint32_t n) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint32_t in[8];
        std::memcpy(in, s + size_t(i) * 4, sizeof in);
        for (int k = 0; k < 8; ++k) in[k] |= 0xFF000000u;
        std::memcpy(d + size_t(i) * 4, in, sizeof in);
    }
    for (; i < n; ++i) {
        uint32_t p;
        std::memcpy(&p, s + size_t(i) * 4, 4);
        p |= 0xFF000000u;
        std::memcpy(d + size_t(i) * 4, &p, 4);
    }
}

struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    std::vector<uint8_t> to8;  // channel value -> 0..255

    bool init(uint32_t m) {
        mask = m;
        if (m == 0) {
            to8.assign(1, 0);
            return true;
        }
        shift = std::countr_zero(m);
        uint32_t v = m >> shift;
        int bits = std::countr_one(v);
        if ((v >> bits) != 0 || bits > 16) return false;  // not contiguous, or too wide
        uint32_t max = (1u << bits) - 1;
        to8.resize(max + 1);
        for (uint32_t i = 0; i <= max; ++i) to8[i] = uint8_t((i * 255 + max / 2) / max);
        return true;
    }
    uint8_t get(uint32_t p) const { return to8[(p & mask) >> shift]; }
};

uint32_t load(const uint8_t* s, uint32_t bytes, bool msb_first) {
    uint32_t p = 0;
    if (msb_first) {
        for (uint32_t i = 0; i < bytes; ++i) p = (p << 8) | s[i];
    } else {
        for (uint32_t i = bytes; i-- > 0;) p = (p << 8) | s[i];
    }
    return p;
}

Status convert_generic(const uint8_t* src, size_t src_stride, uint32_t width, uint32_t height,
                       const PixelLayout& l, image::RgbaImage& out) {
    Channel r, g, b;
    if (!r.init(l.red_mask) || !g.init(l.green_mask) || !b.init(l.blue_mask) ||
        (l.red_mask & l.green_mask) || (l.red_mask & l.blue_mask) || (l.green_mask & l.blue_mask))
        return error(fmt::format("unsupported pixel masks {:#x} {:#x} {:#x}", l.red_mask,
                                 l.green_mask, l.blue_mask));
    const uint32_t bytes = l.bits_per_pixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + size_t(y) * src_stride;
        uint8_t* d = out.row(y);
        for (uint32_t x = 0; x < width; ++x, s += bytes, d += 4) {
            uint32_t p = load(s, bytes, l.msb_first);
            d[0] = r.get(p);
            d[1] = g.get(p);
            d[2] = b.get(p);
            d[3] = 255;
        }
    }
    return {};
}

}  // namespace

Status convert_to_rgba(const uint8_t* src, size_t src_stride, uint32_t width, uint32_t height,
                       const PixelLayout& layout, image::RgbaImage& out) {
    const uint32_t bpp = layout.bits_per_pixel;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return error(fmt::format("unsupported pixel size of {} bits", bpp));
    if (src_stride < size_t(width) * (bpp / 8))
        return error("pixel rows are shorter than the image width");

    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * height * 4);

    void (*row)(const uint8_t*, uint8_t*, uint32_t) = nullptr;
    if (native_32(layout)) {
        if (layout.red_mask == 0xFF0000 && layout.green_mask == 0xFF00 && layout.blue_mask == 0xFF)
            row = bgrx_row;
        else if (kHostLittleEndian && layout.red_mask == 0xFF && layout.green_mask == 0xFF00 &&
                 layout.blue_mask == 0xFF0000)
            row = rgbx_row;
    }
    if (!row) return convert_generic(src, src_stride, width, height, layout, out);

    if (src_stride == size_t(width) * 4) {
        // One long run over the whole image: no per-row overhead.
        const size_t total = size_t(width) * height;
        const uint8_t* s = src;
        uint8_t* d = out.pixels.data();
        for (size_t done = 0; done < total;) {
            uint32_t n = uint32_t(std::min<size_t>(total - done, 1u << 30));
            row(s + done * 4, d + done * 4, n);
            done += n;
        }
        return {};
    }
    for (uint32_t y = 0; y < height; ++y) row(src + size_t(y) * src_stride, out.row(y), width);
    return {};
}

}  // namespace orvanta::platform::x11
