// The window last asked for the focus keeps it. A window shown earlier whose
// mapping the window manager gets to only afterwards (the panel still
// appearing when a capture key opens the editor) is focused by the window
// manager as a new window; it hands the focus back.
#include <gtest/gtest.h>

#include "page_app.hpp"

using namespace page_app;
namespace fw = orvanta::framework;

TEST(FocusOrder, AWindowMappedAfterAnotherWasAskedForTheFocusHandsItBack) {
    build({}, {});
    ASSERT_FALSE(HasFatalFailure());
    int x = 40;
    for (auto* label : {"one", "two"}) {
        fw::WindowConfig config;
        config.label = label;
        config.title = std::string("page ") + label;
        config.width = 400;
        config.height = 300;
        config.x = x;
        config.y = 40;
        x += 480;
        open_window(config);
        ASSERT_FALSE(HasFatalFailure());
    }
    GtkWindow* one = gtk_window("one");
    GtkWindow* two = gtk_window("two");
    ASSERT_TRUE(wait_toplevel([&](GtkWindow* w) { return w == one; }));
    ASSERT_TRUE(wait_toplevel([&](GtkWindow* w) { return w == two; }));

    ASSERT_TRUE(fw::Window("two").set_focus());
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(two); }, 10)) << "two did not get the focus";

    // "one" maps again without being shown anew, as a show made before the
    // focus request does when the window manager handles it late.
    bool one_focused = false;
    auto id = g_signal_connect(one, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer seen) -> gboolean {
                                   *static_cast<bool*>(seen) = true;
                                   return FALSE;
                               }),
                               &one_focused);
    gtk_widget_unmap(GTK_WIDGET(one));
    ASSERT_TRUE(pump_until([&] { return !gtk_window_is_active(one); }, 10));
    gtk_widget_map(GTK_WIDGET(one));
    // The window manager focuses it as a new window...
    EXPECT_TRUE(pump_until([&] { return one_focused; }, 10)) << "the window manager did not focus the mapped window";
    // ...and it gives the focus back to the window asked for it last.
    EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(two) && !gtk_window_is_active(one); }, 10))
        << "the window mapped late kept the focus";
    g_signal_handler_disconnect(one, id);
}
