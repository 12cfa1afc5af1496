// The window last asked for the focus keeps it. A window shown earlier whose
// mapping the window manager gets to only afterwards (the panel still
// appearing when a capture key opens the editor) is focused by the window
// manager as a new window; it hands the focus back. A window the program
// shows afterwards, unasked for the focus (the panel placing itself once its
// page has loaded), does not take it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page_app.hpp"

#include <X11/Xatom.h>

using namespace page_app;
namespace fw = orvanta::framework;

namespace {

// Counts a window's focus-ins and map events.
struct Seen {
    int focused = 0;
    int mapped = 0;
};

void watch(GtkWindow* window, Seen& seen) {
    g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer s) -> gboolean {
                         static_cast<Seen*>(s)->focused++;
                         return FALSE;
                     }),
                     &seen);
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer s) -> gboolean {
                         static_cast<Seen*>(s)->mapped++;
                         return FALSE;
                     }),
                     &seen);
}

// Waits until the window manager has handled everything asked of it before:
// it handles requests in order, so once it has moved the window as asked, it
// has also focused it (or not) for its mapping, and that event came first.
bool window_manager_caught_up(GtkWindow* window) {
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_move(window, x + 8, y);
    return pump_until(
        [&] {
            int now_x = 0, now_y = 0;
            gdk_window_get_root_origin(gtk_widget_get_window(GTK_WIDGET(window)), &now_x, &now_y);
            return now_x == x + 8;
        },
        10);
}

// The app, built once for the process; each test opens its own two windows
// side by side (the first hidden if asked) and destroys them as it ends
// (what it watches lives as long).
class FocusOrder : public ::testing::Test {
protected:
    void open_two(const std::string& first, const std::string& second, bool first_visible = true) {
        static bool built = false;
        if (!built) {
            built = true;
            build({}, {});
            ASSERT_FALSE(HasFatalFailure());
        }
        int x = 40;
        for (auto [label, visible] : {std::pair{first, first_visible}, {second, true}}) {
            fw::WindowConfig config;
            config.label = label;
            config.title = std::string("page ") + label;
            config.width = 400;
            config.height = 300;
            config.x = x;
            config.y = 40;
            config.visible = visible;
            x += 480;
            open_window(config);
            ASSERT_FALSE(HasFatalFailure());
            labels_.push_back(label);
        }
    }
    void TearDown() override {
        for (auto& label : labels_) (void)fw::Window(label).destroy();
        pump_until([&] { return std::ranges::none_of(labels_, [](auto& l) { return fw::Window(l).exists(); }); }, 10);
    }

    Seen seen_;

private:
    std::vector<std::string> labels_;
};

}  // namespace

TEST_F(FocusOrder, AWindowMappedAfterAnotherWasAskedForTheFocusHandsItBack) {
    open_two("one", "two");
    ASSERT_FALSE(HasFatalFailure());
    GtkWindow* one = gtk_window("one");
    GtkWindow* two = gtk_window("two");
    ASSERT_TRUE(wait_toplevel([&](GtkWindow* w) { return w == one; }));
    ASSERT_TRUE(wait_toplevel([&](GtkWindow* w) { return w == two; }));

    ASSERT_TRUE(fw::Window("two").set_focus());
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(two); }, 10)) << "two did not get the focus";

    // "one" maps again without being shown anew, as a show made before the
    // focus request does when the window manager handles it late.
    watch(one, seen_);
    gtk_widget_unmap(GTK_WIDGET(one));
    ASSERT_TRUE(pump_until([&] { return !gtk_window_is_active(one); }, 10));
    gtk_widget_map(GTK_WIDGET(one));
    // The window manager focuses it as a new window...
    EXPECT_TRUE(pump_until([&] { return seen_.focused > 0; }, 10)) << "the window manager did not focus the mapped window";
    // ...and it gives the focus back to the window asked for it last.
    EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(two) && !gtk_window_is_active(one); }, 10))
        << "the window mapped late kept the focus";
}

