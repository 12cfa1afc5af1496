// Comparing captured RGBA images with the pattern of test windows.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "image/rgba_image.hpp"
#include "platform/x_test_support.hpp"

namespace orvanta::test {

// Whether the w x h block of `img` at (ox, oy) shows the window pattern
// (pattern origin at the block's corner), opaque.
inline ::testing::AssertionResult shows_pattern(const XClient& x, const image::RgbaImage& img, uint32_t ox,
                                                uint32_t oy, uint32_t w, uint32_t h, uint8_t seed = 0) {
    if (ox + w > img.width || oy + h > img.height)
        return ::testing::AssertionFailure()
               << fmt::format("block {}x{} at ({}, {}) does not fit the {}x{} image", w, h, ox, oy, img.width,
                              img.height);
    if (img.pixels.size() != size_t(img.width) * img.height * 4)
        return ::testing::AssertionFailure() << "pixel buffer has the wrong size";
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t xx = 0; xx < w; ++xx) {
            const uint8_t* p = img.pixel(ox + xx, oy + y);
            Rgb want = x.shown(pattern(xx, y, seed));
            if (p[0] != want.r || p[1] != want.g || p[2] != want.b || p[3] != 255)
                return ::testing::AssertionFailure()
                       << fmt::format("pixel ({}, {}) of the block is {},{},{},{}; want {},{},{},255", xx, y, p[0],
                                      p[1], p[2], p[3], want.r, want.g, want.b);
        }
    return ::testing::AssertionSuccess();
}

}  // namespace orvanta::test
