// Overlay flags: an empty input shape for click-through, EWMH states for
// keep-above and sticky. A mapped window under a window manager gets client
// messages (the manager owns its state then); an unmapped window, or any
// window without a manager, gets the properties written directly, which a
// manager reads when the window is mapped.
#include "platform/overlay.hpp"

#include "platform/x11/xlib.hpp"


#include <fmt/format.h>

#include "platform/x11/connection.hpp"
#include "platform/x11/error_trap.hpp"
#include "platform/x11/properties.hpp"
#include "platform/x11/window_tree.hpp"

namespace orvanta::platform {

namespace {

constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
constexpr long kSourcePager = 2;
// The EWMH value for a window on all desktops: 32 one bits, even where long has 64.
constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;

x11::Connection& connection() {
    static x11::Connection c;
    return c;
}

// Call it after the trap's sync, while the trap and the connection's guard are both alive, since
// the error text comes from them.
Error failed(const char* what, uint64_t id, const x11::ErrorTrap& trap) {
    return error(fmt::format("{} for window {:#x} failed: {}", what, id, trap.text()));
}

// Whether state changes must go through the window manager.
bool managed(Display* d, const XWindowAttributes& a) {
    return a.map_state != IsUnmapped && x11::wm_check_window(d).has_value();
}

// Reads the list, changes one entry and writes it back, so the window's other states survive. The
// state is taken out first and then added if wanted, which keeps it from appearing twice; a
// missing property counts as an empty list.
void write_state(Display* d, Window w, Atom state, bool on) {
    Atom prop = x11::intern(d, "_NET_WM_STATE");
    auto current = x11::get_longs(d, w, prop, XA_ATOM).value_or(std::vector<unsigned long>{});
    // Xlib takes format 32 items as an array of long, even where long has 64 bits, so a vector of
    // 32-bit values would be misread.
    std::vector<long> atoms;
    for (unsigned long a : current)
        if (a != state) atoms.push_back(long(a));
    if (on) atoms.push_back(long(state));
    XChangeProperty(d, w, prop, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
}

Status set_state(uint64_t window_id, const char* state_name, bool on, const char* what) {
    auto g = connection().acquire();
    Display* d = g.display;
    if (!d) return x11::no_display_error();
    const Window w = Window(window_id);
    XWindowAttributes a;
    if (!x11::window_attributes(d, w, a)) return error(fmt::format("no such window {:#x}", window_id));
    // The window can vanish after the attributes were read; the trap turns that into an error
    // result.
    x11::ErrorTrap trap(d);
    Atom state = x11::intern(d, state_name);
    if (managed(d, a))
        x11::send_wm_message(d, w, x11::intern(d, "_NET_WM_STATE"),
                             {on ? kStateAdd : kStateRemove, long(state), 0, kSourcePager, 0});
    else
        write_state(d, w, state, on);
    // Requests are only buffered until now, so success can't be known before the round trip.
    if (trap.sync() != 0) return failed(what, window_id, trap);
    return {};
}

}  // namespace

Status set_click_through(uint64_t window_id) {
    auto g = connection().acquire();
    Display* d = g.display;
    if (!d) return x11::no_display_error();
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // Input shapes came with SHAPE 1.1: 1.0 is refused, 1.1 and 2.0 pass.
    if (!XShapeQueryExtension(d, &event_base, &error_base) || !XShapeQueryVersion(d, &major, &minor) ||
        (major == 1 && minor < 1) || major < 1)
        return error("the X server has no input shapes (SHAPE 1.1)");
    x11::ErrorTrap trap(d);
    // No rectangles: the input region is empty, so the pointer falls through.
    XShapeCombineRectangles(d, Window(window_id), ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    // The window id was not checked beforehand, so a bad one shows up here as the trapped error.
    if (trap.sync() != 0) return failed("input shape", window_id, trap);
    return {};
}

Status set_keep_above(uint64_t window_id, bool above) {
    return set_state(window_id, "_NET_WM_STATE_ABOVE", above, "keep-above");
}

Status set_sticky(uint64_t window_id, bool sticky) {
    // set_state takes and releases the connection's lock itself, so it must return before the
    // acquire below, or the thread would block on its own mutex. If a later step fails, the sticky
    // state set here stays.
    if (Status st = set_state(window_id, "_NET_WM_STATE_STICKY", sticky, "sticky"); !st) return st;

    auto g = connection().acquire();
    Display* d = g.display;
    if (!d) return x11::no_display_error();
    const Window w = Window(window_id);
    XWindowAttributes a;
    // Read again because the lock was free in between and the window may have gone or changed its
    // map state.
    if (!x11::window_attributes(d, w, a)) return error(fmt::format("no such window {:#x}", window_id));
    x11::ErrorTrap trap(d);
    Atom desktop_prop = x11::intern(d, "_NET_WM_DESKTOP");
    if (managed(d, a)) {
        unsigned long desktop = kAllDesktops;
        // A window that stops being sticky lands on the desktop in view, or on desktop 0 when the
        // root window doesn't name one.
        if (!sticky)
            desktop = x11::get_long(d, g.root(), x11::intern(d, "_NET_CURRENT_DESKTOP"), XA_CARDINAL)
                          .value_or(0);
        // This message carries the source in its second slot, unlike the state message, which has
        // it in the fourth.
        x11::send_wm_message(d, w, desktop_prop, {long(desktop), kSourcePager, 0, 0, 0});
    } else if (sticky) {
        long all = long(kAllDesktops);
        XChangeProperty(d, w, desktop_prop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&all), 1);
    } else {
        // With the property gone, no desktop is requested when the window is next mapped; deleting
        // one that was never set is no error.
        XDeleteProperty(d, w, desktop_prop);
    }
    if (trap.sync() != 0) return failed("desktop", window_id, trap);
    return {};
}

}  // namespace orvanta::platform
