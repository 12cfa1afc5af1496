/*
 * Turns rows of packed 8, 16, 24 or 32-bit pixels into 8-bit RGBA with alpha 255. convert_to_rgba
 * checks pixel size and stride, sizes the output, then picks a path: a row function for 32-bit
 * pixels in host byte order with one of two common mask sets, or convert_generic, which decodes
 * pixel by pixel through lookup tables. Blue-first rows go through bgrx_to_rgba, whose vector
 * kernels leave their last few pixels to bgrx_portable. The best kernel is determined once and
 * reused by later calls.
 */
#include "platform/x11/pixel_convert.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <fmt/format.h>

#include "base/huge_pages.hpp"

namespace orvanta::platform::x11 {

namespace {

constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;

// The byte order of 32-bit pixels equals the host's: one load per pixel.
bool native_32(const PixelLayout& l) {
    return l.bits_per_pixel == 32 && l.msb_first == !kHostLittleEndian;
}

// Red moves down 16 bits, blue moves up 16, green stays. 0x00112233 becomes 0xFF332211, which a
// little-endian host stores as the bytes 11 22 33 FF.
inline uint32_t bgrx_pixel(uint32_t p) {
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
}

// Blue, green, red, unused (the usual 24-bit visual): swap red and blue, set
// alpha. Blocks of 8 pixels with a fixed count let the compiler turn the
// inner loop into vector code without a runtime trip count.
void bgrx_portable(const uint8_t* s, uint8_t* d, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint32_t in[8], o[8];
        // memcpy rather than a pointer cast, because the byte buffers need not be aligned for
        // uint32_t.
        std::memcpy(in, s + i * 4, sizeof in);
        for (int k = 0; k < 8; ++k) o[k] = bgrx_pixel(in[k]);
        std::memcpy(d + i * 4, o, sizeof o);
    }
    // The last 0 to 7 pixels; the vector kernels also hand their remainders to this function.
    for (; i < n; ++i) {
        uint32_t p;
        std::memcpy(&p, s + i * 4, 4);
        p = bgrx_pixel(p);
        std::memcpy(d + i * 4, &p, 4);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// One byte shuffle per 4 or 8 pixels: as fast as a plain copy, where the
// shift-and-mask form above costs about twice that.
__attribute__((target("ssse3"))) void bgrx_ssse3(const uint8_t* s, uint8_t* d, size_t n) {
    // Result byte i is taken from source byte order[i], so 2, 1, 0, 3 swaps the first and third
    // byte of a pixel. The fourth may hold anything; the OR with alpha overwrites it with 255.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
        v = _mm_or_si128(_mm_shuffle_epi8(v, order), alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), v);
    }
    bgrx_portable(s + i * 4, d + i * 4, n - i);
}

__attribute__((target("avx2"))) void bgrx_avx2(const uint8_t* s, uint8_t* d, size_t n) {
    // The 256-bit shuffle works within each 128-bit half, so the indexes start again at 2 for the
    // second half instead of going on to 18.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                           2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i * 4));
        v = _mm256_or_si256(_mm256_shuffle_epi8(v, order), alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4), v);
    }
    bgrx_portable(s + i * 4, d + i * 4, n - i);
}
#endif

void bgrx_row(const uint8_t* s, uint8_t* d, size_t n) { bgrx_to_rgba(s, d, n, best_bgrx_kernel()); }

// Red, green, blue, unused: copy and set alpha.
void rgbx_row(const uint8_t* s, uint8_t* d, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint32_t in[8];
        std::memcpy(in, s + i * 4, sizeof in);
        // The top byte of the word is the fourth byte in memory on a little-endian host, and
        // convert_to_rgba selects this function on such hosts only.
        for (int k = 0; k < 8; ++k) in[k] |= 0xFF000000u;
        std::memcpy(d + i * 4, in, sizeof in);
    }
    for (; i < n; ++i) {
        uint32_t p;
        std::memcpy(&p, s + i * 4, 4);
        p |= 0xFF000000u;
        std::memcpy(d + i * 4, &p, 4);
    }
}

