// Bilinear stretching of four-channel pixels: sizes kept, halved, doubled and
// odd; flat areas stay flat; rows scaled in bands equal rows scaled at once.
#include "image/scale.hpp"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace orvanta::image {
namespace {

std::vector<uint32_t> scaled(const std::vector<uint32_t>& from, uint32_t w, uint32_t h, uint32_t to_w, uint32_t to_h) {
    std::vector<uint32_t> out(size_t(to_w) * to_h, 0xdeadbeef);
    scale_bilinear({from.data(), w, h}, out.data(), to_w, to_h, 0, to_h);
    return out;
}

TEST(ScaleBilinear, KnownResults) {
    struct Case {
        const char* what;
        std::vector<uint32_t> from;
        uint32_t w, h, to_w, to_h;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {"same size is a copy", {0x01020304, 0xa0b0c0d0, 0xffffffff, 0}, 2, 2, 2, 2,
         {0x01020304, 0xa0b0c0d0, 0xffffffff, 0}},
        // Each result pixel sits between two source pixels: their mean.
        {"halved", {0x00000000, 0x02040608, 0x00000000, 0x02040608}, 2, 2, 1, 1, {0x01020304}},
        {"every channel on its own", {0xff000000, 0x00ff00ff}, 2, 1, 1, 1, {0x80800080}},
        // Doubled: a quarter and three quarters; the edges keep the edge pixels.
        {"doubled", {0x00000000, 0x00000080}, 2, 1, 4, 1, {0x00000000, 0x00000020, 0x00000060, 0x00000080}},
        {"one pixel to many", {0x11223344}, 1, 1, 3, 2, std::vector<uint32_t>(6, 0x11223344)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scaled(c.from, c.w, c.h, c.to_w, c.to_h), c.want);
    }
}

TEST(ScaleBilinear, FlatAreasStayFlatAtAnySize) {
    std::vector<uint32_t> flat(37 * 23, 0x00c0ffee);
    for (auto [w, h] : {std::pair{36u, 22u}, {17u, 5u}, {101u, 67u}, {1u, 1u}}) {
        auto out = scaled(flat, 37, 23, w, h);
        for (uint32_t p : out) ASSERT_EQ(p, 0x00c0ffeeu) << w << "x" << h;
    }
}

TEST(ScaleBilinear, BandsOfRowsEqualTheWhole) {
    std::mt19937 rng(3);
    std::vector<uint32_t> from(97 * 61);
    for (auto& p : from) p = rng();
    const uint32_t w = 88, h = 55;
    auto whole = scaled(from, 97, 61, w, h);
    std::vector<uint32_t> banded(size_t(w) * h, 0);
    // Bands of unequal heights, the last one past the end.
    for (auto [begin, end] : {std::pair{0u, 7u}, {7u, 30u}, {30u, 31u}, {31u, 100u}})
        scale_bilinear({from.data(), 97, 61}, banded.data(), w, h, begin, end);
    EXPECT_EQ(banded, whole);
}

}  // namespace
}  // namespace orvanta::image
