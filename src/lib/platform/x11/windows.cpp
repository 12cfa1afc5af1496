// The window list from the window manager's stacking list (or the root's
// children without one), the active window, and activation requests.
#include "platform/windows.hpp"

#include "platform/x11/xlib.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>

#include "platform/x11/connection.hpp"
#include "platform/x11/error_trap.hpp"
#include "platform/x11/properties.hpp"
#include "platform/x11/window_tree.hpp"

namespace orvanta::platform {

namespace {

x11::Connection& connection() {
    static x11::Connection c;
    return c;
}

// Clients bottom to top as the window manager stacks them.
std::optional<std::vector<Window>> managed_stacking(Display* d) {
    if (!x11::wm_check_window(d)) return std::nullopt;
    auto list = x11::get_longs(d, DefaultRootWindow(d), x11::intern(d, "_NET_CLIENT_LIST_STACKING"),
                               XA_WINDOW);
    if (!list) return std::nullopt;
    return std::vector<Window>(list->begin(), list->end());
}

// Without a window manager's list: the root's children bottom to top, each
// replaced by the client inside it. Override-redirect windows (menus,
// tooltips, pop-ups) are not clients of anyone and stay out.
std::vector<Window> root_children(Display* d) {
    std::vector<Window> out;
    Window root_ret, parent;
    Window* children = nullptr;
    unsigned count = 0;
    {
        x11::ErrorTrap trap(d);
        if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &count)) return out;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!x11::window_attributes(d, children[i], a)) continue;
        if (a.override_redirect || a.c_class == InputOnly) continue;
        out.push_back(x11::client_of(d, children[i]));
    }
    if (children) XFree(children);
    return out;
}

