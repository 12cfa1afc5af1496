// xsession: --screen 2560x1080x24
// RandR monitors: the list, the primary one as the main monitor and main
// screen, lookup by point, and capturing a second monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/capture_checks.hpp"
#include "platform/displays.hpp"
#include "platform/screen_capture.hpp"
#include "platform/x_test_support.hpp"

namespace orvanta::platform {
namespace {

using test::XClient;

// The pointer reaches into `list`, so it is good only while that vector lives unchanged. nullptr
// means no monitor has that name.
const Monitor* named(const std::vector<Monitor>& list, const std::string& name) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Monitor& m) { return m.name == name; });
    return it == list.end() ? nullptr : &*it;
}

TEST(Monitors, OneMonitorCoversTheScreenByDefault) {
    auto list = list_monitors();
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().bounds, (Rect{0, 0, 2560, 1080}));
    EXPECT_EQ(list->front().id, 1u);
    auto m = main_monitor();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->bounds, list->front().bounds);
}

TEST(Monitors, SecondMonitorIsListedCapturedAndPrimaryIsMain) {
    // A primary "left" monitor and a smaller "right" one beside it.
    ASSERT_EQ(std::system("xrandr --setmonitor '*left' 1920/508x1080/286+0+0 none && "
                          "xrandr --setmonitor right 640/169x480/127+1920+0 none"),
              0);

    // In the geometry given to xrandr, each size is pixels/millimetres and the star marks the
    // primary monitor: 1920/508x1080/286+0+0 is 1920x1080 pixels at the origin.
    auto list = list_monitors();
    ASSERT_TRUE(list) << list.error();
    const Monitor* left = named(*list, "left");
    const Monitor* right = named(*list, "right");
    ASSERT_TRUE(left);
    ASSERT_TRUE(right);
    EXPECT_EQ(left->bounds, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(right->bounds, (Rect{1920, 0, 640, 480}));
    EXPECT_TRUE(left->primary);
    EXPECT_FALSE(right->primary);
    EXPECT_NE(left->id, right->id);

    auto main = main_monitor();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->name, "left");
    auto screen = main_screen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->frame, (Rect{0, 0, 1920, 1080}));

    // "right" spans x 1920 to 2559 and y 0 to 479, so (2000, 100) is inside it and past the last
    // column of "left", 1919.
    auto at = monitors_at(2000, 100);
    ASSERT_TRUE(at);
    EXPECT_TRUE(named(*at, "right"));
    EXPECT_FALSE(named(*at, "left"));
    auto below_right = monitors_at(2000, 600);  // under "right", only the whole-screen monitor
    ASSERT_TRUE(below_right);
    EXPECT_FALSE(named(*below_right, "right"));
    // A point outside every monitor is an empty list, not an error.
    auto nowhere = monitors_at(5000, 5000);
    ASSERT_TRUE(nowhere);
    EXPECT_TRUE(nowhere->empty());

    XClient x;
    XClient::Options o;
    // Keeps the window manager from moving or framing the window, so the pattern stays at the
    // exact place the capture is checked for.
    o.override_redirect = true;
    o.seed = 21;
    Window w = x.create(1920 + 100, 50, 300, 200, o);
    ASSERT_TRUE(x.map_and_wait(w));
    image::RgbaImage img;
    ASSERT_TRUE(capture_monitor(*right, img));
    EXPECT_EQ(img.width, 640u);
    EXPECT_EQ(img.height, 480u);
    // The image starts at the monitor's corner, not the root's: root x 2020 becomes 2020 - 1920 =
    // 100, while y stays 50.
    EXPECT_TRUE(test::shows_pattern(x, img, 100, 50, 300, 200, 21));
    XDestroyWindow(x.d(), w);

    // Monitors set this way belong to the server and would outlast the test.
    EXPECT_EQ(std::system("xrandr --delmonitor left && xrandr --delmonitor right"), 0);
}

}  // namespace
}  // namespace orvanta::platform
