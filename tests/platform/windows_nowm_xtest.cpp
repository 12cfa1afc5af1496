// xsession: --no-wm
// Without a window manager: the root's children as the window list, focus
// as the frontmost window, raise-and-focus as activation, the screen frame
// as the visible frame; and the pointer.
#include <gtest/gtest.h>

#include "platform/displays.hpp"
#include "platform/pointer.hpp"
#include "platform/windows.hpp"
#include "platform/x_test_support.hpp"

namespace orvanta::platform {
namespace {

using test::XClient;

int index_of(const std::vector<WindowInfo>& list, Window w) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == w) return int(i);
    return -1;
}

TEST(WindowsWithoutWm, RootChildrenTopFirstAndFocusAsFrontmost) {
    XClient x;
    ASSERT_FALSE(x.has_wm());
    XClient::Options oa;
    oa.klass = "NoWmA";
    oa.pid = 50001;
    oa.border = 2;
    Window a = x.create(50, 60, 200, 100, oa);
    XClient::Options ob;
    ob.klass = "NoWmB";
    ob.pid = 50002;
    ob.net_wm_name = "B";
    Window b = x.create(400, 300, 120, 80, ob);
    XClient::Options popup;
    popup.override_redirect = true;
    Window menu = x.create(10, 10, 50, 50, popup);
    Window hidden = x.create(700, 700, 30, 30, {});
    ASSERT_TRUE(x.map_and_wait(a));
    ASSERT_TRUE(x.map_and_wait(b));
    ASSERT_TRUE(x.map_and_wait(menu));

    auto list = list_windows();
    ASSERT_TRUE(list) << list.error();
    int ia = index_of(*list, a), ib = index_of(*list, b);
    ASSERT_GE(ia, 0);
    ASSERT_GE(ib, 0);
    EXPECT_LT(ib, ia);
    EXPECT_LT(index_of(*list, menu), 0) << "override-redirect windows are nobody's clients";
    EXPECT_LT(index_of(*list, hidden), 0) << "unmapped windows are left out";
    // The border is part of what is on screen.
    EXPECT_EQ((*list)[size_t(ia)].bounds, (Rect{50, 60, 204, 104}));
    EXPECT_EQ((*list)[size_t(ib)].bounds, (Rect{400, 300, 120, 80}));
    EXPECT_EQ((*list)[size_t(ia)].owner_name, "NoWmA");
    EXPECT_EQ((*list)[size_t(ib)].title, "B");

    XRaiseWindow(x.d(), a);
    XSync(x.d(), False);
    list = list_windows();
    ASSERT_TRUE(list);
    EXPECT_LT(index_of(*list, a), index_of(*list, b));

    ASSERT_TRUE(activate_window(b));
    EXPECT_EQ(frontmost_pid(), 50002);
    list = list_windows();
    ASSERT_TRUE(list);
    EXPECT_LT(index_of(*list, b), index_of(*list, a));
    ASSERT_TRUE(activate_window(a));
    EXPECT_EQ(frontmost_pid(), 50001);

    // An unmapped window cannot take the focus.
    auto st = activate_window(hidden);
    EXPECT_FALSE(st);

    for (Window w : {a, b, menu, hidden}) XDestroyWindow(x.d(), w);
    XSync(x.d(), False);
}

TEST(WindowsWithoutWm, VisibleFrameIsTheWholeMonitor) {
    auto s = main_screen();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frame, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(s->visible, s->frame);
}

TEST(Pointer, WarpMovesThePointerThere) {
    ASSERT_TRUE(warp_pointer(123, 456));
    auto p = pointer_position();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 123);
    EXPECT_EQ(p->y, 456);

    // Another client sees the same position.
    XClient x;
    Window r, c;
    int rx, ry, wx, wy;
    unsigned m;
    ASSERT_TRUE(XQueryPointer(x.d(), x.root(), &r, &c, &rx, &ry, &wx, &wy, &m));
    EXPECT_EQ(rx, 123);
    EXPECT_EQ(ry, 456);

    // Beyond the screen the server keeps the pointer at its edge.
    ASSERT_TRUE(warp_pointer(5000, -20));
    p = pointer_position();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 1919);
    EXPECT_EQ(p->y, 0);
}

}  // namespace
}  // namespace orvanta::platform
