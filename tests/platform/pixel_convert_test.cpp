// Pixel layouts of X servers to RGBA: the fast 32-bit paths and the generic
// mask-driven path, with row padding and widths that leave vector tails.
#include "platform/x11/pixel_convert.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvanta::platform::x11 {
namespace {

struct Rgb8 {
    uint8_t r, g, b;
};

// Each coordinate gives a repeatable colour, with values wrapping modulo 256: x = 1, y = 2 gives r
// = 39, g = 244, b = 111. Source and expectation both call this, so no reference image is stored.
Rgb8 colour(uint32_t x, uint32_t y) { return {uint8_t(x * 37 + y), uint8_t(255 - x * 11), uint8_t(y * 53 + x * 5)}; }

// Packs one channel value into a mask, rounding to the nearest level.
uint32_t pack(uint8_t v, uint32_t mask) {
    // __builtin_ctz is undefined for zero, so an absent channel has to leave before the shift is
    // worked out.
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    // Adding 127 before dividing by 255 rounds to the nearest level. For v = 200 and mask 0x7E0,
    // shift is 5 and max is 63, so (12600 + 127) / 255 = 49, stored as 49 << 5 = 0x620.
    return ((uint32_t(v) * max + 127) / 255) << shift;
}
uint8_t unpack_expected(uint8_t v, uint32_t mask) {
    if (!mask) return 0;
    uint32_t max = mask >> __builtin_ctz(mask);
    uint32_t level = (uint32_t(v) * max + 127) / 255;
    // Takes the level pack() would store and scales it back to 8 bits, again to the nearest value.
    // Level 49 of 63 gives (12495 + 31) / 63 = 198, so a 200 sent through a 6-bit channel is
    // expected back as 198.
    return uint8_t((level * 255 + max / 2) / max);
}

std::vector<uint8_t> make_source(const PixelLayout& l, uint32_t w, uint32_t h, size_t stride) {
    // The filler stays in the row padding, so a converter that ignores the stride picks up 0xEE
    // bytes and fails the comparison.
    std::vector<uint8_t> src(stride * h, 0xEE);
    const uint32_t bytes = l.bits_per_pixel / 8;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            Rgb8 c = colour(x, y);
            uint32_t p = pack(c.r, l.red_mask) | pack(c.g, l.green_mask) | pack(c.b, l.blue_mask);
            // Only bits outside the three masks are set: the top byte becomes 0xAB for 8-bit
            // channels, while the 30-bit layout has just two spare bits and gets 0x80000000. The
            // result must not depend on them.
            if (bytes == 4) p |= 0xAB000000u & ~(l.red_mask | l.green_mask | l.blue_mask);  // junk in padding bits
            uint8_t* d = src.data() + y * stride + x * bytes;
            for (uint32_t i = 0; i < bytes; ++i) {
                // Byte order within one pixel: the 16-bit value 0x1234 is written as 12 34 when
                // msb_first is set and as 34 12 otherwise.
                uint32_t shift = l.msb_first ? 8 * (bytes - 1 - i) : 8 * i;
                d[i] = uint8_t(p >> shift);
            }
        }
    return src;
}

struct Case {
    const char* name;
    PixelLayout layout;
};

// The masks apply to the pixel as a number, while the names follow memory order where that
// differs: red at 0xFF0000 with the low byte first puts blue first in memory, hence "bgrx".
const Case kCases[] = {
    {"bgrx", {32, false, 0xFF0000, 0xFF00, 0xFF}},
    {"rgbx", {32, false, 0xFF, 0xFF00, 0xFF0000}},
    {"bgrx msb first", {32, true, 0xFF0000, 0xFF00, 0xFF}},
    {"30-bit", {32, false, 0x3FF00000, 0xFFC00, 0x3FF}},
    {"packed 24", {24, false, 0xFF0000, 0xFF00, 0xFF}},
    {"565", {16, false, 0xF800, 0x7E0, 0x1F}},
    {"565 msb first", {16, true, 0xF800, 0x7E0, 0x1F}},
    {"555", {16, false, 0x7C00, 0x3E0, 0x1F}},
    {"332", {8, false, 0xE0, 0x1C, 0x3}},
};