TEST_F(FocusOrder, AWindowTheProgramShowsLeavesTheFocusWithTheWindowLastAskedForIt) {
    open_two("shown", "asked", false);
    ASSERT_FALSE(HasFatalFailure());
    GtkWindow* shown = gtk_window("shown");
    GtkWindow* asked = gtk_window("asked");
    ASSERT_TRUE(wait_toplevel([&](GtkWindow* w) { return w == asked; }));
    ASSERT_TRUE(fw::Window("asked").set_focus());
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(asked); }, 10)) << "the window did not get the focus";

    watch(shown, seen_);
    ASSERT_TRUE(fw::Window("shown").show());
    ASSERT_TRUE(pump_until([&] { return seen_.mapped > 0; }, 10)) << "the window was not mapped";
    ASSERT_TRUE(window_manager_caught_up(shown)) << "the window manager did not move the window";
    EXPECT_EQ(seen_.focused, 0) << "the window shown took the focus";
    EXPECT_TRUE(gtk_window_is_active(asked));

    // With the window asked for the focus gone, a window shown is focused as
    // it maps again.
    ASSERT_TRUE(fw::Window("shown").hide());
    ASSERT_TRUE(fw::Window("asked").hide());
    ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(shown)); }, 10));
    ASSERT_TRUE(fw::Window("shown").show());
    EXPECT_TRUE(pump_until([&] { return seen_.focused > 0 && gtk_window_is_active(shown); }, 10))
        << "the window shown alone was not focused";
}

namespace {

// A plain X window on a connection of its own: another program's window, as
// far as the framework can tell.
class OtherWindow {
public:
    OtherWindow() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 40, 420, 300, 200, 0, 0, 0x336699);
        XStoreName(display_, window_, "other program");
        XMapRaised(display_, window_);
        XSync(display_, False);
    }
    ~OtherWindow() {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    uint64_t id() const { return window_; }
    bool viewable() const {
        XWindowAttributes a;
        return display_ && XGetWindowAttributes(display_, window_, &a) && a.map_state == IsViewable;
    }
    // Whether the window manager names it the active window.
    bool active() const {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Atom atom = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), atom, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) != Success)
            return false;
        bool is = data && count == 1 && *reinterpret_cast<unsigned long*>(data) == window_;
        if (data) XFree(data);
        return is;
    }

private:
    Display* display_ = nullptr;
    ::Window window_ = 0;
};

}  // namespace

// The focus handed to another program's window (where a capture took it
// from) stays there: a window of the program's own that the window manager
// focuses as it maps afterwards (the panel shown again as the editor closed)
// hands it back to that window.
TEST_F(FocusOrder, TheFocusGivenToAnotherProgramsWindowStaysThere) {
    open_two("mine", "last");
    ASSERT_FALSE(HasFatalFailure());
    GtkWindow* mine = gtk_window("mine");
    ASSERT_TRUE(wait_toplevel([&](GtkWindow* w) { return w == mine; }));
    OtherWindow other;
    ASSERT_TRUE(pump_until([&] { return other.viewable(); }, 10)) << "the other window was not mapped";
    ASSERT_TRUE(fw::Window("mine").set_focus());
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(mine); }, 10)) << "the window did not get the focus";

    ASSERT_TRUE(fw::focus_other_window(other.id()));
    ASSERT_TRUE(pump_until([&] { return other.active() && !gtk_window_is_active(mine); }, 10))
        << "the other program's window did not get the focus";

    watch(mine, seen_);
    gtk_widget_unmap(GTK_WIDGET(mine));
    gtk_widget_map(GTK_WIDGET(mine));
    EXPECT_TRUE(pump_until([&] { return seen_.focused > 0; }, 10)) << "the window manager did not focus the mapped window";
    EXPECT_TRUE(pump_until([&] { return other.active() && !gtk_window_is_active(mine); }, 10))
        << "the window mapped afterwards kept the focus";

    // A window of the program's asked for the focus takes it as before.
    ASSERT_TRUE(fw::Window("last").set_focus());
    EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(gtk_window("last")); }, 10));
}
