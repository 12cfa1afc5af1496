// Comparing captured RGBA images with the pattern of test windows.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "image/rgba_image.hpp"
#include "platform/displays.hpp"
#include "platform/screen_capture.hpp"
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

// On a 1280 x 720 screen of the given depth: a window's content, captured
// alone and as part of the whole monitor, shows its pattern (the channels
// read through the visual's masks and scaled to 8 bits).
inline void expect_capture_at_depth(int depth) {
    XClient x;
    ASSERT_EQ(DefaultDepth(x.d(), DefaultScreen(x.d())), depth);
    XClient::Options o;
    o.override_redirect = true;
    Window w = x.create(33, 44, 129, 67, o);
    ASSERT_TRUE(x.map_and_wait(w));

    image::RgbaImage img;
    ASSERT_TRUE(platform::capture_area({33, 44, 129, 67}, img));
    EXPECT_TRUE(shows_pattern(x, img, 0, 0, 129, 67));

    auto m = platform::main_monitor();
    ASSERT_TRUE(m);
    ASSERT_TRUE(platform::capture_monitor(*m, img));
    EXPECT_EQ(img.width, 1280u);
    EXPECT_EQ(img.height, 720u);
    EXPECT_TRUE(shows_pattern(x, img, 33, 44, 129, 67));

    // As a frame (in memory of its own where the server's pixels are not
    // blue, green, red words), read the same way.
    auto frame = platform::grab_monitor_frame(*m);
    ASSERT_TRUE(frame) << frame.error();
    image::RgbaImage from_frame;
    platform::frame_to_rgba(**frame, from_frame);
    EXPECT_EQ(from_frame.pixels, img.pixels);
    XDestroyWindow(x.d(), w);
}

}  // namespace orvanta::test