TEST(PixelConvert, EveryLayoutGivesTheNearestEightBitColours) {
    for (const auto& c : kCases) {
        for (uint32_t w : {1u, 7u, 8u, 9u, 17u, 64u}) {
            const uint32_t h = 3;
            for (size_t pad : {size_t(0), size_t(12)}) {
                // The stride is in bytes: packed 24 at width 7 with 12 bytes of padding gives 7 *
                // 3 + 12 = 33, so rows need not start on a 4-byte boundary.
                const size_t stride = size_t(w) * (c.layout.bits_per_pixel / 8) + pad;
                auto src = make_source(c.layout, w, h, stride);
                image::RgbaImage out;
                ASSERT_TRUE(convert_to_rgba(src.data(), stride, w, h, c.layout, out)) << c.name;
                ASSERT_EQ(out.width, w);
                ASSERT_EQ(out.height, h);
                ASSERT_EQ(out.pixels.size(), size_t(w) * h * 4);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        Rgb8 want = colour(x, y);
                        const uint8_t* p = out.pixel(x, y);
                        // The expectation goes through the mask because narrow channels lose
                        // precision; comparing with the raw colour would fail for 565, 555 and
                        // 332.
                        ASSERT_EQ(p[0], unpack_expected(want.r, c.layout.red_mask)) << c.name << " " << x << "," << y;
                        ASSERT_EQ(p[1], unpack_expected(want.g, c.layout.green_mask)) << c.name;
                        ASSERT_EQ(p[2], unpack_expected(want.b, c.layout.blue_mask)) << c.name;
                        ASSERT_EQ(p[3], 255) << c.name;
                    }
            }
        }
    }
}

TEST(PixelConvert, EveryBgrxKernelSwapsRedAndBlue) {
    for (auto k : {BgrxKernel::portable, BgrxKernel::ssse3, BgrxKernel::avx2}) {
        // Running a kernel the processor lacks could stop the test with an illegal instruction, so
        // it is skipped. A pass on such a machine says nothing about that kernel.
        if (!kernel_supported(k)) continue;
        for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), size_t(8), size_t(13), size_t(33)}) {
            // The four extra destination bytes are a guard area. With n = 0 they are the whole
            // buffer and must stay untouched.
            std::vector<uint8_t> src(n * 4), dst(n * 4 + 4, 0xCC);
            for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 1);
            bgrx_to_rgba(src.data(), dst.data(), n, k);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(dst[i * 4 + 0], src[i * 4 + 2]) << int(k) << " " << n;
                ASSERT_EQ(dst[i * 4 + 1], src[i * 4 + 1]);
                ASSERT_EQ(dst[i * 4 + 2], src[i * 4 + 0]);
                ASSERT_EQ(dst[i * 4 + 3], 255);
            }
            for (size_t i = n * 4; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xCC) << "wrote past the end";
        }
    }
}

TEST(PixelConvert, ChannelExtremesMapToZeroAndFull) {
    // Full levels must reach exactly 255 and not stop short, as a plain left shift would: 31 << 3
    // is only 248. Black still has to come out with alpha 255.
    const PixelLayout l{16, false, 0xF800, 0x7E0, 0x1F};
    const uint8_t src[4] = {0xFF, 0xFF, 0x00, 0x00};  // white, black
    image::RgbaImage out;
    ASSERT_TRUE(convert_to_rgba(src, 4, 2, 1, l, out));
    EXPECT_EQ(std::vector<uint8_t>(out.pixels.begin(), out.pixels.end()),
              (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255}));
}

TEST(PixelConvert, ReusesTheOutputBuffer) {
    const PixelLayout l;
    std::vector<uint8_t> src(64 * 64 * 4, 0x40);
    image::RgbaImage out;
    ASSERT_TRUE(convert_to_rgba(src.data(), 64 * 4, 64, 64, l, out));
    const uint8_t* before = out.pixels.data();
    // The stride stays at 64 * 4, so this reads the top-left corner of the same source. It needs
    // 2048 bytes where the first call needed 16384, so the storage already held is enough and the
    // pointer must not change.
    ASSERT_TRUE(convert_to_rgba(src.data(), 64 * 4, 32, 16, l, out));
    EXPECT_EQ(out.pixels.data(), before);
    EXPECT_EQ(out.pixels.size(), size_t(32) * 16 * 4);
}

TEST(PixelConvert, RefusesLayoutsItCannotRead) {
    const uint8_t src[64] = {};
    image::RgbaImage out;
    EXPECT_FALSE(convert_to_rgba(src, 16, 4, 1, PixelLayout{12, false, 0xF00, 0xF0, 0xF}, out));
    // Red has a hole between its two runs of bits, so one shift and one maximum cannot describe
    // it.
    EXPECT_FALSE(convert_to_rgba(src, 16, 4, 1, PixelLayout{32, false, 0xFF00FF, 0xFF00, 0}, out));  // gap
    // Red and green share bits 8 to 15.
    EXPECT_FALSE(convert_to_rgba(src, 16, 4, 1, PixelLayout{32, false, 0xFFFF00, 0xFF00, 0xFF}, out));  // overlap
    // Four pixels of 4 bytes need 16 bytes a row, but the stride is 8.
    EXPECT_FALSE(convert_to_rgba(src, 8, 4, 1, PixelLayout{}, out));  // rows shorter than the width
}

}  // namespace
}  // namespace orvanta::platform::x11
