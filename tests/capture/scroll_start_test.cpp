// The pure parts of a scroll capture's start: the scaled region, the banner
// address, the tick and where the banner goes.
#include <gtest/gtest.h>

#include "capture/scroll_capture.hpp"

using namespace orvanta::capture;

TEST(ScrollStart, BannerAddress) {
    struct Case {
        const char* label;
        const char* address;
    } cases[] = {
        {"", "index.html?scrollBanner=1"},
        {"F2", "index.html?scrollBanner=1&stop=F2"},
        {"⌃⌥2", "index.html?scrollBanner=1&stop=%E2%8C%83%E2%8C%A52"},
        {"a b", "index.html?scrollBanner=1&stop=a%20b"},
        {"-._~+&", "index.html?scrollBanner=1&stop=-._~%2B%26"},
        {"⇧F2", "index.html?scrollBanner=1&stop=%E2%87%A7F2"},
    };
    for (auto& c : cases) EXPECT_EQ(scroll_banner_address(c.label), c.address) << c.label;
}

TEST(ScrollStart, ScaledRegion) {
    struct Case {
        int32_t x, y;
        uint32_t w, h;
        double scale;
        ScrollRegion want;
        bool empty;
    } cases[] = {
        {10, 20, 300, 400, 1.0, {10, 20, 300, 400}, false},
        {-5, -9, 300, 400, 1.0, {0, 0, 300, 400}, false},      // negatives count as 0
        {11, 21, 301, 401, 2.0, {6, 11, 151, 201}, false},     // halves away from zero
        {10, 20, 300, 400, 0.0, {10, 20, 300, 400}, false},    // a scale of 0 or less is 1
        {10, 20, 300, 400, -3.0, {10, 20, 300, 400}, false},
        {10, 20, 0, 400, 1.0, {}, true},
        {10, 20, 300, 1, 4.0, {}, true},                       // 0.25 rounds to 0
    };
    for (auto& c : cases) {
        auto r = scale_scroll_region(c.x, c.y, c.w, c.h, c.scale);
        if (c.empty) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "Empty scroll region");
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->x, c.want.x);
        EXPECT_EQ(r->y, c.want.y);
        EXPECT_EQ(r->w, c.want.w);
        EXPECT_EQ(r->h, c.want.h);
    }
}

TEST(ScrollStart, BannerStaysOutOfTheRegion) {
    // Its fixed place when that is free; the bottom of the screen; then the
    // sides of the region; nowhere free leaves it at its fixed place.
    struct Case {
        const char* what;
        double x, y, w, h;  // the region
        double bx, by;
    } cases[] = {
        {"clear of the fixed place", 100, 300, 600, 400, 690, 14},
        {"under the fixed place", 600, 0, 800, 600, 690, 1080 - 50 - 14},
        {"touching it, not overlapping", 1230, 0, 300, 900, 690, 14},
        {"as tall as the screen: left of it", 700, 0, 600, 1080, 700 - 14 - 540, 14},
        {"as tall as the screen at the left: right of it", 100, 0, 700, 1080, 100 + 700 + 14, 14},
        {"the whole screen", 0, 0, 1920, 1080, 690, 14},
    };
    for (auto& c : cases) {
        auto place = scroll_banner_place(c.x, c.y, c.w, c.h, 1920, 1080);
        EXPECT_EQ(place.x, c.bx) << c.what;
        EXPECT_EQ(place.y, c.by) << c.what;
    }
}
