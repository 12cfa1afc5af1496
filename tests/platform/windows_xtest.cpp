// The window list, frontmost application and activation under openbox.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/windows.hpp"
#include "platform/x_test_support.hpp"

namespace orvanta::platform {
namespace {

using test::XClient;

// Index of the window in the list, or -1.
int index_of(const std::vector<WindowInfo>& list, Window w) {
    // The position doubles as stacking order, since the list runs front to back: a smaller index
    // is nearer the viewer.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == w) return int(i);
    return -1;
}

std::vector<WindowInfo> windows_now() {
    auto list = list_windows();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. A failed call is recorded and yields an empty list, in which index_of() finds
    // nothing.
    EXPECT_TRUE(list) << list.error();
    return list ? *list : std::vector<WindowInfo>{};
}

// Whether `a` is listed in front of `b`.
bool in_front(Window a, Window b) {
    auto list = windows_now();
    // Both positions come from one snapshot, so a restack between two queries cannot mix them up.
    // If either window is missing the answer is false, which keeps a poll waiting.
    int ia = index_of(list, a), ib = index_of(list, b);
    return ia >= 0 && ib >= 0 && ia < ib;
}

// Two managed windows with differing properties, made afresh for each test. The tests rely on b
// being mapped last, and on a and b both naming live windows when TearDown runs.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        XClient::Options oa;
        oa.klass = "OrvanTestA";
        // The pid is only a property on the window, so it need not belong to a running process; it
        // lets frontmost_pid() tell the two windows apart.
        oa.pid = 40001;
        oa.net_wm_name = "Fenêtre A ✓";
        oa.wm_name = "ignored when _NET_WM_NAME is set";
        a = x.create(100, 100, 300, 200, oa);

        XClient::Options ob;
        ob.klass = "OrvanTestB";
        ob.pid = 40002;
        // The byte E9 is not valid UTF-8 here, so the title has to be converted: the list test
        // expects the two bytes C3 A9 in its place.
        ob.wm_name = "Caf\xE9 B";  // Latin-1 WM_NAME only
        b = x.create(500, 300, 250, 150, ob);

        ASSERT_TRUE(x.map_and_wait(a));
        ASSERT_TRUE(x.map_and_wait(b));
    }
    void TearDown() override {
        XDestroyWindow(x.d(), a);
        XDestroyWindow(x.d(), b);
        XSync(x.d(), False);
    }

    XClient x;
    Window a = None, b = None;
};

TEST_F(WindowsTest, ListsClientsFrontToBackWithTheirProperties) {
    auto list = windows_now();
    int ia = index_of(list, a), ib = index_of(list, b);
    ASSERT_GE(ia, 0);
    ASSERT_GE(ib, 0);
    EXPECT_LT(ib, ia) << "b was mapped last, so it is in front";

    const WindowInfo& wa = list[size_t(ia)];
    EXPECT_EQ(wa.owner_name, "OrvanTestA");
    EXPECT_EQ(wa.pid, 40001);
    EXPECT_EQ(wa.title, "Fenêtre A ✓");
    EXPECT_TRUE(wa.on_screen);
    const WindowInfo& wb = list[size_t(ib)];
    EXPECT_EQ(wb.owner_name, "OrvanTestB");
    EXPECT_EQ(wb.pid, 40002);
    EXPECT_EQ(wb.title, "Caf\xC3\xA9 B");

    // Bounds are the frames openbox drew around the clients.
    for (const auto& [w, info] : {std::pair{a, wa}, std::pair{b, wb}}) {
        // The client sits inside a frame the window manager made, so top_level() climbs to that
        // frame. X reports width and height without the border, hence twice the border is added to
        // each.
        XWindowAttributes fa = x.attributes(x.top_level(w));
        EXPECT_EQ(info.bounds, (Rect{fa.x, fa.y, uint32_t(fa.width + 2 * fa.border_width),
                                     uint32_t(fa.height + 2 * fa.border_width)}));
        auto [cx, cy] = x.origin(w);
        EXPECT_TRUE(info.bounds.contains(cx, cy));
        // 150 is the height of the shorter client, and a frame cannot be smaller than what it
        // holds.
        EXPECT_GT(info.bounds.height, 150u - 1);
    }
}