bool desktop_or_dock(Display* d, Window w) {
    auto types = x11::get_longs(d, w, x11::intern(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM);
    if (!types) return false;
    const Atom desktop = x11::intern(d, "_NET_WM_WINDOW_TYPE_DESKTOP"), dock = x11::intern(d, "_NET_WM_WINDOW_TYPE_DOCK");
    return std::any_of(types->begin(), types->end(), [&](unsigned long t) { return t == desktop || t == dock; });
}

std::optional<WindowInfo> describe(Display* d, Window w) {
    XWindowAttributes a;
    if (!x11::window_attributes(d, w, a)) return std::nullopt;  // gone meanwhile
    if (a.c_class == InputOnly) return std::nullopt;
    // A client a window manager has reparented is viewable only while its
    // frame is mapped too.
    if (a.map_state == IsUnmapped) return std::nullopt;
    auto bounds = x11::frame_rect(d, w);
    if (!bounds) return std::nullopt;
    WindowInfo info;
    info.id = w;
    info.owner_name = x11::window_class(d, w);
    info.pid = x11::window_pid(d, w);
    info.title = x11::window_title(d, w);
    info.bounds = *bounds;
    info.on_screen = a.map_state == IsViewable;
    info.desktop_or_dock = desktop_or_dock(d, w);
    return info;
}

// The window this process last asked to be activated.
std::atomic<uint64_t> activated_here{0};

std::optional<int32_t> pid_upwards(Display* d, Window w) {
    Window root = DefaultRootWindow(d);
    for (int guard = 0; guard < 64 && w != None && w != root; ++guard) {
        if (auto pid = x11::window_pid(d, w)) return pid;
        Window r, parent;
        Window* children = nullptr;
        unsigned n = 0;
        x11::ErrorTrap trap(d);
        if (!XQueryTree(d, w, &r, &parent, &children, &n)) return std::nullopt;
        if (children) XFree(children);
        w = parent;
    }
    return std::nullopt;
}

// A window manager that keeps _NET_ACTIVE_WINDOW knows best; its own focus
// holder (with nothing active) is no application's window.
std::optional<Window> active_of(Display* d) {
    if (x11::wm_supports(d, "_NET_ACTIVE_WINDOW")) {
        auto active = x11::get_long(d, DefaultRootWindow(d), x11::intern(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
        if (!active || *active == 0) return std::nullopt;
        return Window(*active);
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == None || focus == PointerRoot) return std::nullopt;
    return focus;
}

}  // namespace

Result<std::vector<WindowInfo>> list_windows() {
    auto g = connection().acquire();
    Display* d = g.display;
    if (!d) return x11::no_display_error();
    std::vector<Window> order;
    if (auto stacking = managed_stacking(d))
        order = std::move(*stacking);
    else
        order = root_children(d);
    std::reverse(order.begin(), order.end());

    std::vector<WindowInfo> out;
    out.reserve(order.size());
    for (Window w : order)
        if (auto info = describe(d, w)) out.push_back(std::move(*info));
    return out;
}

std::optional<int32_t> frontmost_pid() {
    auto g = connection().acquire();
    Display* d = g.display;
    if (!d) return std::nullopt;
    auto active = active_of(d);
    if (!active) return std::nullopt;
    return pid_upwards(d, *active);
}

std::optional<uint64_t> active_window() {
    auto g = connection().acquire();
    Display* d = g.display;
    if (!d) return std::nullopt;
    return active_of(d);
}

bool is_own_window(uint64_t window_id) {
    auto g = connection().acquire();
    Display* d = g.display;
    if (!d) return false;
    return pid_upwards(d, Window(window_id)) == int32_t(::getpid());
}

bool window_on_screen(uint64_t window_id) {
    auto g = connection().acquire();
    Display* d = g.display;
    if (!d) return false;
    XWindowAttributes a;
    return x11::window_attributes(d, Window(window_id), a) && a.map_state == IsViewable;
}

Status activate_window(uint64_t window_id) {
    activated_here.store(window_id, std::memory_order_relaxed);
    auto g = connection().acquire();
    Display* d = g.display;
    if (!d) return x11::no_display_error();
    const Window w = Window(window_id);
    XWindowAttributes a;
    if (!x11::window_attributes(d, w, a)) return error(fmt::format("no such window {:#x}", window_id));

    if (x11::wm_supports(d, "_NET_ACTIVE_WINDOW")) {
        // Source indication 2: a pager-like request, which window managers
        // honour without focus-stealing checks.
        x11::ErrorTrap trap(d);
        x11::send_wm_message(d, w, x11::intern(d, "_NET_ACTIVE_WINDOW"), {2, CurrentTime, 0, 0, 0});
        if (trap.sync() != 0) return error(fmt::format("cannot activate window {:#x}: {}", window_id, trap.text()));
        return {};
    }
    x11::ErrorTrap trap(d);
    Window top = x11::top_level_of(d, w);
    XRaiseWindow(d, top != None ? top : w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    if (trap.sync() != 0)
        return error(fmt::format("cannot activate window {:#x}: {}", window_id, trap.text()));
    return {};
}

namespace {

// Reads the root's _NET_ACTIVE_WINDOW whenever it changes, for as long as the
// process runs.
class FocusFollower {
public:
    FocusFollower() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        // Errors (a window gone before its owner is read) are trapped, not fatal.
        x11::adopt_display(display_);
        XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
        XSync(display_, False);
        std::thread([this] { follow(); }).detach();
    }
    ForeignFocus last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    void follow() {
        Display* d = display_;
        const Atom active = x11::intern(d, "_NET_ACTIVE_WINDOW");
        const int32_t self = int32_t(::getpid());
        for (;;) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type != PropertyNotify || ev.xproperty.atom != active) continue;
            auto w = x11::get_long(d, DefaultRootWindow(d), active, XA_WINDOW);
            if (!w || *w == 0 || *w == activated_here.load(std::memory_order_relaxed)) continue;
            if (pid_upwards(d, Window(*w)) == self) continue;
            std::lock_guard lock(mutex_);
            last_.window = *w;
            ++last_.changes;
        }
    }

    Display* display_ = nullptr;
    mutable std::mutex mutex_;
    ForeignFocus last_;
};

}  // namespace

ForeignFocus foreign_focus() {
    // Never destroyed: its thread reads it until the process ends.
    static auto* follower = new FocusFollower;
    return follower->last();
}

bool wait_until_off_screen(uint64_t window_id, int timeout_ms) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(timeout_ms);
    for (;;) {
        bool gone;
        {
            auto g = connection().acquire();
            Display* d = g.display;
            if (!d) return true;
            XSync(d, False);
            // The frame a window manager put around the client stays on screen
            // until it has seen the client go; without one the client is the
            // top level itself.
            Window top = x11::top_level_of(d, Window(window_id));
            XWindowAttributes a;
            gone = top == None || !x11::window_attributes(d, top, a) || a.map_state != IsViewable;
        }
        if (gone) {
            // What lay under it is drawn again by its owners.
            std::this_thread::sleep_for(milliseconds(60));
            return true;
        }
        if (steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

}  // namespace orvanta::platform
