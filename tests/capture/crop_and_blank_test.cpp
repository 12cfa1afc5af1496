// The crop clamp, the screenshot region rule and the blank-capture test.
#include <gtest/gtest.h>

#include "capture/crop.hpp"
#include "capture/native_capture.hpp"

using namespace orvanta::capture;

// Checks the decisions taken around a capture: which rectangle is cut out, whether the picture
// counts as blank and which windows qualify. The two rectangle functions cut a request down to the
// picture and return an error when nothing is left, each with its own message. The blank test and
// the window filter answer yes or no, so their cases sit on both sides of a limit.
TEST(CropClamp, Table) {
    struct Case {
        int32_t x, y;
        uint32_t w, h;
        CropRect want;  // width 0: "empty crop region"
    } cases[] = {
        {-20, 700, 300, 300, {0, 700, 300, 100}},  // a negative x moves to the edge without shortening
        {990, 10, 50, 50, {990, 10, 10, 50}},
        {1000, 0, 10, 10, {}},
        {0, 0, 0, 10, {}},
        {0, 800, 10, 10, {}},
        {-5, -5, 2000, 2000, {0, 0, 1000, 800}},
        {999, 799, 1, 1, {999, 799, 1, 1}},
    };
    for (auto& c : cases) {
        // In the first row x -20 becomes 0 and the width stays 300, while y 700 leaves 800 - 700 =
        // 100 rows of the 300 asked for.
        auto r = clamp_crop(1000, 800, c.x, c.y, c.w, c.h);
        if (c.want.width == 0) {
            ASSERT_FALSE(r) << c.x << "," << c.y;
            EXPECT_EQ(r.error(), "empty crop region");
        } else {
            ASSERT_TRUE(r) << c.x << "," << c.y;
            EXPECT_EQ(*r, c.want) << c.x << "," << c.y;
        }
    }
}

TEST(ScreenshotRegion, AbsentValuesTakeTheWholeRoom) {
    EXPECT_EQ(*screenshot_region(1000, 800, {}, {}, {}, {}), (CropRect{0, 0, 1000, 800}));
    // Empty braces are absent values. Here x -5 moves to 0, the absent width runs to the right
    // edge at 1000, and the given 100 and 50 stay.
    EXPECT_EQ(*screenshot_region(1000, 800, -5, 100, {}, 50), (CropRect{0, 100, 1000, 50}));
    EXPECT_EQ(*screenshot_region(1000, 800, 900, {}, 500, {}), (CropRect{900, 0, 100, 800}));
    // x 1000 is one past the last column, so no width remains even though none was asked for.
    auto empty = screenshot_region(1000, 800, 1000, 0, {}, {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Invalid crop region");
}

TEST(BlankCapture, Table) {
    auto one = [](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        orvanta::image::RgbaImage img(1, 1);
        img.pixels = {r, g, b, a};
        return img;
    };
    // 8 in each colour channel is still blank; a single channel at 9 is enough to make the picture
    // count as content.
    EXPECT_TRUE(is_blank_capture(one(8, 8, 8, 255)));
    EXPECT_FALSE(is_blank_capture(one(9, 0, 0, 0)));  // alpha is not looked at
    EXPECT_FALSE(is_blank_capture(one(0, 0, 9, 255)));
    EXPECT_TRUE(is_blank_capture(orvanta::image::RgbaImage(0, 5)));
    EXPECT_TRUE(is_blank_capture(orvanta::image::RgbaImage(5, 0)));

    // Only the 20 x 20 grid is sampled: a bright pixel between samples stays unseen.
    orvanta::image::RgbaImage big(400, 400);
    // Four bytes per pixel, rows of 400: this sets red of the pixel at 10,10.
    big.pixels[(size_t(10) * 400 + 10) * 4] = 255;
    EXPECT_TRUE(is_blank_capture(big));
    // The + 1 picks green, so the sampling must reach the last row and column and look beyond red.
    big.pixels[(size_t(399) * 400 + 399) * 4 + 1] = 255;  // the last sample
    EXPECT_FALSE(is_blank_capture(big));
}

TEST(CaptureCandidates, ExcludedOwnersAndSizes) {
    using orvanta::platform::Monitor;
    using orvanta::platform::WindowInfo;
    std::vector<Monitor> monitors = {{1, "screen", {0, 0, 1920, 1080}, true, true}};
    auto window = [](const char* owner, uint32_t w, uint32_t h, bool on_screen) {
        WindowInfo info;
        info.owner_name = owner;
        info.bounds = {10, 10, w, h};
        info.on_screen = on_screen;
        return info;
    };
    EXPECT_TRUE(is_capture_candidate(window("Firefox", 800, 600, true), monitors));
    EXPECT_FALSE(is_capture_candidate(window("Firefox", 100, 600, true), monitors));
    EXPECT_FALSE(is_capture_candidate(window("Firefox", 800, 600, false), monitors));
    // The window starts at 10,10, so matching the monitor's size is enough to count as covering
    // it, even when it isn't marked on screen.
    EXPECT_TRUE(is_capture_candidate(window("Firefox", 1920, 1080, false), monitors)) << "covers its display";
    EXPECT_FALSE(is_capture_candidate(window("Orvanta", 800, 600, true), monitors));
    // Only this spelling is refused; the next line expects "Center" to pass, so a looser name
    // match would fail.
    EXPECT_FALSE(is_capture_candidate(window("Notification Centre", 800, 600, true), monitors));
    EXPECT_TRUE(is_capture_candidate(window("Notification Center", 800, 600, true), monitors));
}