TEST_F(WindowsTest, ActivationBringsAWindowToTheFront) {
    ASSERT_TRUE(activate_window(a));
    // Focus and stacking change separately and after the call has returned, so each gets its own
    // wait.
    EXPECT_TRUE(test::wait_until([&] { return frontmost_pid() == 40001; }));
    EXPECT_TRUE(test::wait_until([&] { return in_front(a, b); }));

    ASSERT_TRUE(activate_window(b));
    EXPECT_TRUE(test::wait_until([&] { return frontmost_pid() == 40002; }));
    EXPECT_TRUE(test::wait_until([&] { return in_front(b, a); }));
}

TEST_F(WindowsTest, RaisingAWindowChangesTheOrder) {
    // Settles the starting order first; otherwise the final check could hold without the raise
    // having done anything.
    ASSERT_TRUE(test::wait_until([&] { return in_front(b, a); }));
    XRaiseWindow(x.d(), a);  // a configure request the window manager carries out
    XSync(x.d(), False);
    EXPECT_TRUE(test::wait_until([&] { return in_front(a, b); }));
}

TEST_F(WindowsTest, HiddenAndVanishedWindowsAreLeftOut) {
    XUnmapWindow(x.d(), b);
    XSync(x.d(), False);
    EXPECT_TRUE(test::wait_until([&] { return index_of(windows_now(), b) < 0; }));
    // The other window must still be listed. This also rules out an empty list, which would
    // satisfy the wait above by itself.
    EXPECT_GE(index_of(windows_now(), a), 0);

    // The old id is kept because a is about to be given a new window.
    Window gone = a;
    XDestroyWindow(x.d(), a);
    XSync(x.d(), False);
    // TearDown destroys whatever a names, and a dead id would raise BadWindow, which Xlib's
    // default error handler answers by ending the process.
    a = x.create(0, 0, 10, 10, {});  // for TearDown
    EXPECT_TRUE(test::wait_until([&] { return index_of(windows_now(), gone) < 0; }));
    auto st = activate_window(gone);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().find("no such window"), std::string::npos) << st.error();
}

TEST(WindowTypes, DesktopAndDockWindowsAreMarked) {
    // A desktop background and a panel are listed like any window, but
    // marked, so a search for "the window under this point" can pass them.
    XClient x;
    // A null type means the property is not set at all, which must count as unmarked just like an
    // explicit normal window.
    struct Case {
        const char* type;
        bool marked;
    } cases[] = {
        {"_NET_WM_WINDOW_TYPE_DESKTOP", true},
        {"_NET_WM_WINDOW_TYPE_DOCK", true},
        {"_NET_WM_WINDOW_TYPE_NORMAL", false},
        {nullptr, false},
    };
    std::vector<Window> made;
    for (const Case& c : cases) {
        XClient::Options o;
        o.klass = "OrvanTestType";
        // A step of 60 for windows 50 wide gives x = 200, 260, 320 and 380, so the requested areas
        // do not overlap.
        Window w = x.create(200 + 60 * int(made.size()), 200, 50, 50, o);
        if (c.type) {
            Atom type = x.atom(c.type);
            // Set before mapping, so the window manager finds the type when it starts managing the
            // window. Xlib takes format 32 data as an array of longs, which is why the address of
            // an Atom can be passed.
            XChangeProperty(x.d(), w, x.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&type), 1);
        }
        ASSERT_TRUE(x.map_and_wait(w)) << (c.type ? c.type : "no type");
        made.push_back(w);
    }
    auto list = windows_now();
    for (size_t i = 0; i < made.size(); ++i) {
        int at = index_of(list, made[i]);
        ASSERT_GE(at, 0) << i;
        EXPECT_EQ(list[size_t(at)].desktop_or_dock, cases[i].marked) << (cases[i].type ? cases[i].type : "no type");
    }
    for (Window w : made) XDestroyWindow(x.d(), w);
    XSync(x.d(), False);
}

}  // namespace
}  // namespace orvanta::platform
