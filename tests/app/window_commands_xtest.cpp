// The window commands on a real X server with a window manager: the work
// area leaves a dock's strut out, and the pointer test includes the edges.
#include <gtest/gtest.h>

#include "app/command_handlers.hpp"
#include "app/window_commands.hpp"
#include "base/numbers.hpp"
#include "platform/pointer.hpp"
#include "support_app.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

using namespace orvanta;
using framework::Json;

namespace {

// Runs a command handler as if the "main" window had called it without arguments. An error is
// recorded as a test failure and gives a null Json, so a caller's comparison still has a value.
Json call(framework::CommandReply (*fn)(framework::CommandContext&, const framework::Args&), const framework::App& app) {
    framework::CommandContext context{app, "main"};
    auto reply = fn(context, framework::Args({}));
    EXPECT_TRUE(reply);
    return reply ? std::get<Json>(*reply) : Json();
}

// A dock along the left edge reserving 60 pixels.
Window make_dock(Display* d) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 60, 1080, 0, 0, 0);
    Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    // Xlib takes 32-bit format property data as an array of long, even where long is 64 bits wide;
    // this is why an Atom is passed here and the strut below is an array of long.
    XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
    // The order is left, right, top, bottom, then the start and end of each edge's range: 60
    // pixels on the left, for rows 0 to 1079.
    long strut[12] = {60, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0};
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 12);
    // Mapped after its properties are set, so the window manager sees a dock from the start.
    XMapWindow(d, w);
    XSync(d, False);
    return w;
}

}  // namespace

TEST(WindowCommands, WorkAreaAndPointer) {
    int code = test_support::run_test_app([](framework::App& app) {
        // x, y, width and height. This needs a 1920 by 1080 screen with no other dock on it.
        EXPECT_EQ(call(app::cmd_get_visible_frame, app), Json::array({0.0, 0.0, 1920.0, 1080.0}));

        Display* d = XOpenDisplay(nullptr);
        make_dock(d);
        // The window manager applies the strut in its own time, so the answer is polled until the
        // width is 1920 - 60 = 1860.
        ASSERT_TRUE(test_support::spin_until(
            [&] { return call(app::cmd_get_visible_frame, app) == Json::array({60.0, 0.0, 1860.0, 1080.0}); }))
            << call(app::cmd_get_visible_frame, app).dump();
        EXPECT_EQ(call(app::cmd_get_work_area, app), Json::array({60.0, 0.0, 1860.0, 1080.0, 0.0}));

        // The panel window at a known place.
        auto main = app.window("main");
        ASSERT_TRUE(main);
        ASSERT_TRUE(main->set_size({200, 300}));
        ASSERT_TRUE(main->set_position({400, 200}));
        ASSERT_TRUE(main->show());
        // Moves and resizes are also carried out by the window manager; the edge cases below hold
        // only once the window is in place.
        ASSERT_TRUE(test_support::spin_until_placed(*main, 400, 200, 200, 300));
        // The window covers x from 400 to 600 and y from 200 to 500, so 601 and 501 are the first
        // points outside.
        struct Case {
            int32_t x, y;
            bool inside;
        } cases[] = {
            {500, 300, true}, {400, 200, true}, {600, 500, true},  // the far edges x + w, y + h count
            {601, 300, false}, {500, 501, false}, {399, 300, false}, {500, 199, false},
        };
        for (auto& c : cases) {
            ASSERT_TRUE(platform::warp_pointer(c.x, c.y));
            XSync(d, False);
            EXPECT_EQ(call(app::cmd_is_cursor_in_window, app), c.inside) << c.x << "," << c.y;
        }
        // Commands that do nothing here answer null.
        EXPECT_TRUE(call(app::cmd_restore_previous_window, app).is_null());
        // Closing the connection also destroys the dock, which belongs to it.
        XCloseDisplay(d);
    });
    EXPECT_EQ(code, 0);
}

TEST(WindowCommands, CursorRectEdges) {
    // 10 + 5 = 15 still counts as inside; 16 doesn't.
    EXPECT_TRUE(app::cursor_in_rect(10, 10, 5, 5, 15, 15));
    EXPECT_FALSE(app::cursor_in_rect(10, 10, 5, 5, 16, 15));
    // Converting an out-of-range double or NaN to an integer is undefined in C++, so large values
    // are clamped and NaN becomes 0.
    EXPECT_EQ(saturate_i32(1e12), INT32_MAX);
    EXPECT_EQ(saturate_i32(-1e12), INT32_MIN);
    EXPECT_EQ(saturate_i32(std::nan("")), 0);
}
