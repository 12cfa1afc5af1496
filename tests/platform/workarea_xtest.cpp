// The main screen's visible frame under openbox: a dock's strut is left out.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/displays.hpp"
#include "platform/x_test_support.hpp"

namespace orvanta::platform {
namespace {

using test::XClient;

TEST(WorkArea, VisibleFrameLeavesOutADockStrut) {
    // The baseline has to be a screen without struts, or the exact numbers below would not hold.
    auto before = main_screen();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->frame, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(before->visible, before->frame);

    // A dock along the left edge that reserves 100 px.
    XClient x;
    XClient::Options o;
    o.klass = "Dock";
    Window dock = x.create(0, 0, 100, 1080, o);
    Atom dock_type = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
    XChangeProperty(x.d(), dock, x.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dock_type), 1);
    // The order is left, right, top, bottom, then a start and end for each edge: 100 px on the
    // left, spanning y = 0 to 1079. The elements are long because Xlib expects that for format 32,
    // even where long has 64 bits.
    long strut[12] = {100, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0};
    XChangeProperty(x.d(), dock, x.atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 12);
    XMapWindow(x.d(), dock);
    XSync(x.d(), False);

    ASSERT_TRUE(test::wait_until([] {
        auto s = main_screen();
        return s && s->visible.x == 100;
    }));
    auto s = main_screen();
    // The strut moves the left edge to 100 and narrows the width to 1920 - 100 = 1820; the full
    // frame must not change.
    EXPECT_EQ(s->visible, (Rect{100, 0, 1820, 1080}));
    EXPECT_EQ(s->frame, (Rect{0, 0, 1920, 1080}));

    XDestroyWindow(x.d(), dock);
    XSync(x.d(), False);
    // Waiting for the strut to go also hands the next test an unreserved screen.
    EXPECT_TRUE(test::wait_until([] {
        auto now = main_screen();
        return now && now->visible == now->frame;
    }));
}

TEST(WorkArea, ScaleComesFromGdkScale) {
    // Clears any value inherited from the session, so the default is what gets measured.
    unsetenv("GDK_SCALE");
    EXPECT_EQ(main_screen()->scale, 1.0);
    setenv("GDK_SCALE", "2", 1);
    EXPECT_EQ(main_screen()->scale, 2.0);
    // Text that is not a number falls back to 1.0.
    setenv("GDK_SCALE", "two", 1);
    EXPECT_EQ(main_screen()->scale, 1.0);
    unsetenv("GDK_SCALE");
}

}  // namespace
}  // namespace orvanta::platform
