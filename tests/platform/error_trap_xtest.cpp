// X errors in a process that also runs GTK: errors on the platform layer's
// connections become error values (even after GDK installed its handler),
// and GDK's own error traps keep working on its display.
#include <gtest/gtest.h>

#include "platform/x_test_support.hpp"  // X headers first: it tidies Xlib's Status macro

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef Status

#include "platform/overlay.hpp"
#include "platform/screen_capture.hpp"
#include "platform/windows.hpp"

namespace orvanta::platform {
namespace {

constexpr uint64_t kNoWindow = 0x7FFFFFF0;

TEST(ErrorTrap, ErrorsBeforeAndAfterGtkStartAreValues) {
    // Before GTK: our handler is the process's.
    EXPECT_FALSE(set_click_through(kNoWindow));

    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    auto st = set_click_through(kNoWindow);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().find("BadWindow"), std::string::npos) << st.error();
    EXPECT_FALSE(activate_window(kNoWindow));
    image::RgbaImage img;
    EXPECT_FALSE(capture_window(kNoWindow, img));

    // GDK's trap still sees the errors of its own display.
    GdkDisplay* gdk = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdk);
    XMapWindow(gdk_x11_display_get_xdisplay(gdk), Window(kNoWindow));
    EXPECT_EQ(gdk_x11_display_error_trap_pop(gdk), BadWindow);

    // And ours keep working after GDK's trap was popped.
    st = set_keep_above(kNoWindow, true);
    EXPECT_FALSE(st);
}

}  // namespace
}  // namespace orvanta::platform