// Extracts one colour channel from a pixel value. The scaling to 8 bits is worked out once in
// init(), so that get() costs a mask, a shift and a table lookup. init() must have returned true
// before get() is used.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    std::vector<uint8_t> to8;  // channel value -> 0..255

    bool init(uint32_t m) {
        mask = m;
        // A channel without bits reads as 0: get() then computes index 0, the single entry of the
        // table.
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
        // Rounds to the nearest value and maps the maximum to exactly 255. Mask 0xF800 gives shift
        // 11, 5 bits and max 31; channel value 16 becomes (4080 + 15) / 31 = 132.
        for (uint32_t i = 0; i <= max; ++i) to8[i] = uint8_t((i * 255 + max / 2) / max);
        return true;
    }
    uint8_t get(uint32_t p) const { return to8[(p & mask) >> shift]; }
};

// Builds the value byte by byte, so it needs no alignment, works for 3-byte pixels and does not
// depend on the host's byte order. The bytes 33 22 11 with msb_first false give 0x112233.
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
    // These checks run after convert_to_rgba has resized `out`, so a failure here leaves the image
    // with its new size but without converted pixels.
    if (!r.init(l.red_mask) || !g.init(l.green_mask) || !b.init(l.blue_mask) ||
        (l.red_mask & l.green_mask) || (l.red_mask & l.blue_mask) || (l.green_mask & l.blue_mask))
        return error(fmt::format("unsupported pixel masks {:#x} {:#x} {:#x}", l.red_mask,
                                 l.green_mask, l.blue_mask));
    const uint32_t bytes = l.bits_per_pixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        // Restarting from the row number skips any padding at the end of the previous row.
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

bool kernel_supported(BgrxKernel k) {
    switch (k) {
        case BgrxKernel::portable:
            return true;
#if defined(__x86_64__) || defined(__i386__)
        case BgrxKernel::ssse3:
            return __builtin_cpu_supports("ssse3");
        case BgrxKernel::avx2:
            return __builtin_cpu_supports("avx2");
#else
        default:
            return false;
#endif
    }
    return false;
}

// Does not check that the processor has `k`: callers ask kernel_supported() first or pass
// best_bgrx_kernel(). On other architectures each value of `k` runs the portable loop.
void bgrx_to_rgba(const uint8_t* src, uint8_t* dst, size_t pixels, BgrxKernel k) {
#if defined(__x86_64__) || defined(__i386__)
    if (k == BgrxKernel::avx2) return bgrx_avx2(src, dst, pixels);
    if (k == BgrxKernel::ssse3) return bgrx_ssse3(src, dst, pixels);
#endif
    (void)k;
    bgrx_portable(src, dst, pixels);
}

BgrxKernel best_bgrx_kernel() {
    // The static initialiser runs once, even with several threads calling, so calling this for
    // every row stays cheap.
    static const BgrxKernel k = [] {
        if (kernel_supported(BgrxKernel::avx2)) return BgrxKernel::avx2;
        if (kernel_supported(BgrxKernel::ssse3)) return BgrxKernel::ssse3;
        return BgrxKernel::portable;
    }();
    return k;
}

Status convert_to_rgba(const uint8_t* src, size_t src_stride, uint32_t width, uint32_t height,
                       const PixelLayout& layout, image::RgbaImage& out) {
    const uint32_t bpp = layout.bits_per_pixel;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return error(fmt::format("unsupported pixel size of {} bits", bpp));
    // Guards the reads below: a row of 100 pixels at 24 bits needs a stride of at least 300 bytes.
    if (src_stride < size_t(width) * (bpp / 8))
        return error("pixel rows are shorter than the image width");

    out.width = width;
    out.height = height;
    reserve_in_huge_pages(out.pixels, size_t(width) * height * 4);
    out.pixels.resize(size_t(width) * height * 4);

    // Stays null when no fast path fits, which sends the image to convert_generic.
    void (*row)(const uint8_t*, uint8_t*, size_t) = nullptr;
    if (native_32(layout)) {
        if (layout.red_mask == 0xFF0000 && layout.green_mask == 0xFF00 && layout.blue_mask == 0xFF)
            row = bgrx_row;
        else if (kHostLittleEndian && layout.red_mask == 0xFF && layout.green_mask == 0xFF00 &&
                 layout.blue_mask == 0xFF0000)
            row = rgbx_row;
    }
    if (!row) return convert_generic(src, src_stride, width, height, layout, out);

    // Rows without padding: one long run over the whole image.
    if (src_stride == size_t(width) * 4) {
        row(src, out.pixels.data(), size_t(width) * height);
        return {};
    }
    // Converts `width` pixels per row and steps by the stride, so padding is never written to
    // `out`.
    for (uint32_t y = 0; y < height; ++y) row(src + size_t(y) * src_stride, out.row(y), width);
    return {};
}

}  // namespace orvanta::platform::x11
