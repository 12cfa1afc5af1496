// xsession: --screen 1280x720x16 --no-wm
// Capture on a 16-bit screen: channels are read through the visual's
// masks and scaled to 8 bits.
#include <gtest/gtest.h>

#include "platform/capture_checks.hpp"
#include "platform/displays.hpp"
#include "platform/screen_capture.hpp"
#include "platform/x_test_support.hpp"

namespace orvanta::platform {
namespace {

TEST(CaptureDepth16, WindowContentIsReadThroughTheVisualMasks) {
    test::XClient x;
    ASSERT_EQ(DefaultDepth(x.d(), DefaultScreen(x.d())), 16);
    test::XClient::Options o;
    o.override_redirect = true;
    Window w = x.create(33, 44, 129, 67, o);
    ASSERT_TRUE(x.map_and_wait(w));

    image::RgbaImage img;
    ASSERT_TRUE(capture_area({33, 44, 129, 67}, img));
    EXPECT_TRUE(test::shows_pattern(x, img, 0, 0, 129, 67));

    auto m = main_monitor();
    ASSERT_TRUE(m);
    ASSERT_TRUE(capture_monitor(*m, img));
    EXPECT_EQ(img.width, 1280u);
    EXPECT_EQ(img.height, 720u);
    EXPECT_TRUE(test::shows_pattern(x, img, 33, 44, 129, 67));
    XDestroyWindow(x.d(), w);
}

}  // namespace
}  // namespace orvanta::platform
