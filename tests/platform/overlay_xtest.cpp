// Overlay window flags under openbox: click-through, keep-above, sticky.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/overlay.hpp"
#include "platform/x_test_support.hpp"

namespace orvanta::platform {
namespace {

using test::XClient;

// The window that gets the next button press, if any, within a short while.
Window pressed_window(XClient& x) {
    // The loop below takes every queued event, so if several presses are waiting the last one
    // wins, and other events are dropped. XNextEvent cannot block here because XPending has just
    // reported an event. On timeout the result stays None, which matches no real window in the
    // tests' comparisons.
    Window got = None;
    test::wait_until(
        [&] {
            while (XPending(x.d())) {
                XEvent ev;
                XNextEvent(x.d(), &ev);
                if (ev.type == ButtonPress) got = ev.xbutton.window;
            }
            return got != None;
        },
        std::chrono::milliseconds(2000));
    return got;
}

bool has_state(XClient& x, Window w, const char* state) {
    // A missing property, or one of another type, comes back from longs() as an empty vector, so
    // it reads as "state not set" and not as a failure.
    auto atoms = x.longs(w, x.atom("_NET_WM_STATE"), XA_ATOM);
    return std::find(atoms.begin(), atoms.end(), x.atom(state)) != atoms.end();
}

// Whether the window manager keeps the sticky state itself (openbox does
// not: it shows a window on all desktops through _NET_WM_DESKTOP alone).
bool wm_knows_sticky(XClient& x) {
    auto atoms = x.longs(x.root(), x.atom("_NET_SUPPORTED"), XA_ATOM);
    return std::find(atoms.begin(), atoms.end(), x.atom("_NET_WM_STATE_STICKY")) != atoms.end();
}

std::optional<unsigned long> desktop(XClient& x, Window w) {
    auto v = x.longs(w, x.atom("_NET_WM_DESKTOP"), XA_CARDINAL);
    // Absence is kept apart from desktop 0: an empty optional compares unequal to any number, so
    // polls against 0 or 0xFFFFFFFF keep waiting until the property exists.
    if (v.empty()) return std::nullopt;
    return v.front();
}

TEST(Overlay, ClickThroughLetsTheClickReachTheWindowBelow) {
    XClient x;
    XClient::Options o;
    // Override-redirect keeps the window manager from moving or restacking the two windows. They
    // cover the same square, and map_and_wait() raises what it maps, so the one mapped second lies
    // on top. ButtonPressMask has to be asked for, as the default mask lacks it.
    o.override_redirect = true;
    o.event_mask = StructureNotifyMask | ButtonPressMask;
    Window below = x.create(200, 200, 300, 300, o);
    ASSERT_TRUE(x.map_and_wait(below));
    Window overlay = x.create(200, 200, 300, 300, o);
    ASSERT_TRUE(x.map_and_wait(overlay));

    x.click(350, 350);
    EXPECT_EQ(pressed_window(x), overlay) << "without the flag the overlay takes the click";

    // The second click also lands inside both windows, so only the flag can change which of them
    // receives it.
    ASSERT_TRUE(set_click_through(overlay));
    x.click(360, 360);
    EXPECT_EQ(pressed_window(x), below);

    EXPECT_FALSE(set_click_through(0x7FFFFFF0));
    XDestroyWindow(x.d(), overlay);
    XDestroyWindow(x.d(), below);
}

TEST(Overlay, KeepAboveAndStickyOnAMappedWindowGoThroughTheWindowManager) {
    XClient x;
    XClient::Options o;
    o.klass = "OverlayTest";
    Window w = x.create(100, 100, 200, 100, o);
    ASSERT_TRUE(x.map_and_wait(w));

    ASSERT_TRUE(set_keep_above(w, true));
    // The window manager updates the property in its own time, so each change to a mapped window
    // is polled for and not read once.
    EXPECT_TRUE(test::wait_until([&] { return has_state(x, w, "_NET_WM_STATE_ABOVE"); }));
    const bool sticky_state = wm_knows_sticky(x);
    ASSERT_TRUE(set_sticky(w, true));
    EXPECT_TRUE(test::wait_until([&] {
        // The state atom is required only where the window manager advertises it. Desktop
        // 0xFFFFFFFF means "all desktops", and it is checked in either case.
        return (!sticky_state || has_state(x, w, "_NET_WM_STATE_STICKY")) && desktop(x, w) == 0xFFFFFFFFul;
    }));
    // Making the window sticky must not drop the state set earlier.
    EXPECT_TRUE(has_state(x, w, "_NET_WM_STATE_ABOVE"));

    ASSERT_TRUE(set_keep_above(w, false));
    EXPECT_TRUE(test::wait_until([&] { return !has_state(x, w, "_NET_WM_STATE_ABOVE"); }));
    ASSERT_TRUE(set_sticky(w, false));
    EXPECT_TRUE(test::wait_until([&] {
        return !has_state(x, w, "_NET_WM_STATE_STICKY") && desktop(x, w) == 0ul;
    }));
    XDestroyWindow(x.d(), w);
}

TEST(Overlay, FlagsSetBeforeMappingAreKeptByTheWindowManager) {
    XClient x;
    XClient::Options o;
    o.klass = "OverlayTest";
    Window w = x.create(100, 100, 200, 100, o);
    ASSERT_TRUE(set_keep_above(w, true));
    ASSERT_TRUE(set_sticky(w, true));
    // No polling here: the window is unmapped, and the setters are expected to have left the
    // properties on it by the time they return.
    EXPECT_TRUE(has_state(x, w, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(has_state(x, w, "_NET_WM_STATE_STICKY"));
    EXPECT_EQ(desktop(x, w), 0xFFFFFFFFul);

    ASSERT_TRUE(x.map_and_wait(w));
    const bool sticky_state = wm_knows_sticky(x);
    // Once mapped, the window manager owns these properties and may rewrite them, so they are
    // checked again.
    EXPECT_TRUE(test::wait_until([&] {
        return has_state(x, w, "_NET_WM_STATE_ABOVE") &&
               (!sticky_state || has_state(x, w, "_NET_WM_STATE_STICKY")) && desktop(x, w) == 0xFFFFFFFFul;
    }));
    XDestroyWindow(x.d(), w);
}

TEST(Overlay, VanishedWindowIsAnError) {
    auto st = set_keep_above(0x7FFFFFF0, true);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().find("no such window"), std::string::npos) << st.error();
    EXPECT_FALSE(set_sticky(0x7FFFFFF0, true));
}

}  // namespace
}  // namespace orvanta::platform
